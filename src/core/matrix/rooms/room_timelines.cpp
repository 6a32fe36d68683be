#include "core/matrix/rooms/room_timelines.h"

#include "core/matrix/rooms/notification_texts.h"
#include "core/matrix/rooms/preview_rules.h"
#include "core/matrix/rooms/room_texts.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/utils/display_name_sanitizer.h"
#include "core/matrix/voice/element_voice_metadata_helper.h"
#include "core/services/keyed_work_queue.h"
#include "core/voip/call_history_projection.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/timeline.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const nlohmann::json* jsonObject(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return nullptr;
    return &*it;
}

bool isRoomStateNoticeEvent(const QString& type)
{
    return type == u"m.room.member"_s || type == u"m.room.name"_s || type == u"m.room.topic"_s
        || type == u"m.room.avatar"_s || type == u"m.room.create"_s || type == u"m.room.encryption"_s;
}


MessageStatus messageStatusFromEventStatus(matrix::Event::Status status)
{
    switch (status) {
    case matrix::Event::Status::Error: return MessageStatus::error;
    case matrix::Event::Status::Sending: return MessageStatus::sending;
    case matrix::Event::Status::Sent: return MessageStatus::sent;
    case matrix::Event::Status::Synced:
    case matrix::Event::Status::RoomState: return MessageStatus::synced;
    }
    return MessageStatus::synced;
}

