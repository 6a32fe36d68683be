#include "host/services/keychain_secure_storage.h"

#include "host/services/known_values_secure_storage.h"
#include "host/services/registrations.h"

#include <qt6keychain/keychain.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDebug>
#include <QLibrary>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

namespace zv::host {

using namespace Qt::StringLiterals;

namespace {

using Outcome = platform::SecureStorageOutcome;
using Status = Outcome::Status;
using Attributes = QMap<QString, QString>;

const QString kSecretsService = u"org.freedesktop.secrets"_s;
const QString kSecretsPath = u"/org/freedesktop/secrets"_s;
const QString kSecretsInterface = u"org.freedesktop.Secret.Service"_s;
const QString kItemInterface = u"org.freedesktop.Secret.Item"_s;
const QString kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString kIsLockedError = u"org.freedesktop.Secret.Error.IsLocked"_s;
constexpr int kSearchAttempts = 3;
constexpr int kSearchRetryMs = 100;

// QtKeychain's libsecret backend stores every item with its schema name and these attributes: "user"
// holds the key, "server" the service name (and "type" says how the value is encoded).
const QString kSchemaAttribute = u"xdg:schema"_s;
const QString kKeychainSchema = u"org.qt.keychain"_s;
const QString kServerAttribute = u"server"_s;
const QString kUserAttribute = u"user"_s;

Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Status::Ok;
    case QKeychain::EntryNotFound:
        return Status::NotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Status::Denied;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Status::Unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    return Status::Failed;
}

Status statusOf(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoNetwork:
        return Status::Unavailable;
    case QDBusError::AccessDenied:
        return Status::Denied;
    default:
        break;
    }
    return error.name() == kIsLockedError ? Status::Denied : Status::Failed;
}

// Names the operation and the key only: a job's error text comes from the keychain, never from the value.
Outcome failureOf(const QKeychain::Job& job, const char* operation)
{
    return Outcome::failure(statusOf(job.error()), u"secure storage %1 of \"%2\" failed: %3"_s.arg(
                                                        QLatin1String(operation), job.key(), job.errorString()));
}

// gnome-keyring's answers to a secret sent in, or asked for through, a session it does not hold: the daemon was
// replaced since the session was opened. libsecret strips the D-Bus error name and keeps only the text.
bool isStaleSession(const QKeychain::Job& job)
{
    if (job.error() != QKeychain::OtherError)
        return false;
    const QString text = job.errorString();
    return text.contains(u"The session wrapping the secret does not exist"_s)
        || text.contains(u"The session does not exist"_s)
        || text.contains(u"org.freedesktop.Secret.Error.NoSession"_s);
}

// QtKeychain's libsecret backend holds no service of its own: each call asks libsecret for its process-wide
// Secret Service proxy, which keeps the session it opened with the daemon for the life of the process. Dropping
// that proxy makes the next call open a new session with whichever daemon serves the bus now. The library is the
// one QtKeychain loaded (same name and version); false when it is not there (another backend serves).
bool dropCachedSecretSession()
{
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(u"secret-1"_s, 0, "secret_service_disconnect"));
    if (!disconnect)
        return false;
    disconnect();
    return true;
}

// A job of the given kind for the key under the service name, not started yet.
template <class KeychainJob>
KeychainJob* newJob(const QString& service, const QString& key)
{
    auto* job = new KeychainJob(service);
    job->setKey(key);
    return job;
}

// Starts the job `make` builds and hands it to `done` when it has finished. A job that failed on a session the
// Secret Service no longer holds is made and run once more after the cached session is dropped.
void runJob(QObject* context, std::function<QKeychain::Job*()> make, std::function<void(QKeychain::Job&)> done,
    bool mayRetry = true)
{
    QKeychain::Job* job = make();
    QObject::connect(job, &QKeychain::Job::finished, context,
        [context, make, done = std::move(done), mayRetry](QKeychain::Job* finished) mutable {
            if (mayRetry && isStaleSession(*finished) && dropCachedSecretSession()) {
                qInfo().noquote() << u"secure storage: the Secret Service no longer holds our session; "
                                     u"opening a new one for \"%1\""_s.arg(finished->key());
                runJob(context, std::move(make), std::move(done), false);
                return;
            }
            done(*finished);
        });
    job->start();
}

Outcome listingFailure(const QDBusError& error)
{
    return Outcome::failure(statusOf(error), u"secure storage listing failed: %1"_s.arg(error.message()));
}

void registerDBusTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// One listing: a search of the Secret Service for the items of the service name, then a read of each
// found item's attributes (not its secret) for the key. Deletes itself when done; reports nothing when the
// storage it belongs to is gone by then.
class KeychainSecureStorage::Listing final : public QObject
{
public:
    Listing(KeychainSecureStorage* storage, QString prefix, ListCallback done)
        : storage_(storage)
        , bus_(storage->bus_)
        , serviceName_(storage->serviceName_)
        , prefix_(std::move(prefix))
        , done_(std::move(done))
    {
    }

