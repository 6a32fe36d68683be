#include "core/voip/matrix_voip_service.h"

#include "core/voip/call_debug.h"
#include "core/voip/call_event_types.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/services/app_log_service.h"
#include "core/voip/call_signalling_channel.h"
#include "platform/async/timeout.h"
#include "platform/json/qt_json.h"

#include <QPointer>
#include <QSet>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using namespace callevent;

namespace json = platform::json;

const QString kVoipTag = u"VOIP-DIAG"_s;



nlohmann::ordered_json descriptionJson(const SessionDescription& description)
{
    nlohmann::ordered_json object;
    object["type"] = json::toStdString(description.type);
    object["sdp"] = json::toStdString(description.sdp);
    return object;
}

// 2^63 as a double: the first value past the 64-bit integers, the exclusive upper bound of a conversion.
constexpr double kPastInt64 = 9223372036854775808.0;

// A JSON number truncated toward zero, when the result is a 64-bit integer; nullopt for anything else (a number
// too large either way converted as it stands would be undefined).
std::optional<qint64> truncatedInteger(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (std::isfinite(number) && number >= -kPastInt64 && number < kPastInt64)
            return static_cast<qint64>(number);
    }
    return std::nullopt;
}

// An invite's lifetime: a JSON number truncated to an integer; missing, not a number or not above 0 is 60000,
// and one beyond the 64-bit integers is the longest there is.
qint64 inviteLifetime(const nlohmann::json& content)
{
    const auto value = content.find("lifetime");
    if (value == content.end() || !value->is_number())
        return MatrixVoIPService::kInviteLifetimeMs;
    const double number = value->get<double>();
    if (!std::isfinite(number) || number < 1)
        return MatrixVoIPService::kInviteLifetimeMs;
    if (number >= kPastInt64)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(std::trunc(number));
}

