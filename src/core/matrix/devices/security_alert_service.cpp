#include "core/matrix/devices/security_alert_service.h"

#include "core/matrix/server/session_removal_uia.h"
#include "platform/crypto/sha256.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/client/client.h"
#include "platform/services/platform_registry.h"
#include "platform/services/preferences_service.h"
#include "platform/services/service_names.h"

#include <QDebug>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::json::toQString;
using platform::json::toStdString;

const QString kKnownDevicesPrefix = u"known_devices_"_s;
const QString kAlertedDevicesPrefix = u"alerted_devices_"_s;

void console(const QString& line)
{
    qInfo().noquote() << line;
}

// The device ids of a stored value: a list of texts whole; a text as JSON, of which an object gives its
// "known" list and a list its elements. Anything else gives nothing.
QSet<QString> idsOfStoredValue(const QVariant& value)
{
    QSet<QString> ids;
    if (value.typeId() == QMetaType::QStringList && value.toStringList().size() != 1) {
        for (const QString& id : value.toStringList())
            ids.insert(id);
        return ids;
    }
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().front() : value.toString();
    if (text.isEmpty())
        return ids;
    const nlohmann::json json = nlohmann::json::parse(toStdString(text), nullptr, false);
    const nlohmann::json* list = nullptr;
    if (json.is_object() && json.contains("known") && json["known"].is_array())
        list = &json["known"];
    else if (json.is_array())
        list = &json;
    if (list) {
        for (const auto& element : *list) {
            if (element.is_string())
                ids.insert(toQString(element.get<std::string>()));
            else if (!element.is_null())
                ids.insert(toQString(element.dump()));
        }
    }
    return ids;
}

nlohmann::json sortedJsonList(const QSet<QString>& ids)
{
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    nlohmann::json list = nlohmann::json::array();
    for (const QString& id : sorted)
        list.push_back(toStdString(id));
    return list;
}

std::shared_ptr<platform::PreferencesService> storeOver(const std::shared_ptr<platform::PreferencesService>& given)
{
    if (given)
        return given;
    // Throws when no store is registered; callers treat that as a failed read or write.
    return platform::registry().require<platform::PreferencesService>(platform::names::preferences);
}

} // namespace

SecurityAlertService& SecurityAlertService::instance()
{
    static SecurityAlertService service;
    return service;
}

SecurityAlertService::SecurityAlertService(std::shared_ptr<AlertSession> session,
    std::shared_ptr<platform::PreferencesService> preferences, QObject* parent)
    : QObject(parent)
    , session_(std::move(session))
    , preferences_(std::move(preferences))
{
    qRegisterMetaType<NewDeviceLoginAlert>();
}

SecurityAlertService::~SecurityAlertService() = default;

void SecurityAlertService::setSession(std::shared_ptr<AlertSession> session)
{
    session_ = std::move(session);
}

QString SecurityAlertService::storageKey(const QString& userId)
{
    QString suffix = userId;
    suffix.replace(u':', u'_');
    suffix.remove(u'@');
    suffix.replace(u'/', u'_');
    return u"vanu_known_devices_"_s + suffix;
}

QString SecurityAlertService::ownerHashOf(const matrix::Client& client)
{
    const QString owner = client.homeserver().toString() + u'|' + client.userId() + u'|' + client.deviceId();
    return QString::fromLatin1(platform::crypto::sha256(owner.toUtf8()).toHex());
}

qint64 SecurityAlertService::sessionGeneration() const
{
    return session_ ? session_->sessionGeneration() : 0;
}

bool SecurityAlertService::current(const matrix::Client* client, const QString& owner, qint64 generation) const
{
    return client && client == client_.data() && owner == ownerHash_ && generation == generation_
        && !client->accessToken().isEmpty() && ownerHashOf(*client) == owner && sessionGeneration() == generation;
}

bool SecurityAlertService::isCurrentAlert(const NewDeviceLoginAlert& alert) const
{
    return current(alert.client.data(), alert.ownerHash, alert.sessionGeneration);
}