std::optional<qint64> mediaInfo(const nlohmann::json& content, const char* key)
{
    const nlohmann::json* info = jsonObject(content, "info");
    if (!info)
        return std::nullopt;
    const auto it = info->find(key);
    if (it == info->end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// What the log says of a failed decryption: the error the content carries, else what its failure kind means.
QString decryptionErrorText(const nlohmann::json& content)
{
    if (const auto message = platform::json::optString(content, "error_message"); message && !message->isEmpty())
        return *message;
    if (const auto code = platform::json::optString(content, "error"); code && !code->isEmpty())
        return *code;
    switch (TimelineKeyRecovery::decryptionFailureKindFromContent(content)) {
    case DecryptionFailureKind::integrityFailure: return u"integrity failure"_s;
    case DecryptionFailureKind::earlierIndex: return u"unknown message index"_s;
    case DecryptionFailureKind::missingKey:
    case DecryptionFailureKind::unknown: break;
    }
    return u"The sender has not sent us the session key."_s;
}

// Whether two events hold the very same JSON (and, decrypted, the same encrypted original). An event's JSON
// never changes in place: a redaction, a decryption or a server echo makes a new one.
bool sameJson(const matrix::Event& a, const matrix::Event& b)
{
    return &a.json() == &b.json() && &a.original() == &b.original() && a.isDecrypted() == b.isDecrypted();
}

} // namespace

RoomTimelines::RoomTimelines(Host host, std::shared_ptr<RoomServiceClock> clock, QObject* parent)
    : QObject(parent)
    , host_(std::move(host))
    , clock_(clock ? std::move(clock) : std::make_shared<SystemRoomServiceClock>())
{
    init();
}

RoomTimelines::~RoomTimelines()
{
    *alive_ = false;
}

void RoomTimelines::init()
{
    emission_ = std::make_unique<TimelineEmissionScheduler>(
        clock_, [this](const QString& roomId) { return hasOpenTimeline(roomId); },
        [this](const QString& roomId) { processAndEmitTimeline(roomId); });
    TimelineKeyRecovery::Host recoveryHost;
    recoveryHost.sessionGeneration = host_.sessionGeneration;
    recoveryHost.currentClient = host_.client;
    recoveryHost.isPriorityRoom = [this](const QString& roomId) {
        return openRoomId_ == roomId || hasOpenTimeline(roomId);
    };
    recoveryHost.hasOpenTimeline = [this](const QString& roomId) { return hasOpenTimeline(roomId); };
    recoveryHost.requestPass = [this](const QString& roomId) { emitTimeline(roomId, false); };
    recoveryHost.hasForegroundSends = [this] { return foregroundSends_ > 0; };
    recoveryHost.keyManager = host_.keyManager;
    recoveryHost.hasActiveVerification = host_.hasActiveVerification;
    recoveryHost.repairSessions = host_.repairSessions;
    recovery_ = std::make_unique<TimelineKeyRecovery>(std::move(recoveryHost), clock_);
    manualKeyRequestThrottle_ = ManualKeyRequestThrottle(kManualThrottle, [clock = clock_] { return clock->now(); });
    manualRoomBackupRetryThrottle_ = ManualKeyRequestThrottle(kManualThrottle, [clock = clock_] { return clock->now(); });
    // Every list built for a room goes to the room's stream, when it has one.
    connect(this, &RoomTimelines::timelineChanged, this, &RoomTimelines::forwardToStream);
}

bool RoomTimelines::hasOpenTimeline(const QString& roomId) const
{
    return timelines_.contains(roomId);
}

matrix::Timeline* RoomTimelines::openTimeline(const QString& roomId) const
{
    const auto it = timelines_.constFind(roomId);
    return it == timelines_.cend() ? nullptr : it->get();
}

QStringList RoomTimelines::openRoomIds() const
{
    return timelines_.keys();
}

std::vector<TimelineMessage> RoomTimelines::cachedMessages(const QString& roomId) const
{
    return cachedList(roomId);
}

TimelineMessageList RoomTimelines::cachedList(const QString& roomId) const
{
    return TimelineMessageList(cached_.value(roomId));
}

void RoomTimelines::onTimelineUpdated(const QString& roomId)
{
    // A message of the user's that just started sending shows at once; everything else waits for the window.
    const matrix::Timeline* timeline = openTimeline(roomId);
    bool newEcho = false;
    if (timeline) {
        QSet<QString>& seen = shownEchoes_[roomId];
        for (const matrix::Event& event : timeline->events()) {
            if (event.status() != matrix::Event::Status::Sending)
                continue;
            const QString id = event.transactionId().isEmpty() ? event.id() : event.transactionId();
            if (!seen.contains(id)) {
                seen.insert(id);
                newEcho = true;
            }
        }
        if (seen.size() > 200)
            seen.clear();
    }
    // The new echoes go out at once in the last built list; the whole rebuild follows within the window (the
    // send path asks for its own right after).
    if (newEcho && publishEchoes(roomId)) {
        emitTimeline(roomId, false);
        return;
    }
    emitTimeline(roomId, newEcho);
}

bool RoomTimelines::publishEchoes(const QString& roomId)
{
    const matrix::Timeline* timeline = openTimeline(roomId);
    const auto aggregates = aggregates_.find(roomId);
    if (!timeline || aggregates == aggregates_.end() || !aggregates->published)
        return false;
    // The room's list is still the one the last pass built, or one this put out since.
    const MessageList current = cached_.value(roomId);
    if (current != aggregates->published && (!current || current != aggregates->echoList))
        return false;
    const std::vector<matrix::Event>& events = timeline->events();
    const std::vector<matrix::Event>& built = aggregates->events;
    if (events.size() <= built.size())
        return false;
    // Only new echoes in front: the rest is the very list the last pass read.
    const std::size_t added = events.size() - built.size();
    if (!std::equal(events.cbegin() + std::ptrdiff_t(added), events.cend(), built.cbegin(), sameJson))
        return false;
    const QString viewerId = host_.viewerId();
    if (viewerId.isEmpty())
        return false;
    const std::shared_ptr<matrix::Room> room = host_.room(roomId);
    const bool roomEncrypted = room && room->isEncrypted();
    std::vector<TimelineMessage> echoes;
    echoes.reserve(added);
    for (std::size_t i = 0; i < added; ++i) {
        const matrix::Event& event = events[i];
        // A plain message or reply of the user's only: an edit, a reaction, a vote or a thread reply changes
        // other messages too, and a poll or task is recorded by the rebuild.
        if (event.status() != matrix::Event::Status::Sending || event.sender() != viewerId
            || !hasType(event, "m.room.message"))
            return false;
        const EventText text = textOf(event);
        const PayloadMarks marks = payloadMarksOf(text.body);
        if (marks.pollData || marks.taskData || !isDisplayableEvent(event, text.text))
            return false;
        TimelineMessage message = eventToMessage(event, roomId, text.text, viewerId, roomEncrypted);
        if (message.threadRootId || message.isCallEntry())
            return false;
        echoes.push_back(std::move(message));
    }
    const std::vector<TimelineMessage>& last = *aggregates->published;
    // The changes the rebuild makes to a message in flight: its time is at least the newest synced one's, and
    // an edit of its id shows.
    std::optional<QDateTime> newestSynced;
    for (const TimelineMessage& message : last) {
        if (message.status == MessageStatus::synced && (!newestSynced || message.timestamp > *newestSynced))
            newestSynced = message.timestamp;
        if (message.threadRootId) {
            for (const TimelineMessage& echo : echoes) {
                if (echo.eventId == *message.threadRootId)
                    return false;
            }
        }
    }
    for (TimelineMessage& echo : echoes) {
        TimelineMessage::Changes changes;
        if (newestSynced && echo.timestamp < *newestSynced)
            changes.timestamp = *newestSynced;
        const auto edit = aggregates->edits.constFind(echo.eventId);
        if (edit != aggregates->edits.cend()) {
            changes.body = edit->second;
            changes.editedEventId = edit->first;
        }
        echo.applyChanges(changes);
    }
    // The rebuild sorts stably with the events in front: an echo goes before every message of equal rank.
    echoes = sortTimelineNewestFirst(std::move(echoes));
    auto published = std::make_shared<std::vector<TimelineMessage>>();
    published->reserve(last.size() + echoes.size());
    std::merge(std::make_move_iterator(echoes.begin()), std::make_move_iterator(echoes.end()), last.cbegin(),
        last.cend(), std::back_inserter(*published), [](const TimelineMessage& a, const TimelineMessage& b) {
            const bool aFlight = a.status == MessageStatus::sending || a.status == MessageStatus::sent;
            const bool bFlight = b.status == MessageStatus::sending || b.status == MessageStatus::sent;
            if (aFlight != bFlight)
                return aFlight;
            return a.timestamp > b.timestamp;
        });
    // The list stays the room's until the rebuild; a further echo before it is put into the last built list
    // again, with this one.
    aggregates->echoList = published;
    storeCachedList(roomId, published);
    emit timelineChanged(roomId, *published);
    return true;
}

void RoomTimelines::emitTimeline(const QString& roomId, bool immediate)
{
    emission_->request(roomId, immediate);
}

void RoomTimelines::reemitTimeline(const QString& roomId)
{
    const matrix::Timeline* timeline = openTimeline(roomId);
    const auto aggregates = aggregates_.constFind(roomId);
    const MessageList current = cached_.value(roomId);
    const bool built = timeline && aggregates != aggregates_.cend() && current && current == aggregates->published
        && !emission_->isPending(roomId);
    if (built) {
        const std::vector<matrix::Event>& events = timeline->events();
        const std::vector<matrix::Event>& read = aggregates->events;
        const bool same = events.size() == read.size()
            && std::equal(events.cbegin(), events.cend(), read.cbegin(),
                [](const matrix::Event& a, const matrix::Event& b) { return sameJson(a, b) && a.status() == b.status(); });
        if (same) {
            emit timelineChanged(roomId, *current);
            return;
        }
    }
    emitTimeline(roomId, true);
}

std::optional<std::vector<matrix::Event>> RoomTimelines::timelineFor(const QString& roomId) const
{
    const matrix::Timeline* timeline = openTimeline(roomId);
    if (!timeline)
        return std::nullopt;
    return timeline->events();
}

void RoomTimelines::endForegroundSend()
{
    if (foregroundSends_ > 0)
        --foregroundSends_;
    recovery_->drainQueue();
}

bool RoomTimelines::hasType(const matrix::Event& event, std::string_view type)
{
    const auto it = event.json().find("type");
    return it != event.json().end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

RoomTimelines::EventText RoomTimelines::textOf(const matrix::Event& event) const
{
    EventText text;
    text.body = host_.bodyOf(event);
    text.text = host_.cleanQuoteFallback(text.body);
    return text;
}

bool RoomTimelines::isDisplayableEvent(const matrix::Event& event) const
{
    return isDisplayableEvent(event, textOf(event).text);
}

bool RoomTimelines::isDisplayableEvent(const matrix::Event& event, const QString& text) const
{
    const QString type = event.type();
    if (isVoipSignalingEventType(type))
        return false;
    if (type.startsWith(u"app.social."_s))
        return false;
    const nlohmann::json& content = event.content();
    if (content.contains("im.vanu.social.post") || content.contains("im.vanu.social.comment")
        || content.contains("im.vanu.social.story"))
        return false;
    if (isEditRelationEvent(event))
        return false;
    if (carriesToolUpdate(text, content))
        return false;
    if (isRoomStateNoticeEvent(type) && text.trimmed().isEmpty())
        return false;
    return type == u"m.room.message"_s || type == u"m.room.encrypted"_s || type == u"m.sticker"_s
        || type == u"m.room.member"_s || type == u"m.room.encryption"_s;
}

TimelineMessage RoomTimelines::eventToMessage(const matrix::Event& event, const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = host_.room(roomId);
    return eventToMessage(event, roomId, textOf(event).text, host_.viewerId(), room && room->isEncrypted());
}

RoomTimelines::PayloadMarks RoomTimelines::payloadMarksOf(const QString& body)
{
    PayloadMarks marks;
    if (!mayCarryToolMarker(body))
        return marks;
    const bool carriesVote = body.contains(u"[POLL_VOTE]:"_s) || body.contains(u"\"type\":\"poll_vote\""_s)
        || body.contains(u"[POLL_CLOSE]:"_s) || body.contains(u"\"type\":\"poll_close\""_s);
    marks.pollData = !carriesVote && MatrixPoll::mayCarryPayload(body);
    marks.taskData = MatrixTask::mayCarryPayload(body);
    return marks;
}

std::optional<RoomTimelines::ThreadFacts> RoomTimelines::threadFactsOf(const matrix::Event& event)
{
    const auto summary = event.threadSummary();
    if (!summary)
        return std::nullopt;
    ThreadFacts facts;
    facts.count = summary->count;
    facts.hasLatest = summary->latestEvent.is_object();
    if (facts.hasLatest) {
        facts.replySender = platform::json::optString(summary->latestEvent, "sender");
        const nlohmann::json* replyContent = jsonObject(summary->latestEvent, "content");
        const auto replyText = replyContent ? platform::json::optString(*replyContent, "body") : std::nullopt;
        const auto ts = summary->latestEvent.find("origin_server_ts");
        if (ts != summary->latestEvent.end() && ts->is_number() && ts->get<double>() >= 1)
            facts.latestAt = QDateTime::fromMSecsSinceEpoch(ts->get<qint64>());
        if (replyText)
            facts.replyText = formatNotificationBody(*replyText);
    }
    return facts;
}

TimelineMessage RoomTimelines::eventToMessage(const matrix::Event& event, const QString& roomId,
    const QString& text, const QString& viewerId, bool roomEncrypted, EventMemo* memo) const
{
    // Ids, time, relations, media and voice data: read once per event while the room stays open.
    if (memo && !memo->fields) {
        memo->fields.emplace();
        fillJsonFields(*memo->fields, event);
    }
    TimelineMessage read;
    if (!memo)
        fillJsonFields(read, event);
    const TimelineMessage& fields = memo ? *memo->fields : read;

    const QString& sender = fields.senderId;
    const QString& eventId = fields.eventId;
    const bool encryptedType = memo ? memo->encryptedType : hasType(event, "m.room.encrypted");
    const bool memberType = memo ? memo->member : hasType(event, "m.room.member");
    const std::optional<QString> memberName = this->memberName(roomId, sender);

    TimelineMessage message;
    copyJsonFields(message, fields);

    // The server's thread summary: what its JSON says is read once per event while the memo holds.
    std::optional<ThreadFacts> readThread;
    if (!memo || !memo->thread)
        readThread = threadFactsOf(event);
    if (memo && !memo->thread)
        memo->thread = std::move(readThread);
    const std::optional<ThreadFacts>& thread = memo ? *memo->thread : readThread;
    if (thread) {
        message.threadReplyCount = int(thread->count);
        if (thread->hasLatest) {
            message.threadLatestReplyAt = thread->latestAt;
            message.threadLatestReplyIsMine = thread->replySender && *thread->replySender == viewerId;
            if (thread->replyText) {
                QString name = u"Thành viên"_s;
                if (thread->replySender)
                    name = senderIdentity(roomId, *thread->replySender, std::nullopt).first;
                message.threadLatestReply = name + u": "_s + *thread->replyText;
            }
        }
    }

    message.body = text;
    const bool kindHolds = memo && !memo->member;
    if (kindHolds && !memo->kind)
        memo->kind = host_.kindOf(event);
    message.type = kindHolds ? *memo->kind : host_.kindOf(event);

    // Poll and task payloads carried in the text; the creator's name is worked out only for those.
    const auto creatorNameOf = [&memberName, &sender] {
        QString creatorName = memberName.value_or(QString());
        if (!memberName || DisplayNameSanitizer::isRawOrInvalid(creatorName))
            creatorName = DisplayNameSanitizer::cleanMatrixId(sender);
        return creatorName;
    };
    // Each event's local time is worked out once: the conversion reads the system time zone every time.
    const QDateTime created = fields.timestamp;
    const QString& body = message.body;
    // Which payload markers the text holds: worked out once while the memo's texts hold.
    std::optional<PayloadMarks> readMarks;
    if (!kindHolds || !memo->marks)
        readMarks = payloadMarksOf(body);
    if (kindHolds && !memo->marks)
        memo->marks = readMarks;
    const PayloadMarks& marks = kindHolds ? *memo->marks : *readMarks;
    if (marks.pollData) {
        // The parse is kept while the memo's texts hold and the creator is named the same.
        const QString creatorName = creatorNameOf();
        std::optional<MatrixPoll> parsed;
        const bool parseHolds = kindHolds && memo->parsedPoll && memo->parsedPoll->first == creatorName;
        if (!parseHolds) {
            parsed = MatrixPoll::parseFromMessageBody(body, eventId, sender, creatorName, created);
            if (kindHolds)
                memo->parsedPoll.emplace(creatorName, parsed);
        }
        const std::optional<MatrixPoll>& poll = parseHolds ? memo->parsedPoll->second : parsed;
        if (poll) {
            message.poll = std::make_shared<const MatrixPoll>(mergePollVotes(*poll, eventId));
            message.type = MessageType::poll;
        }
    }
    if (marks.taskData) {
        if (auto task = MatrixTask::parseFromMessageBody(body, eventId, sender, creatorNameOf(), created)) {
            MatrixTask overlaid = *task;
            if (host_.overlayTask)
                overlaid = host_.overlayTask(std::move(overlaid), roomId);
            message.task = std::make_shared<const MatrixTask>(std::move(overlaid));
            message.type = MessageType::task;
        }
    }

    const auto identity = senderIdentity(roomId, sender, memberName);
    message.senderName = identity.first;
    message.senderAvatar = identity.second;
    if (message.type == MessageType::encrypted) {
        if (memo && !memo->failureKind)
            memo->failureKind = TimelineKeyRecovery::decryptionFailureKindFromContent(event.content());
        message.decryptionFailureKind = memo ? *memo->failureKind
                                             : TimelineKeyRecovery::decryptionFailureKindFromContent(event.content());
    }
    message.isMe = sender == viewerId;
    message.isEncrypted = encryptedType || event.isDecrypted() || roomEncrypted;
    message.isRedacted = memo ? memo->redacted : event.isRedacted();
    message.isSystemNotice = memo ? memo->stateNotice
                                  : memberType || hasType(event, "m.room.name") || hasType(event, "m.room.topic")
            || hasType(event, "m.room.avatar") || hasType(event, "m.room.create")
            || hasType(event, "m.room.encryption");
    if (memberType && host_.membershipNoticeKind) {
        const auto inferred = inferredPrevContent(roomId, eventId);
        message.systemNoticeKind = host_.membershipNoticeKind(event, inferred ? &*inferred : nullptr);
    }

    message.reactions = reactions_.counts.value(eventId);
    message.myReactions = reactions_.ownKeys.value(eventId);
    message.reactionUsers = reactions_.users.value(eventId);
    message.status = messageStatusFromEventStatus(event.status());
    message.isVoiceMessage = message.isVoiceMessage || message.type == MessageType::audio;
    message.timestamp = created;
    return message;
}

void RoomTimelines::fillJsonFields(TimelineMessage& message, const matrix::Event& event) const
{
    const nlohmann::json& content = event.content();
    const QString eventId = event.id();
    message.id = eventId;
    message.eventId = eventId;
    message.senderId = event.sender();
    message.timestamp = QDateTime::fromMSecsSinceEpoch(event.originServerTs());

    // Relations.
    const nlohmann::json* relation = jsonObject(content, "m.relates_to");
    QString relType = relation ? platform::json::optString(*relation, "rel_type").value_or(QString()) : QString();
    if (relType.isEmpty())
        relType = event.relationType();
    QString target = relation ? platform::json::optString(*relation, "event_id").value_or(QString()) : QString();
    if (target.isEmpty())
        target = event.relationTarget();
    const bool isThreadReply = relType == u"m.thread"_s && !target.isEmpty() && target != eventId;
    if (isThreadReply)
        message.threadRootId = target;
    if (const nlohmann::json* inReplyTo = relation ? jsonObject(*relation, "m.in_reply_to") : nullptr)
        message.replyToEventId = platform::json::optString(*inReplyTo, "event_id");
    else if (!isThreadReply && relType == u"m.in_reply_to"_s && !target.isEmpty())
        message.replyToEventId = target;
    if (relation && platform::json::optString(*relation, "rel_type") == u"m.replace"_s)
        message.editedEventId = platform::json::optString(*relation, "event_id");

    // Media.
    std::optional<QString> mediaUrl = platform::json::optString(content, "url");
    const nlohmann::json* file = jsonObject(content, "file");
    const nlohmann::json* info = jsonObject(content, "info");
    if (!mediaUrl && file)
        mediaUrl = platform::json::optString(*file, "url");
    if (!mediaUrl && info)
        mediaUrl = platform::json::optString(*info, "thumbnail_url");
    if (mediaUrl)
        message.mediaUrl = host_.mxcToHttpUrl(*mediaUrl);
    if (info) {
        if (const auto thumbnail = platform::json::optString(*info, "thumbnail_url"))
            message.thumbnailUrl = host_.mxcToHttpUrl(*thumbnail);
    }
    message.mediaWidth = mediaInfo(content, "w");
    message.mediaHeight = mediaInfo(content, "h");
    message.fileSize = mediaInfo(content, "size");
    const nlohmann::json* extensibleFile = jsonObject(content, "org.matrix.msc1767.file");
    message.mimetype = info ? platform::json::optString(*info, "mimetype") : std::nullopt;
    if (!message.mimetype && extensibleFile)
        message.mimetype = platform::json::optString(*extensibleFile, "mimetype");
    message.filename = platform::json::optString(content, "filename");
    if (!message.filename && extensibleFile)
        message.filename = platform::json::optString(*extensibleFile, "name");

    message.audioWaveform = ElementVoiceMetadataHelper::parseWaveform(content);
    message.audioDurationMs = ElementVoiceMetadataHelper::parseDurationMs(content);
    message.isVoiceMessage = ElementVoiceMetadataHelper::isVoiceMessage(content);
}

void RoomTimelines::copyJsonFields(TimelineMessage& message, const TimelineMessage& fields)
{
    message.id = fields.id;
    message.eventId = fields.eventId;
    message.senderId = fields.senderId;
    message.threadRootId = fields.threadRootId;
    message.replyToEventId = fields.replyToEventId;
    message.editedEventId = fields.editedEventId;
    message.mediaUrl = fields.mediaUrl;
    message.thumbnailUrl = fields.thumbnailUrl;
    message.mediaWidth = fields.mediaWidth;
    message.mediaHeight = fields.mediaHeight;
    message.fileSize = fields.fileSize;
    message.mimetype = fields.mimetype;
    message.filename = fields.filename;
    message.audioWaveform = fields.audioWaveform;
    message.audioDurationMs = fields.audioDurationMs;
    message.isVoiceMessage = fields.isVoiceMessage;
}

bool RoomTimelines::textStillHolds(const EventMemo& memo, const QString& eventId) const
{
    // The body may come from the decrypted-body cache: the texts hold while that entry is what it was, or is
    // gone after the body was read from the event itself (the cache only ever holds what the event gives).
    const std::optional<QString> cached = host_.cachedDecryptedBody(eventId);
    return cached == memo.cachedAfter || (!cached && !memo.cachedBefore);
}

RoomTimelines::EventMemo* RoomTimelines::memoFor(EventMemos& memos, const matrix::Event& event, quint64 pass,
    QString& eventId) const
{
    // The memo is found by the event's JSON: an entry holds its event, so no other JSON can take its address.
    auto it = memos.find(&event.json());
    const bool known = it != memos.end() && sameJson(it->second.event, event);
    eventId = known ? it->second.id : event.id();
    if (eventId.isEmpty())
        return nullptr;
    // A member event's text names members through room state and the inferred previous content: it is read
    // anew every pass, and only what its JSON alone gives is kept.
    if (known && (it->second.member || textStillHolds(it->second, eventId))) {
        it->second.pass = pass;
        return &it->second;
    }
    EventMemo memo;
    memo.event = event;
    memo.id = eventId;
    memo.member = hasType(event, "m.room.member");
    memo.encryptedType = hasType(event, "m.room.encrypted");
    memo.stateNotice = memo.member || hasType(event, "m.room.name") || hasType(event, "m.room.topic")
        || hasType(event, "m.room.avatar") || hasType(event, "m.room.create") || hasType(event, "m.room.encryption");
    memo.reaction = hasType(event, "m.reaction");
    memo.redacted = event.isRedacted();
    memo.timestamp = event.originServerTs();
    memo.pass = pass;
    // A member event's texts are read by the pass once its previous content is inferred.
    if (!memo.member) {
        memo.cachedBefore = host_.cachedDecryptedBody(eventId);
        memo.text = textOf(event);
        memo.cachedAfter = host_.cachedDecryptedBody(eventId);
    }
    if (it != memos.end())
        it->second = std::move(memo);
    else
        it = memos.emplace(&event.json(), std::move(memo)).first;
    return &it->second;
}

bool RoomTimelines::mayClosePoll(const QString& roomId, const QString& pollId, const QString& pollEventId,
    const QString& senderId) const
{
    const QString creator = pollCreators_.value(pollId, pollCreators_.value(pollEventId));
    if (!creator.isEmpty() && creator == senderId)
        return true;
    return host_.reachesRedactLevel && host_.reachesRedactLevel(roomId, senderId);
}

MatrixPoll RoomTimelines::mergePollVotes(const MatrixPoll& poll, const QString& eventId) const
{
    const bool closed = poll.isClosed || votes_.isClosed(poll.id, eventId);
    auto votes = votes_.votes(poll.id);
    if (!votes)
        votes = votes_.votes(eventId);
    auto names = votes_.voterNames(poll.id);
    if (!names)
        names = votes_.voterNames(eventId);
    // Only recorded votes count, named by the voters' member names; voter lists written into the poll text
    // are not evidence of anything.
    std::vector<PollOption> options;
    options.reserve(poll.options.size());
    for (const PollOption& option : poll.options) {
        QStringList ids;
        if (votes)
            ids = votes->value(option.id);
        QStringList voterNames;
        for (const QString& id : ids)
            voterNames.append(names ? names->value(id, id) : id);
        options.push_back(option.copyWith(ids, voterNames));
    }
    return poll.copyWith(closed, std::move(options));
}

void RoomTimelines::recordPollVote(const QString& pollId, const QString& pollEventId, const QString& voterId,
    const QString& voterName, const QStringList& options, const QDateTime& time)
{
    votes_.recordPollVote(pollId, pollEventId, voterId, voterName, options, time);
}

void RoomTimelines::processVotes(const QString& roomId, const std::vector<matrix::Event>& events,
    const std::vector<QString>& ids, const std::vector<EventText>& texts, const std::vector<EventMemo*>& memos)
{
    // Poll creators first, so that a close later in the list can be checked against its poll. Every pass
    // records them again in list order (the oldest poll of an id names its creator); what an event's text
    // holds is worked out once while its memo holds.
    for (std::size_t i = 0; i < events.size(); ++i) {
        const matrix::Event& event = events[i];
        EventMemo* memo = memos[i] && !memos[i]->member && sameJson(memos[i]->event, event) ? memos[i] : nullptr;
        if (!memo || !memo->pollScan) {
            EventMemo::PollScan scan;
            const QString& text = texts[i].body;
            scan.isPoll = mayCarryToolMarker(text) && MatrixPoll::mayCarryPayload(text);
            if (scan.isPoll) {
                scan.sender = event.sender();
                const auto poll = MatrixPoll::parseFromMessageBody(texts[i].text, ids[i], scan.sender, QString(),
                    QDateTime::fromMSecsSinceEpoch(event.originServerTs()));
                if (poll && !poll->id.isEmpty())
                    scan.pollId = poll->id;
            }
            if (!memo) {
                if (scan.isPoll) {
                    pollCreators_.insert(ids[i], scan.sender);
                    if (scan.pollId)
                        pollCreators_.insert(*scan.pollId, scan.sender);
                }
                continue;
            }
            memo->pollScan = std::move(scan);
        }
        if (!memo->pollScan->isPoll)
            continue;
        pollCreators_.insert(ids[i], memo->pollScan->sender);
        if (memo->pollScan->pollId)
            pollCreators_.insert(*memo->pollScan->pollId, memo->pollScan->sender);
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        const matrix::Event& event = events[i];
        const QString& eventId = ids[i];
        if (votes_.isProcessed(eventId))
            continue;
        const bool encryptedType = hasType(event, "m.room.encrypted");
        if (encryptedType || hasType(event, "m.room.message")) {
            const QString& text = texts[i].text;
            const auto contentType = platform::json::optString(event.content(), "type");
            const bool mayCarry = mayCarryToolMarker(text);
            const bool isVote = (mayCarry
                                    && (text.contains(u"[POLL_VOTE]:"_s)
                                        || text.contains(u"\"type\":\"poll_vote\""_s)))
                || contentType == u"poll_vote"_s;
            const bool isClose = (mayCarry
                                     && (text.contains(u"[POLL_CLOSE]:"_s)
                                         || text.contains(u"\"type\":\"poll_close\""_s)))
                || contentType == u"poll_close"_s;
            const bool undecrypted = host_.isUndecryptedText(text);
            if ((isVote || isClose) && undecrypted)
                continue; // tried again once the key arrives
            if (undecrypted && encryptedType)
                continue;
            const bool isTaskUpdate = (mayCarry
                                          && (text.contains(u"[TASK_UPDATE]:"_s)
                                              || text.contains(u"\"type\":\"task_update\""_s)))
                || contentType == u"task_update"_s;
            if (isTaskUpdate && !isVote && !isClose && undecrypted)
                continue;
            // A task's change counts once the server took it: an echo still sending, or refused, changes nothing
            // (a refused change would otherwise stay on the task). It is read again when it comes back sent.
            if (isTaskUpdate && !isVote && !isClose
                && (event.status() == matrix::Event::Status::Sending || event.status() == matrix::Event::Status::Error))
                continue;
            if (isTaskUpdate && !isVote && !isClose && host_.processTaskUpdate)
                host_.processTaskUpdate(text, eventId, event.sender(),
                    QDateTime::fromMSecsSinceEpoch(event.originServerTs()));
            if (isVote || isClose) {
                votes_.processIncomingVoteEvent(
                    text, eventId, event.sender(), QDateTime::fromMSecsSinceEpoch(event.originServerTs()),
                    [this, roomId](const QString& senderId) {
                        return memberName(roomId, senderId).value_or(senderId);
                    },
                    [this, roomId](const QString& pollId, const QString& pollEventId, const QString& senderId) {
                        return mayClosePoll(roomId, pollId, pollEventId, senderId);
                    });
            }
        }
        votes_.markProcessed(eventId);
    }
    votes_.trimProcessed(ids);
}

std::pair<QString, std::optional<QString>> RoomTimelines::senderIdentity(const QString& roomId, const QString& userId,
    const std::optional<QString>& fallbackName) const
{
    if (!passIdentities_)
        return host_.senderIdentity(roomId, userId, fallbackName, std::nullopt);
    // Messages come in runs of one sender: the last answer is checked before the table.
    if (lastIdentity_ && lastIdentity_->userId == userId && lastIdentity_->fallback == fallbackName)
        return lastIdentity_->identity;
    // A user's identity may walk every other room of the account; one pass asks it once per user and fallback.
    const auto asked = passIdentities_->constFind(userId);
    if (asked != passIdentities_->cend()) {
        for (const auto& [fallback, identity] : *asked) {
            if (fallback == fallbackName) {
                lastIdentity_ = LastIdentity{userId, fallbackName, identity};
                return identity;
            }
        }
    }
    auto identity = host_.senderIdentity(roomId, userId, fallbackName, std::nullopt);
    (*passIdentities_)[userId].emplace_back(fallbackName, identity);
    lastIdentity_ = LastIdentity{userId, fallbackName, identity};
    return identity;
}

std::optional<QString> RoomTimelines::memberName(const QString& roomId, const QString& userId) const
{
    if (!passMemberNames_)
        return host_.memberName(roomId, userId);
    // The room's member state does not change during a pass: each sender's member name is read once.
    if (lastMemberName_ && lastMemberName_->first == userId)
        return lastMemberName_->second;
    const auto known = passMemberNames_->constFind(userId);
    if (known != passMemberNames_->cend()) {
        lastMemberName_.emplace(userId, *known);
        return *known;
    }
    auto name = host_.memberName(roomId, userId);
    passMemberNames_->insert(userId, name);
    lastMemberName_.emplace(userId, name);
    return name;
}

void RoomTimelines::processAndEmitTimeline(const QString& roomId)
{
    passIdentities_.emplace();
    passMemberNames_.emplace();
    lastIdentity_.reset();
    lastMemberName_.reset();
    struct EndOfPass {
        RoomTimelines& owner;
        ~EndOfPass()
        {
            owner.passIdentities_.reset();
            owner.passMemberNames_.reset();
            owner.lastIdentity_.reset();
            owner.lastMemberName_.reset();
        }
    } endOfPass{*this};
    const matrix::Timeline* timeline = openTimeline(roomId);
    if (!timeline)
        return;
    const std::shared_ptr<RoomOpenTracer> tracer = roomOpenTracers_.value(roomId);
    const std::vector<matrix::Event> events = timeline->events();
    const QString viewerId = host_.viewerId();
    if (viewerId.isEmpty())
        return; // no signed-in client: the previous list stays on screen

    // Each event's text is read once a pass; a member event's once its previous content is inferred, since its
    // text names the member through it. The room's memo is updated in place; entries of events no longer listed
    // are dropped at the end of the pass. Its entries never move, so each event's entry is looked up once. The
    // pass holds the memo (and the aggregates below) while it calls out: whatever those calls start never
    // touches its entries.
    EventMemos memos = memos_.take(roomId);
    memos.reserve(memos.size() + events.size());
    const quint64 memoPass = ++memoPass_;
    std::vector<EventMemo*> eventMemos;
    eventMemos.reserve(events.size());
    std::vector<QString> ids;
    ids.reserve(events.size());
    std::vector<EventText> texts;
    texts.reserve(events.size());
    std::vector<qint64> timestamps;
    timestamps.reserve(events.size());
    std::vector<matrix::Event> reactionEvents;
    std::vector<std::size_t> memberEvents;
    for (const matrix::Event& event : events) {
        ids.emplace_back();
        EventMemo* memo = memoFor(memos, event, memoPass, ids.back());
        eventMemos.push_back(memo);
        const bool member = memo ? memo->member : hasType(event, "m.room.member");
        if (member)
            memberEvents.push_back(texts.size());
        texts.push_back(member || !memo ? EventText() : memo->text);
        if (!member && !memo)
            texts.back() = textOf(event);
        timestamps.push_back(memo ? memo->timestamp : event.originServerTs());
        if (memo ? memo->reaction : hasType(event, "m.reaction"))
            reactionEvents.push_back(event);
    }
    // Only reactions count in the tables: the others are left out of their walk.
    reactions_.rebuild(reactionEvents, viewerId, [this, roomId](const QString& senderId) {
        return senderIdentity(roomId, senderId, memberName(roomId, senderId)).first;
    });
    // Edits, inferred member contents and call entries depend on the events' JSON alone (the call entries on
    // the viewer and the peer too): a pass over the very same events reuses what the last one aggregated.
    const std::optional<QString> peer = host_.calls ? host_.otherUserIdInRoom(roomId) : std::nullopt;
    ListAggregates aggregates = aggregates_.take(roomId);
    const bool sameEvents = aggregates.events.size() == events.size()
        && std::equal(events.cbegin(), events.cend(), aggregates.events.cbegin(), sameJson)
        && inferred_.contains(roomId);
    if (!sameEvents) {
        aggregates.events = events;
        aggregates.edits = host_.collectLatestEdits(events);
        aggregates.calls.reset();
        inferred_.insert(roomId, inferMissingMembershipPrevContent(events));
    } else {
        // The events as this pass read them, their states included: a later receipt finds its list unchanged.
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (aggregates.events[i].status() != events[i].status())
                aggregates.events[i] = events[i];
        }
    }
    const auto edits = aggregates.edits; // shared, not copied
    for (const std::size_t i : memberEvents)
        texts[i] = textOf(events[i]);
    processVotes(roomId, events, ids, texts, eventMemos);

    const std::shared_ptr<matrix::Room> room = host_.room(roomId);
    const bool roomEncrypted = room && room->isEncrypted();
    std::vector<TimelineMessage> messages;
    messages.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        // A memo entry replaced later in the walk (the same JSON listed with another original) is not used.
        EventMemo* reused = eventMemos[i] && sameJson(eventMemos[i]->event, events[i]) ? eventMemos[i] : nullptr;
        // Whether a member event shows depends on its text, read anew each pass.
        if (reused && !reused->member && !reused->displayable)
            reused->displayable = isDisplayableEvent(events[i], texts[i].text);
        const bool displayable = reused && !reused->member ? *reused->displayable
                                                           : isDisplayableEvent(events[i], texts[i].text);
        if (!displayable)
            continue;
        messages.push_back(eventToMessage(events[i], roomId, texts[i].text, viewerId, roomEncrypted, reused));
    }
    std::erase_if(memos, [memoPass](const auto& entry) { return entry.second.pass != memoPass; });
    memos_.insert(roomId, std::move(memos));
    if (host_.calls) {
        if (!aggregates.calls || aggregates.callsViewer != viewerId || aggregates.callsPeer != peer) {
            aggregates.calls = projectLoadedCallMessages(*host_.calls, roomId, events, viewerId, peer);
            aggregates.callsViewer = viewerId;
            aggregates.callsPeer = peer;
        }
        messages.insert(messages.end(), aggregates.calls->cbegin(), aggregates.calls->cend());
    }
    aggregates_.insert(roomId, std::move(aggregates));

    std::optional<QDateTime> newestSynced;
    QHash<QString, std::vector<const TimelineMessage*>> replies;
    for (const TimelineMessage& message : messages) {
        if (message.status == MessageStatus::synced && (!newestSynced || message.timestamp > *newestSynced))
            newestSynced = message.timestamp;
        if (message.threadRootId)
            replies[*message.threadRootId].push_back(&message);
    }
    // The changes are all worked out before any is made: a thread's latest reply is read as the reply was built.
    std::vector<TimelineMessage::Changes> changeList(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const TimelineMessage& message = messages[i];
        TimelineMessage::Changes& changes = changeList[i];
        const auto loaded = replies.constFind(message.eventId);
        if (loaded != replies.cend() && !loaded->empty()) {
            const TimelineMessage& newest = *loaded->front();
            changes.threadReplyCount = std::max(message.threadReplyCount, int(loaded->size()));
            changes.threadLatestReply = newest.senderName + u": "_s + newest.body;
        }
        const bool inFlight = message.status == MessageStatus::sending || message.status == MessageStatus::sent;
        if (inFlight && newestSynced && message.timestamp < *newestSynced)
            changes.timestamp = *newestSynced;
        const auto edit = edits.constFind(message.eventId);
        if (edit != edits.cend()) {
            changes.body = edit->second;
            changes.editedEventId = edit->first;
        }
    }
    for (std::size_t i = 0; i < messages.size(); ++i)
        messages[i].applyChanges(changeList[i]);
    // The list kept for the room is the one published: it is shared, not copied.
    const MessageList published =
        std::make_shared<const std::vector<TimelineMessage>>(sortTimelineNewestFirst(std::move(messages)));
    const std::vector<TimelineMessage>& sorted = *published;
    storeCachedList(roomId, published);
    if (const auto built = aggregates_.find(roomId); built != aggregates_.end()) {
        built->published = published;
        built->echoList.reset();
    }
    trimCachedMessagesRooms();

    if (host_.healPreview)
        host_.healPreview(roomId, events, timestamps);

    emit timelineChanged(roomId, sorted);

    if (tracer && !sorted.empty()) {
        tracer->end(RoomOpenStage::buildMessages);
        // The restore diagnostic that would follow the first traced build is switched off on this platform.
        tracedRooms_.insert(roomId);
    }

    const auto snapshot = buildRoomSnapshot(sorted);
    if (!snapshot.empty())
        LocalDecryptedMessageStore::instance().saveRoomMessagesSnapshot(roomId, snapshot);

    std::vector<TimelineKeyRecovery::Event> recent;
    for (std::size_t i = 0; i < events.size() && i < std::size_t(TimelineKeyRecovery::kScanWindow); ++i) {
        const matrix::Event& event = events[i];
        TimelineKeyRecovery::Event candidate;
        candidate.eventId = event.id();
        candidate.type = event.type();
        candidate.content = event.content();
        if (candidate.type == u"m.room.encrypted"_s) {
            const auto cached = host_.cachedDecryptedBody(event.id());
            const bool cachedReadable = cached && !cached->isEmpty() && !host_.isUndecryptedText(*cached);
            candidate.undecryptable = !cachedReadable
                && (host_.isUndecryptedText(host_.bodyOf(event)) || event.msgtype() == u"m.bad.encrypted"_s);
            if (candidate.undecryptable && host_.reportDecryptionFailure)
                host_.reportDecryptionFailure(event, decryptionErrorText(event.content()));
        }
        recent.push_back(std::move(candidate));
    }
    recovery_->autoRequestKeysForUndecryptedMessages(roomId, recent);
}