std::optional<int> lineIndex(const nlohmann::json& value)
{
    if (value.is_number()) {
        const auto number = truncatedInteger(value);
        if (number && *number >= std::numeric_limits<int>::min() && *number <= std::numeric_limits<int>::max())
            return static_cast<int>(*number);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const int parsed = json::toQString(value.get<std::string>()).toInt(&ok, 10);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

std::vector<IceCandidate> readCandidates(const nlohmann::json& content)
{
    std::vector<IceCandidate> candidates;
    const auto list = content.find("candidates");
    if (list == content.end() || !list->is_array())
        return candidates;
    for (const auto& entry : *list) {
        if (!entry.is_object())
            continue;
        const auto text = json::optString(entry, "candidate");
        if (!text || text->trimmed().isEmpty())
            continue;
        IceCandidate candidate;
        candidate.candidate = text;
        candidate.sdpMid = json::optString(entry, "sdpMid");
        if (const auto index = entry.find("sdpMLineIndex"); index != entry.end())
            candidate.sdpMLineIndex = lineIndex(*index);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

QString contentCallId(const nlohmann::json& content)
{
    return json::readString(content, "call_id");
}

const nlohmann::json& contentOf(const nlohmann::json& event)
{
    static const nlohmann::json empty = nlohmann::json::object();
    const auto content = event.find("content");
    return content != event.end() && content->is_object() ? *content : empty;
}

} // namespace

MatrixVoIPService::MatrixVoIPService(CallSignallingChannel& channel, WebRTCService& media, RoomServiceClock& clock,
    QObject* parent)
    : QObject(parent)
    , channel_(channel)
    , media_(media)
    , clock_(clock)
{
    connect(&channel_, &CallSignallingChannel::timelineEvent, this,
        [this](const QString& roomId, const nlohmann::json& event) { processCallEvent(roomId, event); });
    connect(&channel_, &CallSignallingChannel::syncResponse, this, [this](const nlohmann::json& response) {
        const auto rooms = response.find("rooms");
        if (rooms == response.end() || !rooms->is_object())
            return;
        const auto joined = rooms->find("join");
        if (joined == rooms->end() || !joined->is_object())
            return;
        for (const auto& [roomId, room] : joined->items()) {
            const auto timeline = room.find("timeline");
            if (timeline == room.end() || !timeline->is_object())
                continue;
            const auto events = timeline->find("events");
            if (events == timeline->end() || !events->is_array())
                continue;
            const QString id = json::toQString(roomId);
            for (const auto& event : *events) {
                if (disposed_)
                    return;
                processCallEvent(id, event);
            }
        }
    });
}

MatrixVoIPService::~MatrixVoIPService()
{
    dispose();
}

QString MatrixVoIPService::newCallId(const QDateTime& now, const QString& userId)
{
    // FNV-1a over the UTF-16 code units: stable across runs and processes.
    quint32 hash = 2166136261u;
    for (const QChar unit : userId) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    const quint32 value = userId.isEmpty() ? 0 : (hash & 0x7fffffffu);
    return u"vanu_%1_%2"_s.arg(now.toMSecsSinceEpoch()).arg(value);
}

bool MatrixVoIPService::hasActiveVideoMedia(const std::optional<QString>& sdp)
{
    if (!sdp || !sdp->contains(u"m=video"_s))
        return false;
    for (const QString& raw : sdp->split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"m=video"_s))
            return !line.startsWith(u"m=video 0 "_s);
    }
    return false;
}

QString MatrixVoIPService::partyId() const
{
    const QString device = channel_.deviceId();
    return device.isEmpty() ? u"unknown"_s : device;
}

nlohmann::ordered_json MatrixVoIPService::baseContent(const QString& callId) const
{
    nlohmann::ordered_json content;
    content["call_id"] = json::toStdString(callId);
    content["party_id"] = json::toStdString(partyId());
    content["version"] = "1";
    return content;
}

bool MatrixVoIPService::isCurrent(quint64 generation, const QString& callId) const
{
    return !disposed_ && generation == callGeneration_ && callId_ == callId;
}

void MatrixVoIPService::diag(const QString& stage, const QString& callId, const QString& roomId, const QString& detail)
{
    QString message = u"[%1] call=%2 room=%3"_s.arg(stage, callId, roomId);
    if (!detail.isEmpty())
        message += u" "_s + detail;
    AppLogService::info(message, kVoipTag);
}

// -- outgoing --

QCoro::Task<void> MatrixVoIPService::startVoiceCall(QString roomId, QString peerUserId)
{
    return startCall(std::move(roomId), std::move(peerUserId), false);
}

QCoro::Task<void> MatrixVoIPService::startVideoCall(QString roomId, QString peerUserId)
{
    return startCall(std::move(roomId), std::move(peerUserId), true);
}

QCoro::Task<void> MatrixVoIPService::startCall(QString roomId, QString peerUserId, bool isVideo)
{
    if (callId_)
        throw std::runtime_error("Already in a call");
    const quint64 generation = ++callGeneration_;
    const QString callId = newCallId(clock_.now(), channel_.userId());
    callId_ = callId;
    roomId_ = roomId;
    peerUserId_ = peerUserId;
    isCaller_ = true;
    bindLocalCandidates(generation, callId);
    QPointer<MatrixVoIPService> self(this);

    const bool stillCurrent = co_await afterMediaTeardown(generation, callId);
    if (!stillCurrent || !self)
        co_return;
    SessionDescription offer = co_await media_.createOffer(isVideo);
    if (!self || !self->isCurrent(generation, callId))
        co_return;
    nlohmann::ordered_json content = baseContent(callId);
    content["lifetime"] = kInviteLifetimeMs;
    content["offer"] = descriptionJson(offer);
    co_await sendEvent(roomId, kInvite, std::move(content));
    if (self)
        self->markDescriptionSent(callId);
}

// -- local candidates --

void MatrixVoIPService::bindLocalCandidates(quint64 generation, QString callId)
{
    if (remoteCandidatesCallId_ != callId) {
        remoteCandidatesCallId_ = callId;
        remoteCandidates_.clear();
        remoteDescriptionApplied_ = false;
    }
    descriptionSent_ = false;
    QPointer<MatrixVoIPService> self(this);
    media_.onIceCandidate = [self, generation, callId](const IceCandidate& candidate) {
        if (self && self->isCurrent(generation, callId))
            self->queueLocalCandidate(candidate);
    };
}

void MatrixVoIPService::queueLocalCandidate(const IceCandidate& candidate)
{
    if (!callId_ || !roomId_)
        return;
    if (candidate.candidate.value_or(QString()).trimmed().isEmpty())
        return;
    pendingCandidates_.push_back(candidate);
    scheduleCandidateFlush();
}

void MatrixVoIPService::scheduleCandidateFlush()
{
    if (candidateFlushTimer_)
        candidateFlushTimer_->cancel();
    candidateFlushTimer_ = clock_.startTimer(kCandidateBatchDelay, [this] { flushIceCandidates(); });
}

void MatrixVoIPService::markDescriptionSent(const QString& callId)
{
    if (callId_ != callId)
        return;
    descriptionSent_ = true;
    // Candidates gathered while the description was on its way go out now, unless a burst is still running.
    if (!pendingCandidates_.empty() && !(candidateFlushTimer_ && candidateFlushTimer_->isActive()))
        flushIceCandidates();
}

void MatrixVoIPService::flushIceCandidates()
{
    if (pendingCandidates_.empty() || !callId_ || !roomId_ || !descriptionSent_)
        return;
    std::vector<IceCandidate> batch;
    batch.swap(pendingCandidates_);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const IceCandidate& candidate : batch) {
        nlohmann::ordered_json entry;
        entry["candidate"] = json::toStdString(candidate.candidate.value_or(QString()));
        if (candidate.sdpMid)
            entry["sdpMid"] = json::toStdString(*candidate.sdpMid);
        else
            entry["sdpMid"] = nullptr;
        if (candidate.sdpMLineIndex)
            entry["sdpMLineIndex"] = *candidate.sdpMLineIndex;
        else
            entry["sdpMLineIndex"] = nullptr;
        list.push_back(std::move(entry));
    }
    nlohmann::ordered_json content = baseContent(*callId_);
    content["candidates"] = std::move(list);
    [](QPointer<MatrixVoIPService> self, QString roomId, nlohmann::ordered_json content) -> QCoro::Task<void> {
        try {
            co_await self->sendEvent(roomId, kCandidates, std::move(content));
        } catch (...) {
            calldebug::line(u"⚠️ Failed to send ICE candidates: "_s + calldebug::errorText(std::current_exception()));
        }
    }(QPointer<MatrixVoIPService>(this), *roomId_, std::move(content));
}

