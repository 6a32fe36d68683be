#include "platform/matrix/store/crypto_types.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/store/store_json.h"

#include <string>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

namespace json = zv::platform::json;

// The string value of keys/<algorithm>:<deviceId> in a device keys object; empty when missing.
QString deviceKey(const nlohmann::json& deviceKeys, const char* algorithm, const QString& deviceId)
{
    const auto* keys = store_json::objectMember(deviceKeys, "keys");
    if (!keys || deviceId.isEmpty())
        return {};
    return json::readString(*keys, std::string(algorithm) + ':' + deviceId.toStdString());
}

} // namespace

QString toString(RoomKeySource source)
{
    switch (source) {
    case RoomKeySource::RoomKey:
        return u"m.room_key"_s;
    case RoomKeySource::Forwarded:
        return u"m.forwarded_room_key"_s;
    case RoomKeySource::Backup:
        return u"backup"_s;
    }
    return u"backup"_s;
}

std::optional<RoomKeySource> roomKeySourceFromString(const QString& text)
{
    for (auto source : {RoomKeySource::RoomKey, RoomKeySource::Forwarded, RoomKeySource::Backup}) {
        if (toString(source) == text)
            return source;
    }
    return std::nullopt;
}

QString toString(RoomKeyRequestState state)
{
    switch (state) {
    case RoomKeyRequestState::Unsent:
        return u"unsent"_s;
    case RoomKeyRequestState::Sent:
        return u"sent"_s;
    case RoomKeyRequestState::CancellationPending:
        return u"cancellation_pending"_s;
    }
    return u"unsent"_s;
}

std::optional<RoomKeyRequestState> roomKeyRequestStateFromString(const QString& text)
{
    using enum RoomKeyRequestState;
    for (auto state : {Unsent, Sent, CancellationPending}) {
        if (toString(state) == text)
            return state;
    }
    return std::nullopt;
}

QString DeviceKeysRecord::ed25519() const
{
    return deviceKey(keys, "ed25519", deviceId);
}

QString DeviceKeysRecord::curve25519() const
{
    return deviceKey(keys, "curve25519", deviceId);
}

QString DeviceKeysRecord::displayName() const
{
    const auto* unsignedData = store_json::objectMember(keys, "unsigned");
    return unsignedData ? json::readString(*unsignedData, "device_display_name") : QString();
}

bool DeviceKeysRecord::isValid() const
{
    return !userId.isEmpty() && !deviceId.isEmpty() && json::readString(keys, "user_id") == userId
        && json::readString(keys, "device_id") == deviceId && !ed25519().isEmpty() && !curve25519().isEmpty();
}

QString CrossSigningKeyRecord::publicKey() const
{
    const auto* keys = store_json::objectMember(key, "keys");
    if (!keys || keys->size() != 1)
        return {};
    const auto entry = keys->begin();
    if (!entry.value().is_string())
        return {};
    const auto& publicKey = entry.value().get_ref<const std::string&>();
    if (publicKey.empty() || entry.key() != "ed25519:" + publicKey)
        return {};
    return QString::fromStdString(publicKey);
}

QStringList CrossSigningKeyRecord::usage() const
{
    const auto* usage = json::findMember(key, "usage");
    if (!usage || !usage->is_array())
        return {};
    QStringList usages;
    for (const auto& item : *usage) {
        if (!item.is_string())
            return {};
        usages.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return usages;
}

bool CrossSigningKeyRecord::isValid() const
{
    return !userId.isEmpty() && json::readString(key, "user_id") == userId && !usage().isEmpty()
        && !publicKey().isEmpty();
}

} // namespace matrix