std::optional<nlohmann::json> RoomTimelines::inferredPrevContent(const QString& roomId, const QString& eventId) const
{
    const auto room = inferred_.constFind(roomId);
    if (room == inferred_.cend())
        return std::nullopt;
    const auto it = room->constFind(eventId);
    if (it == room->cend())
        return std::nullopt;
    return *it;
}

std::optional<QHash<QString, nlohmann::json>> RoomTimelines::inferredPrevContents(const QString& roomId,
    const std::vector<matrix::Event>& events) const
{
    const auto inferred = inferred_.constFind(roomId);
    const auto aggregates = aggregates_.constFind(roomId);
    if (inferred == inferred_.cend() || aggregates == aggregates_.cend()
        || aggregates->events.size() != events.size()
        || !std::equal(events.cbegin(), events.cend(), aggregates->events.cbegin(), sameJson))
        return std::nullopt;
    return *inferred;
}

void RoomTimelines::storeCachedMessages(const QString& roomId, std::vector<TimelineMessage> messages)
{
    storeCachedList(roomId, std::make_shared<const std::vector<TimelineMessage>>(std::move(messages)));
}

void RoomTimelines::storeCachedList(const QString& roomId, MessageList messages)
{
    if (!cached_.contains(roomId))
        cachedOrder_.append(roomId);
    cached_.insert(roomId, std::move(messages));
    if (host_.cachedMessagesChanged)
        host_.cachedMessagesChanged(roomId);
}