// -- checks --

QCoro::Task<void> SecurityAlertService::checkNewDevices(matrix::Client* client)
{
    if (!client || client->userId().isEmpty() || client->deviceId().isEmpty() || client->accessToken().isEmpty())
        co_return;
    const QString owner = ownerHashOf(*client);
    const qint64 generation = sessionGeneration();
    if (client != client_.data() || owner != ownerHash_ || generation != generation_) {
        client_ = client;
        ownerHash_ = owner;
        generation_ = generation;
        pending_.clear();
        presenting_.clear();
        handled_.clear();
        known_.clear();
        inFlight_ = {};
        inFlightToken_.reset();
        trailing_ = false;
    }
    if (inFlight_.isValid() && !inFlight_.isFinished()) {
        trailing_ = true;
        const auto running = inFlight_;
        co_await running;
        co_return;
    }
    auto token = std::make_shared<int>(0);
    inFlightToken_ = token;
    const QPointer<matrix::Client> guarded(client);
    auto work = runTrailing(guarded, owner, generation);
    inFlight_ = platform::async::SharedTask<void>(settleCheck(token, std::move(work)));
    const auto running = inFlight_;
    co_await running;
}

QCoro::Task<void> SecurityAlertService::settleCheck(std::shared_ptr<int> token, QCoro::Task<void> check)
{
    std::exception_ptr failure;
    try {
        co_await std::move(check);
    } catch (...) {
        failure = std::current_exception();
    }
    if (inFlightToken_ == token) {
        inFlightToken_.reset();
        inFlight_ = {};
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SecurityAlertService::runTrailing(QPointer<matrix::Client> client, QString owner, qint64 generation)
{
    auto first = checkOnce(client, owner, generation);
    co_await std::move(first);
    if (!current(client.data(), owner, generation) || !trailing_)
        co_return;
    trailing_ = false;
    auto second = checkOnce(client, owner, generation);
    co_await std::move(second);
    // Requests made during the second pass are covered by it.
    if (current(client.data(), owner, generation))
        trailing_ = false;
}

QCoro::Task<void> SecurityAlertService::checkOnce(QPointer<matrix::Client> client, QString owner, qint64 generation)
{
    if (!current(client.data(), owner, generation))
        co_return;
    try {
        const QString userId = client->userId();
        const QString ownDevice = client->deviceId();

        QSet<QString> known = loadKnownDevices(userId);
        known.unite(known_);
        known_.unite(known);
        const QSet<QString> storedPending = loadPending(owner);

        const std::shared_ptr<matrix::Api> api = client->sharedApi();
        auto listing = matrix::getDevices(*api);
        const std::vector<matrix::Device> devices = co_await std::move(listing);
        if (!current(client.data(), owner, generation))
            co_return;

        QSet<QString> listed;
        for (const auto& device : devices)
            listed.insert(device.deviceId);
        bool changed = false;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (listed.contains(it->deviceId)) {
                ++it;
                continue;
            }
            presenting_.remove(it->deviceId);
            it = pending_.erase(it);
            changed = true;
        }
        for (const QString& id : storedPending)
            changed = changed || !listed.contains(id);
        if (changed)
            savePending(owner);
        if (devices.empty())
            co_return;

        if (known.isEmpty() && storedPending.isEmpty() && pending_.empty()) {
            // The first check of this account on this machine: what is there now is this user's own doing.
            known_.unite(listed);
            known_.insert(ownDevice);
            saveKnownDevices(userId, known_);
            co_return;
        }
        if (!known.contains(ownDevice)) {
            known.insert(ownDevice);
            handled_.insert(ownDevice);
            known_.insert(ownDevice);
            saveKnownDevices(userId, known);
        }

        for (const auto& device : devices) {
            const QString& id = device.deviceId;
            if (id == ownDevice || handled_.contains(id) || (known.contains(id) && !storedPending.contains(id))
                || pendingFor(id))
                continue;
            NewDeviceLoginAlert alert;
            alert.deviceId = id;
            alert.displayName = device.displayName.trimmed().isEmpty() ? u"Thiết bị mới"_s : device.displayName;
            if (!device.lastSeenIp.isEmpty())
                alert.lastSeenIp = device.lastSeenIp;
            if (device.lastSeenTs)
                alert.lastSeenAt = QDateTime::fromMSecsSinceEpoch(*device.lastSeenTs);
            alert.client = client;
            alert.ownerHash = owner;
            alert.sessionGeneration = generation;
            pending_.push_back(std::move(alert));
        }
        savePending(owner);
        for (const auto& alert : pendingAlerts())
            emit newDeviceAlert(alert);
    } catch (const std::exception& error) {
        console(u"Security device check unavailable: "_s + QString::fromUtf8(error.what()));
    }
}

// -- presentation --

QList<NewDeviceLoginAlert> SecurityAlertService::pendingAlerts() const
{
    QList<NewDeviceLoginAlert> alerts;
    for (const auto& alert : pending_) {
        if (isCurrentAlert(alert) && !presenting_.contains(alert.deviceId))
            alerts.append(alert);
    }
    return alerts;
}

bool SecurityAlertService::claimPresentation(const NewDeviceLoginAlert& alert)
{
    if (!isCurrentAlert(alert) || !presenting_.isEmpty() || pendingFor(alert.deviceId) != alert)
        return false;
    presenting_.insert(alert.deviceId);
    return true;
}

void SecurityAlertService::releasePresentation(const NewDeviceLoginAlert& alert)
{
    if (isCurrentAlert(alert))
        presenting_.remove(alert.deviceId);
}

QCoro::Task<void> SecurityAlertService::markPresented(NewDeviceLoginAlert alert)
{
    if (!isCurrentAlert(alert) || !presenting_.contains(alert.deviceId) || pendingFor(alert.deviceId) != alert)
        co_return;
    dropPending(alert.deviceId);
    handled_.insert(alert.deviceId);
    known_.insert(alert.deviceId);
    saveKnownDevices(alert.client->userId(), known_);
    if (isCurrentAlert(alert))
        savePending(alert.ownerHash);
}

QCoro::Task<bool> SecurityAlertService::kickDevice(matrix::Client* client, QString deviceId, KickAuthentication auth)
{
    if (!client)
        co_return false;
    const QPointer<matrix::Client> guarded(client);
    const QString owner = ownerHashOf(*client);
    const qint64 generation = sessionGeneration();
    if (!current(client, owner, generation))
        co_return false;

    SessionRemovalUia::Request request;
    request.openFallback = std::move(auth.openFallback);
    request.askPassword = std::move(auth.askPassword);
    request.preferSso = auth.preferSso;
    request.homeserver = client->homeserver();
    request.isCurrent = [this, guarded, owner, generation] { return current(guarded.data(), owner, generation); };
    request.deleteDevices = SessionRemovalUia::deleteDevicesWith(client->sharedApi());
    request.deviceIds = QStringList{deviceId};
    request.userId = client->userId();

    SessionRemovalUia removal;
    std::optional<int> deleted;
    try {
        auto running = removal.run(std::move(request));
        deleted = co_await std::move(running);
    } catch (const std::exception& error) {
        console(u"❌ Failed to delete device %1: %2"_s.arg(deviceId, QString::fromUtf8(error.what())));
        co_return false;
    }
    if (!deleted || !current(guarded.data(), owner, generation))
        co_return false;

    QSet<QString> known = loadKnownDevices(guarded->userId());
    known.remove(deviceId);
    known_.remove(deviceId);
    saveKnownDevices(guarded->userId(), known);
    handled_.insert(deviceId);
    console(u"✅ Successfully logged out unauthorized device: "_s + deviceId);
    co_return true;
}

// -- stored ids --

QCoro::Task<bool> SecurityAlertService::kickAlertDevice(NewDeviceLoginAlert alert, KickAuthentication auth)
{
    matrix::Client* client = alert.client.data();
    QString deviceId = alert.deviceId;
    bool kicked = co_await kickDevice(client, std::move(deviceId), std::move(auth));
    co_return kicked;
}

QSet<QString> SecurityAlertService::loadKnownDevices(const QString& userId) const
{
    QSet<QString> ids;
    try {
        const auto store = storeOver(preferences_);
        for (const QString& key : {storageKey(userId), kKnownDevicesPrefix + userId, kAlertedDevicesPrefix + userId})
            ids.unite(idsOfStoredValue(store->value(key)));
    } catch (const std::exception& error) {
        console(u"⚠️ Không đọc được danh sách thiết bị đã biết: "_s + QString::fromUtf8(error.what()));
    }
    return ids;
}

bool SecurityAlertService::saveKnownDevices(const QString& userId, const QSet<QString>& ids) const
{
    try {
        const auto store = storeOver(preferences_);
        const QString text = toQString(sortedJsonList(ids).dump());
        const bool saved = store->setValue(storageKey(userId), text);
        store->setValue(kKnownDevicesPrefix + userId, text);
        store->setValue(kAlertedDevicesPrefix + userId, text);
        if (!saved)
            console(u"⚠️ Failed to save known devices: the preferences store refused the write"_s);
        return saved;
    } catch (const std::exception& error) {
        console(u"⚠️ Failed to save known devices: "_s + QString::fromUtf8(error.what()));
        return false;
    }
}

QSet<QString> SecurityAlertService::loadPending(const QString& owner) const
{
    QSet<QString> ids;
    if (!client_ || client_->userId().isEmpty() || owner != ownerHash_)
        return ids;
    try {
        const auto store = storeOver(preferences_);
        if (!client_ || owner != ownerHash_)
            return ids;
        const QVariant value = store->value(storageKey(client_->userId()));
        const nlohmann::json json = nlohmann::json::parse(toStdString(value.toString()), nullptr, false);
        if (!json.is_object() || !json.contains("pending") || !json["pending"].is_object())
            return ids;
        const auto entry = json["pending"].find(toStdString(owner));
        if (entry == json["pending"].end() || !entry->is_array())
            return ids;
        int taken = 0;
        for (const auto& element : *entry) {
            if (taken == kMaxStoredPending)
                break;
            if (element.is_string()) {
                ids.insert(toQString(element.get<std::string>()));
                ++taken;
            }
        }
    } catch (const std::exception&) {
        ids.clear();
    }
    return ids;
}

void SecurityAlertService::savePending(const QString& owner) const
{
    try {
        const QStringList ids = pendingIds();
        const auto store = storeOver(preferences_);
        if (!client_ || owner != ownerHash_)
            return;
        nlohmann::json pendingList = nlohmann::json::array();
        for (const QString& id : ids)
            pendingList.push_back(toStdString(id));
        nlohmann::json value = nlohmann::json::object();
        value["known"] = sortedJsonList(known_);
        value["pending"] = nlohmann::json::object();
        value["pending"][toStdString(owner)] = std::move(pendingList);
        store->setValue(storageKey(client_->userId()), toQString(value.dump()));
    } catch (const std::exception&) {
        // The next check writes the pending ids again.
    }
}

QStringList SecurityAlertService::pendingIds() const
{
    QStringList ids;
    for (const auto& alert : pending_) {
        if (ids.size() == kMaxStoredPending)
            break;
        ids.append(alert.deviceId);
    }
    return ids;
}

std::optional<NewDeviceLoginAlert> SecurityAlertService::pendingFor(const QString& deviceId) const
{
    const auto found = std::find_if(pending_.begin(), pending_.end(),
        [&](const NewDeviceLoginAlert& alert) { return alert.deviceId == deviceId; });
    if (found == pending_.end())
        return std::nullopt;
    return *found;
}

void SecurityAlertService::dropPending(const QString& deviceId)
{
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                       [&](const NewDeviceLoginAlert& alert) { return alert.deviceId == deviceId; }),
        pending_.end());
}

} // namespace zv