// -- intake --

void MatrixVoIPService::processCallEvent(const QString& roomId, const nlohmann::json& event)
{
    if (disposed_ || roomId.isEmpty() || !event.is_object())
        return;
    const QString type = json::readString(event, "type");
    if (type == u"m.room.encrypted"_s)
        return;
    static const QSet<QString> kTypes{kInvite, kCandidates, kAnswer, kHangup, kReject, kNegotiate, kSelectAnswer};
    if (!kTypes.contains(type))
        return;
    const QString eventId = json::readString(event, "event_id");
    if (!eventId.isEmpty()) {
        if (std::find(processedEventIds_.begin(), processedEventIds_.end(), eventId) != processedEventIds_.end())
            return;
        processedEventIds_.push_back(eventId);
        while (processedEventIds_.size() > std::size_t(kMaxProcessedEventIds))
            processedEventIds_.pop_front();
    }
    if (type == kInvite) {
        handleInvite(roomId, event);
        return;
    }
    const nlohmann::json& content = contentOf(event);
    const QString sender = json::readString(event, "sender");
    const QString ownUser = channel_.userId();
    if (roomId_ != roomId || !callId_ || contentCallId(content) != *callId_)
        return;
    const bool fromPeer = !peerUserId_ || sender == *peerUserId_;
    const bool ownDeviceEnded = !isCaller_ && sender == ownUser && (type == kHangup || type == kReject);
    if (!fromPeer && !ownDeviceEnded)
        return;

    if (type == kAnswer)
        handleAnswer(event);
    else if (type == kCandidates)
        handleCandidates(event);
    else if (type == kSelectAnswer)
        handleSelectAnswer(event);
    else if (type == kHangup)
        handleHangup(event);
    else if (type == kReject)
        handleReject(event);
    else if (type == kNegotiate)
        handleNegotiate(event);
}