void RoomTimelines::trimCachedMessagesRooms()
{
    int index = 0;
    while (cachedOrder_.size() > kMaxCachedRooms && index < cachedOrder_.size()) {
        const QString roomId = cachedOrder_.at(index);
        if (roomId == openRoomId_ || hasOpenTimeline(roomId)) {
            ++index;
            continue;
        }
        cachedOrder_.removeAt(index);
        cached_.remove(roomId);
    }
}

std::vector<nlohmann::ordered_json> RoomTimelines::buildRoomSnapshot(const std::vector<TimelineMessage>& sorted) const
{
    std::vector<nlohmann::ordered_json> records;
    for (const TimelineMessage& message : sorted) {
        if (records.size() >= std::size_t(kMaxSnapshotMessages))
            break;
        if (message.status != MessageStatus::synced || message.isCallEntry() || host_.isUndecryptedText(message.body))
            continue;
        records.push_back(buildSnapshotRecord(message));
    }
    return records;
}

void RoomTimelines::reset()
{
    ++generation_;
    // Every room someone follows or that had a list gets an empty one: nothing of the old account stays shown.
    QSet<QString> rooms(cachedOrder_.cbegin(), cachedOrder_.cend());
    for (auto it = leases_.cbegin(); it != leases_.cend(); ++it)
        rooms.insert(it.key());
    for (auto it = streams_.cbegin(); it != streams_.cend(); ++it)
        rooms.insert(it.key());
    resetLifecycle();
    emission_->cancelAll();
    recovery_->reset();
    for (auto& timeline : timelines_) {
        if (timeline)
            timeline->cancelSubscriptions();
    }
    timelines_.clear();
    recentlyUsed_.clear();
    openRoomId_.reset();
    cached_.clear();
    cachedOrder_.clear();
    for (const QString& roomId : rooms)
        emit timelineChanged(roomId, {});
    // The streams got their empty list; they are dropped without closing.
    streams_.clear();
    reactions_ = ReactionTables();
    votes_.clear();
    pollCreators_.clear();
    inferred_.clear();
    memos_.clear();
    aggregates_.clear();
    shownEchoes_.clear();
    roomOpenTracers_.clear();
    tracedRooms_.clear();
    foregroundSends_ = 0;
}

} // namespace zv
