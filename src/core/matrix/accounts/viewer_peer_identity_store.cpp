#include "core/matrix/accounts/viewer_peer_identity_store.h"

#include "core/utils/display_name_sanitizer.h"
#include "platform/json/qt_json.h"
#include "platform/prefs/preferences.h"

#include <QDateTime>
#include <QTimer>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::json::toQString;
using platform::json::toStdString;

const QString kKeyPrefix = u"zidirera_viewer_peer_identities_v1_"_s;

bool isKeyCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// A value other than null in its text form: a text as itself, anything else as its JSON.
std::optional<QString> textForm(const nlohmann::json& json, const char* key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    return toQString(found->is_string() ? found->get<std::string>() : found->dump());
}

platform::prefs::Preferences peerPreferencesOver(const std::shared_ptr<platform::PreferencesService>& service)
{
    return service ? platform::prefs::Preferences(service) : platform::prefs::Preferences();
}

} // namespace

ViewerPeerIdentity ViewerPeerIdentity::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("peer identity is not an object");
    ViewerPeerIdentity identity;
    identity.userId = textForm(json, "user_id").value_or(QString());
    identity.displayName = textForm(json, "display_name").value_or(QString());
    identity.avatarUrl = textForm(json, "avatar_url");
    const auto lastSeen = json.find("last_seen_ms");
    if (lastSeen != json.end() && !lastSeen->is_null()) {
        if (lastSeen->is_number_integer())
            identity.lastSeenMs = lastSeen->get<qint64>();
        else if (lastSeen->is_number_float() && std::isfinite(lastSeen->get<double>()))
            identity.lastSeenMs = qint64(std::trunc(lastSeen->get<double>()));
        else
            throw std::invalid_argument("peer identity with a last_seen_ms that is not a number");
    }
    return identity;
}

nlohmann::json ViewerPeerIdentity::toJson() const
{
    nlohmann::json json{{"user_id", toStdString(userId)}, {"display_name", toStdString(displayName)},
        {"last_seen_ms", lastSeenMs}};
    if (avatarUrl && !avatarUrl->isEmpty())
        json["avatar_url"] = toStdString(*avatarUrl);
    return json;
}

ViewerPeerIdentityStore& ViewerPeerIdentityStore::instance()
{
    static ViewerPeerIdentityStore store;
    return store;
}

ViewerPeerIdentityStore::ViewerPeerIdentityStore(std::shared_ptr<platform::PreferencesService> preferences)
    : preferences_(std::move(preferences))
{
}

QString ViewerPeerIdentityStore::storageKeyFor(const QString& viewerId)
{
    QString suffix = viewerId;
    for (QChar& c : suffix) {
        if (!isKeyCharacter(c))
            c = u'_';
    }
    return kKeyPrefix + suffix;
}

QCoro::Task<void> ViewerPeerIdentityStore::loadForViewer(std::optional<QString> viewerId)
{
    const QString id = viewerId ? viewerId->trimmed() : QString();
    if (id.isEmpty()) {
        resetMemory();
        co_return;
    }
    if (loaded_ && viewerId_ == id)
        co_return;
    viewerId_ = id;
    identities_.clear();
    loaded_ = false;
    readStored(id);
    loaded_ = true;
    ++revision_;
}

void ViewerPeerIdentityStore::readStored(const QString& viewerId)
{
    try {
        const std::string stored = peerPreferencesOver(preferences_).getRawString(storageKeyFor(viewerId));
        if (stored.empty())
            return;
        const auto parsed = platform::json::parseJson(QByteArrayView(stored.data(), qsizetype(stored.size())));
        if (!parsed || !parsed->is_object())
            return;
        for (const auto& [key, value] : parsed->items()) {
            if (!value.is_object())
                continue;
            ViewerPeerIdentity identity = ViewerPeerIdentity::fromJson(value);
            if (identity.userId.isEmpty() || DisplayNameSanitizer::isRawOrInvalid(identity.displayName))
                continue;
            identities_.insert(identity.userId, std::move(identity));
        }
    } catch (...) {
        // Unreadable stored text ends the reading; what was read so far stays.
    }
}

std::optional<ViewerPeerIdentity> ViewerPeerIdentityStore::get(const std::optional<QString>& peerUserId) const
{
    if (!peerUserId || peerUserId->isEmpty())
        return std::nullopt;
    const auto found = identities_.constFind(*peerUserId);
    if (found == identities_.constEnd())
        return std::nullopt;
    return *found;
}

void ViewerPeerIdentityStore::remember(const std::optional<QString>& avatarUrl,
    const std::optional<QString>& displayName, const QString& peerUserId)
{
    if (peerUserId.isEmpty() || DisplayNameSanitizer::isRawOrInvalid(displayName))
        return;
    const QString name = displayName->trimmed();
    const auto previous = identities_.constFind(peerUserId);
    std::optional<QString> avatar;
    const QString givenAvatar = avatarUrl ? avatarUrl->trimmed() : QString();
    if (!givenAvatar.isEmpty())
        avatar = givenAvatar;
    else if (previous != identities_.constEnd())
        avatar = previous->avatarUrl;
    if (previous != identities_.constEnd() && previous->displayName == name && previous->avatarUrl == avatar)
        return;
    identities_.insert(peerUserId,
        ViewerPeerIdentity{peerUserId, name, avatar, QDateTime::currentMSecsSinceEpoch()});
    ++revision_;
    scheduleSave();
}

void ViewerPeerIdentityStore::resetMemory()
{
    identities_.clear();
    viewerId_.reset();
    loaded_ = false;
    ++revision_;
}

void ViewerPeerIdentityStore::scheduleSave()
{
    if (!viewerId_ || pendingSaveViewer_ == viewerId_)
        return;
    pendingSaveViewer_ = viewerId_;
    QTimer::singleShot(0, &saveContext_, [this, viewer = *viewerId_]() {
        if (pendingSaveViewer_ == viewer)
            pendingSaveViewer_.reset();
        // A save for a viewer that is no longer current would write another viewer's map.
        if (viewerId_ != viewer)
            return;
        nlohmann::json stored = nlohmann::json::object();
        for (auto it = identities_.cbegin(); it != identities_.cend(); ++it)
            stored[toStdString(it.key())] = it->toJson();
        try {
            peerPreferencesOver(preferences_).setRawString(storageKeyFor(viewer), stored.dump());
        } catch (...) {
            // Dropped; the next change saves again.
        }
    });
}

} // namespace zv