void MatrixVoIPService::handleInvite(const QString& roomId, const nlohmann::json& event)
{
    const nlohmann::json& content = contentOf(event);
    const QString sender = json::readString(event, "sender");
    const QString callId = contentCallId(content);
    if (sender == channel_.userId() || callId.isEmpty())
        return;
    const qint64 lifetime = inviteLifetime(content);
    // A send time that is not a 64-bit integer counts as none: such an invite is as old as can be.
    qint64 sentAt = 0;
    if (const auto ts = event.find("origin_server_ts"); ts != event.end())
        sentAt = truncatedInteger(*ts).value_or(0);
    // The age is taken without a signed difference, which a send time far in the past would overflow.
    const qint64 now = clock_.now().toMSecsSinceEpoch();
    if (sentAt < now) {
        const quint64 age = quint64(now) - quint64(sentAt);
        if (age > quint64(lifetime) + quint64(kExpiryGraceMs)) {
            calldebug::line(u"📞 Ignoring expired call invite %1 (age %2 ms)"_s.arg(callId).arg(age));
            return;
        }
    }
    if (callId_) {
        if (*callId_ == callId)
            return;
        // Both sides called each other in this room: the lesser call id goes on, the other is given up.
        const bool glare = isCaller_ && !callStartedAt_ && roomId_ == roomId && peerUserId_ == sender;
        if (!glare || *callId_ < callId) {
            sendBusy(roomId, callId);
            return;
        }
        calldebug::line(u"📞 Both sides called: giving up call %1 for %2"_s.arg(*callId_, callId));
        [](MatrixVoIPService* self) -> QCoro::Task<void> { co_await self->hangUp(u"user_hangup"_s); }(this);
        if (callId_)
            return;
    }

    std::optional<QString> sdp;
    if (const auto offer = content.find("offer"); offer != content.end() && offer->is_object()) {
        sdp = json::readString(*offer, "sdp");
        pendingOffer_ = SessionDescription{json::readString(*offer, "type", u"offer"_s), *sdp};
    }
    const bool isVideo = hasActiveVideoMedia(sdp);
    ++callGeneration_;
    callId_ = callId;
    roomId_ = roomId;
    peerUserId_ = sender;
    isCaller_ = false;
    if (remoteCandidatesCallId_ != callId) {
        remoteCandidatesCallId_ = callId;
        remoteCandidates_.clear();
        remoteDescriptionApplied_ = false;
    }
    diag(u"INVITE_RECEIVED"_s, callId, roomId,
        u"video=%1 sender=%2"_s.arg(isVideo ? u"true"_s : u"false"_s, sender));
    if (onIncomingCall)
        onIncomingCall(roomId, callId, sender, isVideo);
}

void MatrixVoIPService::sendBusy(const QString& roomId, const QString& callId)
{
    nlohmann::ordered_json content = baseContent(callId);
    content["reason"] = "user_busy";
    [](QPointer<MatrixVoIPService> self, QString roomId, nlohmann::ordered_json content) -> QCoro::Task<void> {
        try {
            co_await self->sendEvent(roomId, kReject, std::move(content));
        } catch (...) {
        }
    }(QPointer<MatrixVoIPService>(this), roomId, std::move(content));
}

