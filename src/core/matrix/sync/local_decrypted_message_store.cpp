#include "core/matrix/sync/local_decrypted_message_store.h"

#include "core/matrix/session/matrix_service.h"
#include "platform/matrix/client/client.h"
#include "platform/prefs/preferences.h"

#include <QDateTime>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

std::function<QString()>& resolverSlot()
{
    static std::function<QString()> resolver;
    return resolver;
}

const char* const kLegacyBodyPrefix = "vanu_dec_";
const char* const kLegacySnapshotPrefix = "vanu_room_snapshot_";

} // namespace

LocalDecryptedMessageStore& LocalDecryptedMessageStore::instance()
{
    static LocalDecryptedMessageStore* store = [] {
        auto* created = new LocalDecryptedMessageStore();
        // The purge starts with the store but does not hold up its first caller.
        QTimer::singleShot(0, [created] { created->purgeLegacyPlaintextStorage(); });
        return created;
    }();
    return *store;
}

LocalDecryptedMessageStore::LocalDecryptedMessageStore(PreferencesFactory preferences)
    : preferences_(std::move(preferences))
{
}

void LocalDecryptedMessageStore::setCurrentUserIdResolver(std::function<QString()> resolver)
{
    resolverSlot() = std::move(resolver);
}

QString LocalDecryptedMessageStore::sanitizeUserId(const QString& userId)
{
    QString out = userId;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (!keep)
            c = u'_';
    }
    return out;
}

bool LocalDecryptedMessageStore::isUndecrypted(const QString& text)
{
    if (text.isEmpty())
        return true;
    static const QStringList kPhrases = {u"unable to decrypt"_s, u"chưa thể giải mã"_s,
        u"has not sent us the session"_s, u"has not sent us the keys"_s, u"m.megolm"_s, u"m.bad.encrypted"_s,
        u"decryption error"_s, u"unknown inbound session"_s, u"badencrypted"_s, u"anyhowexception"_s,
        u"failed decrypting"_s, u"invalid mac"_s};
    for (const QString& phrase : kPhrases) {
        if (text.contains(phrase, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString LocalDecryptedMessageStore::scopedKey(const QString& id) const
{
    QString user;
    if (const auto& resolver = resolverSlot())
        user = resolver().trimmed();
    if (user.isEmpty()) {
        if (matrix::Client* client = MatrixService::instance().currentClient())
            user = client->userId().trimmed();
    }
    const QString prefix = user.isEmpty() ? u"global"_s : sanitizeUserId(user);
    return prefix + u':' + id;
}

std::optional<QString> LocalDecryptedMessageStore::getDecryptedBody(const QString& eventId) const
{
    if (eventId.isEmpty())
        return std::nullopt;
    const auto it = bodies_.constFind(scopedKey(eventId));
    if (it == bodies_.cend() || it->isEmpty() || isUndecrypted(*it))
        return std::nullopt;
    return *it;
}

void LocalDecryptedMessageStore::saveDecryptedBody(const QString& eventId, const QString& body)
{
    if (eventId.isEmpty() || body.isEmpty())
        return;
    const QString key = scopedKey(eventId);
    const auto known = bodies_.constFind(key);
    // A body saved again (every timeline pass saves what it shows) changes nothing and evicts nothing.
    if (known != bodies_.cend() && *known == body)
        return;
    if (isUndecrypted(body))
        return;
    const bool isNew = known == bodies_.cend();
    if (bodyOrder_.size() >= kMaxBodies) {
        bodies_.remove(bodyOrder_.first());
        bodyOrder_.removeFirst();
    }
    if (isNew || !bodies_.contains(key))
        bodyOrder_.append(key);
    bodies_.insert(key, body);
}

void LocalDecryptedMessageStore::removeDecryptedBody(const QString& eventId)
{
    if (eventId.isEmpty())
        return;
    const QString key = scopedKey(eventId);
    if (bodies_.remove(key) > 0)
        bodyOrder_.removeOne(key);
}

std::vector<LocalDecryptedMessageStore::Record> LocalDecryptedMessageStore::getRoomMessagesSnapshot(
    const QString& roomId) const
{
    if (roomId.isEmpty())
        return {};
    const auto it = roomSnapshots_.constFind(scopedKey(roomId));
    if (it == roomSnapshots_.cend())
        return {};
    const auto messages = it->find("messages");
    if (messages == it->end() || !messages->is_array())
        return {};
    std::vector<Record> out;
    out.reserve(messages->size());
    for (const auto& message : *messages) {
        if (message.is_object())
            out.push_back(message);
    }
    return out;
}

void LocalDecryptedMessageStore::saveRoomMessagesSnapshot(const QString& roomId, const std::vector<Record>& messages)
{
    if (roomId.isEmpty() || messages.empty())
        return;
    Record list = Record::array();
    for (std::size_t i = 0; i < messages.size() && i < std::size_t(kMaxSnapshotMessages); ++i)
        list.push_back(messages[i]);
    if (roomOrder_.size() >= kMaxRooms) {
        roomSnapshots_.remove(roomOrder_.first());
        roomOrder_.removeFirst();
    }
    const QString key = scopedKey(roomId);
    Record record = Record::object();
    record["timestamp"] = QDateTime::currentMSecsSinceEpoch();
    record["messages"] = std::move(list);
    if (!roomSnapshots_.contains(key))
        roomOrder_.append(key);
    roomSnapshots_.insert(key, std::move(record));
}

void LocalDecryptedMessageStore::clearMemoryCache()
{
    bodies_.clear();
    bodyOrder_.clear();
    roomSnapshots_.clear();
    roomOrder_.clear();
}

std::unique_ptr<platform::prefs::Preferences> LocalDecryptedMessageStore::openPreferences() const
{
    try {
        if (preferences_)
            return preferences_();
        return std::make_unique<platform::prefs::Preferences>();
    } catch (...) {
        return nullptr;
    }
}

void LocalDecryptedMessageStore::clearUserStore(const QString& userId)
{
    const QString user = sanitizeUserId(userId);
    const QString scope = user + u':';
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        if (it.key().startsWith(scope)) {
            bodyOrder_.removeOne(it.key());
            it = bodies_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = roomSnapshots_.begin(); it != roomSnapshots_.end();) {
        if (it.key().startsWith(scope)) {
            roomOrder_.removeOne(it.key());
            it = roomSnapshots_.erase(it);
        } else {
            ++it;
        }
    }
    try {
        auto prefs = openPreferences();
        if (!prefs)
            return;
        prefs->reload();
        const QString bodyPrefix = u"vanu_dec_body_"_s + user + u'_';
        const QString snapshotPrefix = u"vanu_room_snapshot_"_s + user + u'_';
        for (const QString& key : prefs->keys()) {
            if (key.startsWith(bodyPrefix) || key.startsWith(snapshotPrefix))
                prefs->remove(key);
        }
        prefs->remove(u"vanu_dec_index_"_s + user);
    } catch (...) {
        // The legacy keys stay until the next purge.
    }
}

void LocalDecryptedMessageStore::clearAll()
{
    clearMemoryCache();
    purgeLegacyPlaintextStorage();
}

void LocalDecryptedMessageStore::purgeLegacyPlaintextStorage()
{
    try {
        auto prefs = openPreferences();
        if (!prefs)
            return;
        for (const QString& key : prefs->keys()) {
            if (key.startsWith(QLatin1String(kLegacyBodyPrefix)) || key.startsWith(QLatin1String(kLegacySnapshotPrefix)))
                prefs->remove(key);
        }
    } catch (...) {
        // The legacy keys stay until the next purge.
    }
}

} // namespace zv
