// RoomTimelines as the room service builds it: every input read from the service, its session and its text
// rules, and the service's hooks filled with what the core asks of the timelines.

#include "core/matrix/rooms/room_timelines.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_list_texts.h"
#include "core/matrix/session/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/session/session_repair.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/timeline.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Reads the service's clock on every call, so that a clock the service is given later is the one used.
class ServiceClock final : public RoomServiceClock
{
public:
    explicit ServiceClock(MatrixRoomServiceImpl& service)
        : service_(service)
    {
    }
    QDateTime now() const override { return service_.clock().now(); }
    std::unique_ptr<RoomServiceTimer> startTimer(std::chrono::milliseconds delay,
        std::function<void()> callback) override
    {
        return service_.clock().startTimer(delay, std::move(callback));
    }

private:
    MatrixRoomServiceImpl& service_;
};

MessageType kindFromEvent(const matrix::Event& event, const QString& body)
{
    if (event.isRedacted())
        return MessageType::redacted;
    const QString type = event.type();
    if (type == u"m.room.encrypted"_s)
        return MessageType::encrypted;
    if (type == u"m.sticker"_s)
        return MessageType::sticker;
    if (type != u"m.room.message"_s)
        return MessageType::notice;
    const QString msgtype = event.msgtype();
    if (msgtype == u"m.image"_s)
        return MessageType::image;
    if (msgtype == u"m.video"_s)
        return MessageType::video;
    if (msgtype == u"m.audio"_s)
        return MessageType::audio;
    if (msgtype == u"m.file"_s)
        return MessageType::file;
    if (msgtype == u"m.location"_s)
        return MessageType::location;
    if (msgtype == u"m.notice"_s)
        return MessageType::notice;
    if (msgtype == u"m.emote"_s)
        return MessageType::emote;
    if (msgtype == u"m.bad.encrypted"_s || roomlist::isUndecryptedText(body))
        return MessageType::encrypted;
    if (msgtype == u"m.text"_s || msgtype.isEmpty())
        return MessageType::text;
    return MessageType::unknown;
}

// Removes the quoted block a reply carries in front of its own text ("> " lines, then a blank line).
QString withoutQuoteFallback(const QString& text)
{
    if (!text.startsWith(u'>'))
        return text;
    const QStringList lines = text.split(u'\n');
    int index = 0;
    while (index < lines.size() && lines.at(index).startsWith(u'>'))
        ++index;
    while (index < lines.size() && lines.at(index).trimmed().isEmpty())
        ++index;
    if (index >= lines.size())
        return text;
    return lines.mid(index).join(u'\n');
}

} // namespace