QCoro::Task<void> MatrixVoIPService::handleAnswer(nlohmann::json event)
{
    const nlohmann::json& content = contentOf(event);
    if (json::readString(event, "sender") == channel_.userId())
        co_return;
    const auto answer = content.find("answer");
    if (answer == content.end() || !answer->is_object())
        co_return;
    const SessionDescription description{json::readString(*answer, "type", u"answer"_s),
        json::readString(*answer, "sdp")};
    const QString callId = *callId_;
    const quint64 generation = callGeneration_;
    const QString partyId = json::readString(content, "party_id");
    QPointer<MatrixVoIPService> self(this);
    std::exception_ptr failure;
    try {
        co_await media_.setRemoteDescription(description);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A remote answer that cannot be applied would leave the caller ringing: the call ends instead.
        if (!self || !self->isCurrent(generation, callId))
            co_return;
        calldebug::line(u"❌ Failed to apply the remote answer: "_s + calldebug::errorText(failure));
        co_await self->hangUp(u"unknown_error"_s);
        co_return;
    }
    if (!self || self->callId_ != callId)
        co_return;
    if (!callStartedAt_)
        callStartedAt_ = clock_.now();
    const QString roomId = roomId_.value_or(QString());
    if (isCaller_ && !partyId.isEmpty()) {
        nlohmann::ordered_json select = baseContent(callId);
        select.erase("version");
        select["selected_party_id"] = json::toStdString(partyId);
        select["version"] = "1";
        [](QPointer<MatrixVoIPService> self, QString roomId, QString callId, QString partyId,
            nlohmann::ordered_json content) -> QCoro::Task<void> {
            try {
                co_await self->sendEvent(roomId, kSelectAnswer, std::move(content));
                if (self)
                    self->diag(u"SELECT_ANSWER_SENT"_s, callId, roomId, u"selected="_s + partyId);
            } catch (...) {
                calldebug::line(u"⚠️ Failed to send select_answer: "_s + calldebug::errorText(std::current_exception()));
            }
        }(self, roomId, callId, partyId, std::move(select));
    }
    diag(u"ANSWER_RECEIVED"_s, callId, roomId);
    remoteDescriptionApplied_ = true;
    drainRemoteCandidates(callId);
    if (onCallAnswered)
        onCallAnswered(callId);
    if (self && self->callId_ == callId && onCallConnected)
        onCallConnected(callId);
}

QCoro::Task<void> MatrixVoIPService::handleCandidates(nlohmann::json event)
{
    const QString callId = *callId_;
    std::vector<IceCandidate> candidates = readCandidates(contentOf(event));
    if (!remoteDescriptionApplied_) {
        for (IceCandidate& candidate : candidates)
            remoteCandidates_.push_back(std::move(candidate));
        co_return;
    }
    co_await addRemoteCandidates(callId, std::move(candidates));
}

QCoro::Task<void> MatrixVoIPService::drainRemoteCandidates(QString callId)
{
    if (remoteCandidatesCallId_ != callId)
        co_return;
    std::vector<IceCandidate> queued;
    queued.swap(remoteCandidates_);
    co_await addRemoteCandidates(callId, std::move(queued));
}

QCoro::Task<void> MatrixVoIPService::addRemoteCandidates(QString callId, std::vector<IceCandidate> candidates)
{
    QPointer<MatrixVoIPService> self(this);
    for (IceCandidate& candidate : candidates) {
        if (!self || self->callId_ != callId)
            co_return;
        try {
            co_await media_.addIceCandidate(candidate);
        } catch (...) {
            calldebug::line(u"⚠️ Failed to add ICE candidate: "_s + calldebug::errorText(std::current_exception()));
        }
    }
}

QCoro::Task<bool> MatrixVoIPService::afterMediaTeardown(quint64 generation, QString callId)
{
    QPointer<MatrixVoIPService> self(this);
    const platform::async::SharedTask<void> teardown = mediaTeardown_;
    if (teardown.isValid())
        co_await teardown;
    co_return self && self->isCurrent(generation, callId);
}

void MatrixVoIPService::handleSelectAnswer(const nlohmann::json& event)
{
    if (isCaller_)
        return;
    const QString selected = json::readString(contentOf(event), "selected_party_id");
    const QString device = channel_.deviceId();
    if (selected.isEmpty() || device.isEmpty() || device == selected)
        return;
    const QString callId = *callId_;
    endCall(u"answered_elsewhere"_s);
    if (onCallHangup)
        onCallHangup(callId, u"answered_elsewhere"_s);
}

