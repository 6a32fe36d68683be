#include "host/services/known_values_secure_storage.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTimer>

namespace zv::host {

namespace {

using Outcome = platform::SecureStorageOutcome;

QByteArray digestOf(const QByteArray& value)
{
    return QCryptographicHash::hash(value, QCryptographicHash::Sha256);
}

} // namespace

KnownValuesSecureStorage::KnownValuesSecureStorage(std::shared_ptr<platform::SecureStorageService> store)
    : store_(std::move(store))
{
}

void KnownValuesSecureStorage::learn(const QString& key, quint64 changesAtStart, bool present, const QByteArray& value)
{
    Known& entry = known_[key];
    if (entry.changes != changesAtStart)
        return;
    entry.known = true;
    entry.present = present;
    entry.digest = present ? digestOf(value) : QByteArray();
}

quint64 KnownValuesSecureStorage::beginChange(const QString& key)
{
    Known& entry = known_[key];
    entry.known = false;
    entry.digest.clear();
    ++entry.pending;
    return ++entry.changes;
}

void KnownValuesSecureStorage::endChange(const QString& key)
{
    --known_[key].pending;
}

void KnownValuesSecureStorage::read(const QString& key, ReadCallback done)
{
    const Known entry = known_.value(key);
    const quint64 changes = entry.changes;
    const bool settled = entry.pending == 0;
    QPointer<KnownValuesSecureStorage> self(this);
    store_->read(key,
        [self, key, changes, settled, done = std::move(done)](const Outcome& outcome, const QByteArray& value) {
        if (self && settled && (outcome.ok() || outcome.status == Outcome::Status::NotFound))
            self->learn(key, changes, outcome.ok(), value);
        done(outcome, value);
    });
}

void KnownValuesSecureStorage::write(const QString& key, const QByteArray& value, DoneCallback done)
{
    const auto found = known_.constFind(key);
    if (found != known_.cend() && found->known && found->present && found->digest == digestOf(value)) {
        // The store holds this value already; the answer still comes from the event loop, as the store's would.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(Outcome::success()); });
        return;
    }
    const quint64 changes = beginChange(key);
    QPointer<KnownValuesSecureStorage> self(this);
    store_->write(key, value, [self, key, value, changes, done = std::move(done)](const Outcome& outcome) {
        if (self) {
            self->endChange(key);
            if (outcome.ok())
                self->learn(key, changes, true, value);
        }
        done(outcome);
    });
}

void KnownValuesSecureStorage::remove(const QString& key, DoneCallback done)
{
    beginChange(key);
    QPointer<KnownValuesSecureStorage> self(this);
    store_->remove(key, [self, key, done = std::move(done)](const Outcome& outcome) {
        if (self)
            self->endChange(key);
        done(outcome);
    });
}

void KnownValuesSecureStorage::listKeys(const QString& prefix, ListCallback done)
{
    store_->listKeys(prefix, std::move(done));
}

} // namespace zv::host