RoomTimelines::RoomTimelines(MatrixRoomServiceImpl& service)
    : QObject(&service)
    , clock_(std::make_shared<ServiceClock>(service))
{
    MatrixRoomServiceImpl* s = &service;
    Host& h = host_;
    h.client = [s] { return s->clientOrNull(); };
    h.viewerId = [s] { return s->viewerId(); };
    h.sessionGeneration = [s] { return s->matrix().sessionGeneration(); };
    h.room = [s](const QString& roomId) { return s->getRoomById(roomId); };
    h.otherUserIdInRoom = [s](const QString& roomId) -> std::optional<QString> {
        const auto room = s->getRoomById(roomId);
        if (!room || !s->isDirectChatRoom(*room))
            return std::nullopt;
        return s->getOtherUserIdInRoom(*room, s->viewerId());
    };
    h.senderIdentity = [s](const QString& roomId, const QString& userId, const std::optional<QString>& fallbackName,
                           const std::optional<QString>& fallbackAvatar) {
        const auto room = s->getRoomById(roomId);
        const SenderIdentity identity = s->resolveSenderIdentityIn(room.get(), userId, fallbackName, fallbackAvatar);
        return std::make_pair(identity.displayName, identity.avatarUrl);
    };
    h.memberName = [s](const QString& roomId, const QString& userId) -> std::optional<QString> {
        const auto room = s->getRoomById(roomId);
        if (!room)
            return std::nullopt;
        const matrix::Member member = s->safeGetUserFromMemory(*room, userId);
        if (member.isBare())
            return std::nullopt;
        const QString name = member.displayName();
        if (DisplayNameSanitizer::isRawOrInvalid(name))
            return DisplayNameSanitizer::cleanMatrixId(userId);
        return name;
    };
    h.cachedDecryptedBody = [](const QString& eventId) {
        return LocalDecryptedMessageStore::instance().getDecryptedBody(eventId);
    };
    h.isUndecryptedText = [](const QString& text) { return roomlist::isUndecryptedText(text); };
    h.bodyOf = [s, this](const matrix::Event& event) -> QString {
        if (event.type() == u"m.room.member"_s) {
            const auto room = s->getRoomById(event.roomId());
            if (!room)
                return {};
            const auto inferred = inferredPrevContent(event.roomId(), event.id());
            return roomlist::eventDescription(*room, event, inferred ? &*inferred : nullptr);
        }
        if (event.type() == u"m.room.encryption"_s) {
            const auto room = s->getRoomById(event.roomId());
            return room ? roomlist::eventDescription(*room, event, nullptr) : QString();
        }
        if (event.type() == u"m.room.encrypted"_s && !event.isRedacted()) {
            const auto cached = LocalDecryptedMessageStore::instance().getDecryptedBody(event.id());
            if (cached)
                return *cached;
            return QString::fromUtf8(roomlist::kUndecryptablePreview);
        }
        const QString body = s->resolveCachedOrEventPlaintext(event);
        if (event.isDecrypted() && !event.isRedacted())
            LocalDecryptedMessageStore::instance().saveDecryptedBody(event.id(), body);
        return body;
    };
    h.kindOf = [this](const matrix::Event& event) { return kindFromEvent(event, host_.bodyOf(event)); };
    h.cleanQuoteFallback = [](const QString& text) { return withoutQuoteFallback(text); };
    h.mxcToHttpUrl = [s](const QString& value) -> std::optional<QString> {
        const QString text = value.trimmed();
        if (text.isEmpty() || text == u"null"_s || text.contains(u"Instance of"_s))
            return std::nullopt;
        if (!text.startsWith(u"mxc://"_s))
            return text;
        // Only a well-formed content URI becomes an address: nothing crafted reaches the download path.
        const auto mxc = matrix::MxcUri::parse(text);
        if (!mxc)
            return std::nullopt;
        QString base = s->client().homeserver().toString();
        if (base.endsWith(u'/'))
            base.chop(1);
        return base + u"/_matrix/media/r0/download/"_s + mxc->serverName() + u'/' + mxc->mediaId();
    };
    h.collectLatestEdits = [](const std::vector<matrix::Event>& events) {
        QHash<QString, std::pair<QString, QString>> edits;
        const auto collected = roomlist::collectLatestEdits(events);
        for (auto it = collected.cbegin(); it != collected.cend(); ++it)
            edits.insert(it.key(), {it->editEventId, it->editedBody});
        return edits;
    };
    h.reachesRedactLevel = [s](const QString& roomId, const QString& userId) {
        const auto room = s->getRoomById(roomId);
        return room && room->userPowerLevel(userId) >= room->powerLevels().redactLevel();
    };
    h.healPreview = [s, this](const QString& roomId, const std::vector<matrix::Event>& events) {
        healPreviewFromTimeline(*s, roomId, events);
    };
    h.keyManager = [s](const QString& roomId) -> std::shared_ptr<TimelineKeyManager> {
        matrix::Client* client = s->clientOrNull();
        if (!client || !s->getRoomById(roomId))
            return nullptr;
        matrix::e2ee::BackupManager* backup = s->matrix().cryptoService().keyBackup(client);
        if (!backup)
            return nullptr;
        return makeBackupKeyManager(*client, *backup);
    };
    h.hasActiveVerification = [s](matrix::Client* client) {
        if (s->matrix().cryptoService().hasActiveVerification(client))
            return true;
        const auto& repair = s->neighbours().repair;
        return repair && repair->hasActiveVerification(client);
    };
    if (const auto repair = service.neighbours().repair) {
        h.repairSessions = [repair](QString roomId) { return repair->repairMismatchedSessionConfigs(roomId); };
    }
    h.voice = service.neighbours().voice;
    h.calls = service.neighbours().calls;
    init();

    RoomServiceHooks& hooks = service.hooks();
    hooks.onAccountReset.push_back([this] { reset(); });
    hooks.onClientLost.push_back([this] { reset(); });
    hooks.refreshOpenTimelines = [this](const std::optional<QSet<QString>>& roomIds) {
        checkAndRefreshOpenTimelinesFiltered(roomIds);
    };
    hooks.openTimeline = [this](const QString& roomId) -> const matrix::Timeline* { return openTimeline(roomId); };
    hooks.newestCachedMessage = [this](const QString& roomId) -> std::optional<CachedRoomMessage> {
        const auto it = cached_.constFind(roomId);
        if (it == cached_.cend())
            return std::nullopt;
        const TimelineMessage* chosen = nullptr;
        for (const TimelineMessage& message : *it) {
            if (!message.isSystemNotice && !message.body.trimmed().isEmpty()) {
                chosen = &message;
                break;
            }
        }
        if (!chosen) {
            for (const TimelineMessage& message : *it) {
                if (!message.body.trimmed().isEmpty()) {
                    chosen = &message;
                    break;
                }
            }
        }
        if (!chosen)
            return std::nullopt;
        return CachedRoomMessage{chosen->body, chosen->timestamp, chosen->senderId, chosen->senderName, chosen->isMe};
    };
    hooks.inferredPrevContent = [this](const QString& roomId, const QString& eventId) {
        return inferredPrevContent(roomId, eventId);
    };
    if (!hooks.cachedDecryptedBody) {
        hooks.cachedDecryptedBody = [](const QString& eventId) {
            return LocalDecryptedMessageStore::instance().getDecryptedBody(eventId);
        };
    }
}

void RoomTimelines::healPreviewFromTimeline(MatrixRoomServiceImpl& service, const QString& roomId,
    const std::vector<matrix::Event>& events)
{
    const auto room = service.getRoomById(roomId);
    if (!room)
        return;
    const std::optional<matrix::Event> last = room->lastEvent();
    const matrix::Event* reference = last ? &*last : nullptr;
    const matrix::Event* candidate = nullptr;
    for (const matrix::Event& event : events) {
        const auto inferred = inferredPrevContent(roomId, event.id());
        if (!roomlist::isPreviewCandidate(room.get(), event, reference, inferred ? &*inferred : nullptr))
            continue;
        if (!candidate || event.originServerTs() > candidate->originServerTs())
            candidate = &event;
    }
    if (!candidate)
        return;
    bool replace = !last || last->type() == QLatin1String(matrix::Event::kRefreshingLastEventType);
    if (!replace) {
        const auto inferredLast = inferredPrevContent(roomId, last->id());
        replace = !roomlist::isPreviewEvent(room.get(), *last, inferredLast ? &*inferredLast : nullptr)
            || candidate->originServerTs() > last->originServerTs();
    }
    if (!replace)
        return;
    room->setLastEvent(*candidate);
    service.dropRoomRecord(roomId);
    service.emitRoomList();
}

} // namespace zv