void MatrixVoIPService::handleHangup(const nlohmann::json& event)
{
    const QString reason = json::readString(contentOf(event), "reason", u"user_hangup"_s);
    const QString callId = *callId_;
    const auto duration = callDuration();
    endCall(reason, callId, duration);
    if (onCallHangup)
        onCallHangup(callId, reason);
}

void MatrixVoIPService::handleReject(const nlohmann::json& event)
{
    const QString reason = json::readString(contentOf(event), "reason", u"user_reject"_s);
    const QString callId = *callId_;
    endCall(reason);
    if (onCallRejected)
        onCallRejected(callId, reason);
}

QCoro::Task<void> MatrixVoIPService::handleNegotiate(nlohmann::json event)
{
    if (json::readString(event, "sender") == channel_.userId())
        co_return;
    const nlohmann::json& content = contentOf(event);
    const nlohmann::json* description = nullptr;
    for (const char* key : {"description", "offer", "answer"}) {
        const auto found = content.find(key);
        if (found != content.end()) {
            description = &*found;
            break;
        }
    }
    if (!description || !description->is_object() || !description->contains("sdp") || !description->contains("type"))
        co_return;
    const auto textOf = [](const nlohmann::json& value) {
        return value.is_string() ? json::toQString(value.get<std::string>()) : json::toQString(value.dump());
    };
    const SessionDescription remote{textOf(description->at("type")), textOf(description->at("sdp"))};
    QPointer<MatrixVoIPService> self(this);
    try {
        if (remote.type == u"offer"_s) {
            const bool video = hasActiveVideoMedia(remote.sdp);
            std::optional<SessionDescription> answer = co_await media_.answerRenegotiation(remote, video);
            if (!answer) {
                SessionDescription created = co_await media_.createAnswer(remote, video);
                answer = created;
            }
            if (self)
                co_await self->sendNegotiate(*answer);
        } else if (remote.type == u"answer"_s) {
            co_await media_.setRemoteDescription(remote);
        }
    } catch (...) {
        calldebug::line(u"⚠️ Renegotiation failed: "_s + calldebug::errorText(std::current_exception()));
    }
}

// -- answering --

QCoro::Task<void> MatrixVoIPService::answerCall(bool isVideo)
{
    if (!callId_ || !roomId_)
        throw std::runtime_error("No incoming call to answer");
    if (!pendingOffer_)
        throw std::runtime_error("No offer available to answer");
    return answerCallWithOffer(*pendingOffer_, isVideo);
}

QCoro::Task<void> MatrixVoIPService::answerCallWithOffer(SessionDescription offer, bool isVideo)
{
    if (!callId_ || !roomId_)
        throw std::runtime_error("No incoming call to answer");
    const quint64 generation = callGeneration_;
    const QString callId = *callId_;
    const QString roomId = *roomId_;
    bindLocalCandidates(generation, callId);
    QPointer<MatrixVoIPService> self(this);

    const bool stillCurrent = co_await afterMediaTeardown(generation, callId);
    if (!stillCurrent || !self)
        co_return;
    SessionDescription answer = co_await media_.createAnswer(offer, isVideo);
    if (!self || !self->isCurrent(generation, callId))
        co_return;
    self->remoteDescriptionApplied_ = true;
    self->drainRemoteCandidates(callId);
    nlohmann::ordered_json content = baseContent(callId);
    content["answer"] = descriptionJson(answer);
    co_await sendEvent(roomId, kAnswer, std::move(content));
    if (!self || self->callId_ != callId)
        co_return;
    self->markDescriptionSent(callId);
    if (!callStartedAt_)
        callStartedAt_ = clock_.now();
    pendingOffer_.reset();
    diag(u"ANSWER_SENT"_s, callId, roomId);
    if (onCallConnected)
        onCallConnected(callId);
}

// -- ending --