    void start()
    {
        if (!bus_.isConnected()) {
            finish(Outcome::failure(Status::Unavailable, u"secure storage listing failed: no session bus"_s));
            return;
        }
        ++searches_;
        auto search = QDBusMessage::createMethodCall(kSecretsService, kSecretsPath, kSecretsInterface, u"SearchItems"_s);
        const Attributes attributes{{kSchemaAttribute, kKeychainSchema}, {kServerAttribute, serviceName_}};
        search << QVariant::fromValue(attributes);
        watch(bus_.asyncCall(search), &Listing::onSearched);
    }

private:
    void watch(const QDBusPendingCall& call, void (Listing::*handler)(QDBusPendingCallWatcher*))
    {
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, handler);
    }

    void onSearched(QDBusPendingCallWatcher* call)
    {
        call->deleteLater();
        QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *call;
        if (reply.isError()) {
            // gnome-keyring takes note of a bus connection it has not heard from before while that connection's
            // first call may already be dispatched; such a call finds no caller and is answered UnknownMethod
            // (the daemon logs "assertion 'client' failed"). Asked again a moment later, it answers.
            if (reply.error().type() == QDBusError::UnknownMethod && searches_ < kSearchAttempts) {
                QTimer::singleShot(kSearchRetryMs * searches_, this, [this] { start(); });
                return;
            }
            finish(listingFailure(reply.error()));
            return;
        }
        // Attributes are readable on locked items too, so both lists count.
        const auto items = reply.argumentAt<0>() + reply.argumentAt<1>();
        for (const auto& item : items) {
            auto get = QDBusMessage::createMethodCall(kSecretsService, item.path(), kPropertiesInterface, u"Get"_s);
            get << kItemInterface << u"Attributes"_s;
            watch(bus_.asyncCall(get), &Listing::onAttributes);
            ++pending_;
        }
        if (pending_ == 0)
            finish(Outcome::success());
    }

    void onAttributes(QDBusPendingCallWatcher* call)
    {
        call->deleteLater();
        --pending_;
        QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            // An item deleted since the search is simply no longer there; gnome-keyring answers UnknownMethod
            // for an object path it no longer serves.
            const auto type = reply.error().type();
            if (type != QDBusError::UnknownObject && type != QDBusError::UnknownMethod) {
                finish(listingFailure(reply.error()));
                return;
            }
        } else {
            const auto attributes = qdbus_cast<Attributes>(reply.value().variant().value<QDBusArgument>());
            const auto key = attributes.value(kUserAttribute);
            if (attributes.contains(kUserAttribute) && key.startsWith(prefix_))
                keys_.insert(key);
        }
        if (pending_ == 0)
            finish(Outcome::success());
    }

    void finish(const Outcome& outcome)
    {
        if (finished_)
            return;
        finished_ = true;
        deleteLater();
        if (!storage_)
            return;
        QStringList keys;
        if (outcome.ok()) {
            keys = QStringList(keys_.cbegin(), keys_.cend());
            keys.sort();
        }
        const auto done = std::move(done_);
        done(outcome, keys);
    }

    QPointer<KeychainSecureStorage> storage_;
    QDBusConnection bus_;
    QString serviceName_;
    QString prefix_;
    ListCallback done_;
    QSet<QString> keys_;
    int searches_ = 0;
    int pending_ = 0;
    bool finished_ = false;
};

KeychainSecureStorage::KeychainSecureStorage(QString serviceName, QDBusConnection bus)
    : serviceName_(std::move(serviceName))
    , bus_(std::move(bus))
{
    registerDBusTypes();
}

void KeychainSecureStorage::read(const QString& key, ReadCallback done)
{
    runJob(
        this,
        [service = serviceName_, key] { return newJob<QKeychain::ReadPasswordJob>(service, key); },
        [done = std::move(done)](QKeychain::Job& finished) {
            const auto& read = static_cast<const QKeychain::ReadPasswordJob&>(finished);
            if (read.error() == QKeychain::NoError)
                done(Outcome::success(), read.binaryData());
            else if (read.error() == QKeychain::EntryNotFound)
                done(Outcome::failure(Status::NotFound, u"no value under \"%1\""_s.arg(read.key())), {});
            else
                done(failureOf(read, "read"), {});
        });
}

void KeychainSecureStorage::write(const QString& key, const QByteArray& value, DoneCallback done)
{
    runJob(
        this,
        [service = serviceName_, key, value] {
            auto* job = newJob<QKeychain::WritePasswordJob>(service, key);
            job->setBinaryData(value);
            return job;
        },
        [done = std::move(done)](QKeychain::Job& finished) {
            done(finished.error() == QKeychain::NoError ? Outcome::success() : failureOf(finished, "write"));
        });
}

void KeychainSecureStorage::remove(const QString& key, DoneCallback done)
{
    runJob(
        this,
        [service = serviceName_, key] { return newJob<QKeychain::DeletePasswordJob>(service, key); },
        [done = std::move(done)](QKeychain::Job& finished) {
            const bool removed =
                finished.error() == QKeychain::NoError || finished.error() == QKeychain::EntryNotFound;
            done(removed ? Outcome::success() : failureOf(finished, "removal"));
        });
}

void KeychainSecureStorage::listKeys(const QString& prefix, ListCallback done)
{
    // Started from the event loop so that even an immediate failure reaches the caller after this returns.
    auto* listing = new Listing(this, prefix, std::move(done));
    QMetaObject::invokeMethod(listing, [listing] { listing->start(); }, Qt::QueuedConnection);
}

void registerSecureStorage(const Registrar& registrar)
{
    // ZV_KEYRING_SERVICE names the keyring entries' service in place of the application's name: test processes
    // sharing one keyring each take their own, so that one process clearing every entry of the application
    // (a sign-out without a known user clears every account's media key) cannot take another's keys.
    QString service = qEnvironmentVariable("ZV_KEYRING_SERVICE");
    if (service.isEmpty())
        service = u"Zentrivo"_s;
    // A restore saves again the session it has just read; what the keyring holds already need not be sent again.
    auto keychain = std::make_shared<KeychainSecureStorage>(std::move(service));
    registrar.provide(std::make_shared<KnownValuesSecureStorage>(std::move(keychain)));
}

} // namespace zv::host