QCoro::Task<void> MatrixVoIPService::rejectCall()
{
    if (!callId_ || !roomId_)
        co_return;
    nlohmann::ordered_json content = baseContent(*callId_);
    content["reason"] = "user_reject";
    sendTermination(*roomId_, kReject, std::move(content));
    endCall(u"user_reject"_s);
}

QCoro::Task<void> MatrixVoIPService::hangUp(QString reason)
{
    if (!callId_ || !roomId_)
        co_return;
    const auto duration = callDuration();
    const QString callId = *callId_;
    nlohmann::ordered_json content = baseContent(callId);
    content["reason"] = json::toStdString(reason);
    sendTermination(*roomId_, kHangup, std::move(content));
    endCall(reason, callId, duration);
}

QCoro::Task<void> MatrixVoIPService::sendTermination(QString roomId, QString type, nlohmann::ordered_json content)
{
    QPointer<MatrixVoIPService> self(this);
    try {
        co_await platform::async::withTimeout(sendEvent(roomId, type, std::move(content)), kTerminationSendLimit);
    } catch (...) {
        calldebug::line(u"⚠️ Failed to send %1: "_s.arg(type) + calldebug::errorText(std::current_exception()));
    }
}

QCoro::Task<void> MatrixVoIPService::sendNegotiate(SessionDescription description)
{
    if (!callId_ || !roomId_)
        co_return;
    nlohmann::ordered_json content = baseContent(*callId_);
    content["lifetime"] = kInviteLifetimeMs;
    content["description"] = descriptionJson(description);
    if (description.type == u"offer"_s)
        content["offer"] = descriptionJson(description);
    if (description.type == u"answer"_s)
        content["answer"] = descriptionJson(description);
    co_await sendEvent(*roomId_, kNegotiate, std::move(content));
}

QCoro::Task<void> MatrixVoIPService::sendEvent(QString roomId, QString type, nlohmann::ordered_json content)
{
    if (!channel_.hasRoom(roomId))
        throw std::runtime_error(("Room not found: " + roomId).toStdString());
    co_await channel_.sendRoomEvent(roomId, type, std::move(content));
}

std::optional<std::chrono::milliseconds> MatrixVoIPService::callDuration() const
{
    if (!callStartedAt_)
        return std::nullopt;
    return std::chrono::milliseconds(callStartedAt_->msecsTo(clock_.now()));
}

void MatrixVoIPService::endCall(const QString& reason, std::optional<QString> callIdSnapshot,
    std::optional<std::chrono::milliseconds> durationSnapshot)
{
    const std::optional<QString> callId = callIdSnapshot ? callIdSnapshot : callId_;
    if (!callId || callId_ != callId)
        return;
    const auto duration = durationSnapshot ? durationSnapshot : callDuration();
    if (candidateFlushTimer_)
        candidateFlushTimer_->cancel();
    candidateFlushTimer_.reset();
    pendingCandidates_.clear();
    descriptionSent_ = false;
    callId_.reset();
    roomId_.reset();
    peerUserId_.reset();
    isCaller_ = false;
    callStartedAt_.reset();
    pendingOffer_.reset();
    ++callGeneration_;
    calldebug::line(u"📞 Call %1 ended: %2"_s.arg(*callId, reason));
    mediaTeardown_ = platform::async::SharedTask<void>([](WebRTCService& media) -> QCoro::Task<void> {
        try {
            co_await media.hangUp();
        } catch (...) {
            calldebug::line(u"⚠️ Media hang-up failed: "_s + calldebug::errorText(std::current_exception()));
        }
    }(media_));
    if (onCallEnded)
        onCallEnded(*callId, duration.value_or(std::chrono::milliseconds(0)));
}

void MatrixVoIPService::dispose()
{
    if (disposed_)
        return;
    disconnect(&channel_, nullptr, this, nullptr);
    processedEventIds_.clear();
    onIncomingCall = nullptr;
    onCallHangup = nullptr;
    onCallAnswered = nullptr;
    onCallRejected = nullptr;
    onCallConnected = nullptr;
    onCallEnded = nullptr;
    endCall(u"disposed"_s);
    disposed_ = true;
}

} // namespace zv
