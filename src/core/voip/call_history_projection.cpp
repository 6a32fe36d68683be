#include "core/voip/call_history_projection.h"

#include "core/voip/call_event_types.h"
#include "platform/json/qt_json.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <map>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using namespace callevent;


std::optional<bool> offerHasVideo(const nlohmann::json& content)
{
    const auto offer = content.find("offer");
    if (offer == content.end() || !offer->is_object())
        return std::nullopt;
    const auto sdp = offer->find("sdp");
    if (sdp == offer->end() || !sdp->is_string())
        return std::nullopt;
    static const QRegularExpression video(u"(^|[\\r\\n])m=video\\s"_s);
    static const QRegularExpression audio(u"(^|[\\r\\n])m=audio\\s"_s);
    const QString text = platform::json::toQString(sdp->get<std::string>());
    if (video.match(text).hasMatch())
        return true;
    if (audio.match(text).hasMatch())
        return false;
    return std::nullopt;
}

// Below 2^63 by more than a double's spacing there, so that rounding stays within 64 bits.
constexpr double kLongestReportedMs = 9.2e18;

// A reported length above 100000 is taken as milliseconds, anything else as seconds.
std::optional<std::chrono::milliseconds> reportedDuration(const nlohmann::json& content)
{
    auto value = content.find("duration");
    if (value == content.end() || value->is_null())
        value = content.find("call_duration");
    if (value == content.end() || !value->is_number())
        return std::nullopt;
    const double number = value->get<double>();
    // Not above 0, or beyond what a 64-bit count of milliseconds holds (rounded as it stands, such a length
    // would come out as any value, a negative one too): no length.
    if (!(number > 0) || !(number < kLongestReportedMs))
        return std::nullopt;
    const auto rounded = static_cast<qint64>(std::llround(number));
    if (number > 100000)
        return std::chrono::milliseconds(rounded);
    return std::chrono::seconds(rounded);
}

bool isEarlier(const CallHistoryEvent& a, const CallHistoryEvent& b)
{
    if (a.timestamp != b.timestamp)
        return a.timestamp < b.timestamp;
    return a.eventId < b.eventId;
}

bool same(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a && b && *a == *b;
}

// The events of one call, in the order they were added.
class CallGroup
{
public:
    void add(const CallHistoryEvent& event) { events_.push_back(event); }
    ProjectedCallHistory project(const std::optional<QString>& me, const std::optional<QString>& peer) const;

private:
    template <class Pred>
    const CallHistoryEvent* earliest(Pred accept) const
    {
        const CallHistoryEvent* best = nullptr;
        for (const CallHistoryEvent& event : events_) {
            if (accept(event) && (!best || isEarlier(event, *best)))
                best = &event;
        }
        return best;
    }

    std::vector<CallHistoryEvent> events_;
};

bool isValidAnswerSender(const std::optional<QString>& sender, const CallHistoryEvent* invite,
    const std::optional<QString>& caller, const std::optional<QString>& me, const std::optional<QString>& peer)
{
    if (!invite)
        return !peer || same(sender, peer) || same(sender, me);
    if (same(sender, caller))
        return false;
    if (!peer) {
        if (same(caller, me))
            return true;
        if (me)
            return same(sender, me);
        return true;
    }
    if (same(caller, me))
        return same(sender, peer);
    if (same(caller, peer))
        return same(sender, me);
    return false;
}

bool isTrustedTerminalSender(const std::optional<QString>& sender, const CallHistoryEvent* invite,
    const std::optional<QString>& caller, const std::optional<QString>& me, const std::optional<QString>& peer,
    const std::optional<QString>& answerer)
{
    if (invite && same(sender, caller))
        return true;
    if (peer)
        return same(sender, peer) || same(sender, me);
    if (invite) {
        if (same(caller, me))
            return !answerer || same(sender, answerer);
        return same(sender, me);
    }
    return !answerer || same(sender, answerer);
}

ProjectedCallHistory CallGroup::project(const std::optional<QString>& me, const std::optional<QString>& peer) const
{
    const CallHistoryEvent* invite = earliest([](const CallHistoryEvent& e) { return e.type == kInvite; });
    const CallHistoryEvent* anchor = invite ? invite : earliest([](const CallHistoryEvent&) { return true; });
    const std::optional<QString> caller = invite ? std::optional<QString>(invite->sender) : std::nullopt;

    const CallHistoryEvent* answer = earliest([&](const CallHistoryEvent& e) {
        return e.type == kAnswer && isValidAnswerSender(e.sender, invite, caller, me, peer);
    });
    const std::optional<QString> answerer = answer ? std::optional<QString>(answer->sender) : std::nullopt;
    const CallHistoryEvent* terminal = earliest([&](const CallHistoryEvent& e) {
        return (e.type == kHangup || e.type == kReject)
            && isTrustedTerminalSender(e.sender, invite, caller, me, peer, answerer);
    });

    const bool connected = answer && terminal && !(terminal->timestamp < answer->timestamp)
        && !(invite && answer->timestamp < invite->timestamp);
    const std::optional<QString> reason = terminal ? terminal->reason : std::nullopt;

    CallHistoryOutcome outcome = CallHistoryOutcome::unknown;
    if (!terminal || terminal->timestamp < anchor->timestamp)
        outcome = CallHistoryOutcome::unknown;
    else if (terminal->type == kReject)
        outcome = CallHistoryOutcome::rejected;
    else if (reason == u"ice_failed"_s || reason == u"ice_timeout"_s)
        outcome = CallHistoryOutcome::interrupted;
    else if (connected && reason == u"user_hangup"_s)
        outcome = CallHistoryOutcome::ended;
    else if (answer || !invite)
        outcome = CallHistoryOutcome::unknown;
    else if (reason == u"invite_timeout"_s) {
        if (!me)
            outcome = CallHistoryOutcome::unknown;
        else if (same(caller, me))
            outcome = CallHistoryOutcome::unanswered;
        else
            outcome = CallHistoryOutcome::missed;
    } else if (reason == u"user_hangup"_s)
        outcome = same(terminal->sender, caller) ? CallHistoryOutcome::canceled : CallHistoryOutcome::unknown;

    ProjectedCallHistory row;
    row.roomId = anchor->roomId;
    row.eventId = anchor->eventId;
    row.startedAt = anchor->timestamp;
    row.callerUserId = caller;
    row.isVideo = invite ? invite->isVideo : std::nullopt;
    if (!invite || !me)
        row.direction = CallHistoryDirection::unknown;
    else
        row.direction = same(caller, me) ? CallHistoryDirection::outgoing : CallHistoryDirection::incoming;
    row.outcome = outcome;
    if (connected)
        row.duration = terminal->duration;
    return row;
}

} // namespace

CallHistoryEvent CallHistoryEvent::fromMatrix(const nlohmann::json& content, const QString& eventId,
    bool isRedacted, const QString& roomId, const QString& sender, const QDateTime& originServerTime,
    const QString& type)
{
    CallHistoryEvent event;
    event.roomId = roomId;
    event.eventId = eventId;
    event.sender = sender;
    event.type = type;
    event.timestamp = originServerTime;
    event.isRedacted = isRedacted;
    if (isRedacted || !content.is_object())
        return event;
    if (const auto callId = platform::json::optString(content, "call_id"); callId && !callId->isEmpty())
        event.callId = callId;
    static const QSet<QString> kReasons{u"user_hangup"_s, u"invite_timeout"_s, u"ice_failed"_s, u"ice_timeout"_s};
    if (const auto reason = platform::json::optString(content, "reason"); reason && kReasons.contains(*reason))
        event.reason = reason;
    if (type == kInvite)
        event.isVideo = offerHasVideo(content);
    event.duration = reportedDuration(content);
    return event;
}

std::vector<ProjectedCallHistory> projectCallHistory(const std::vector<CallHistoryEvent>& events,
    const std::optional<QString>& ownUserId, const std::optional<QString>& peerUserId)
{
    // One copy per (room, event id) in first-seen order; a redacted copy, once stored, stays.
    std::vector<CallHistoryEvent> kept;
    std::map<std::pair<QString, QString>, std::size_t> byKey;
    for (const CallHistoryEvent& event : events) {
        const auto key = std::make_pair(event.roomId, event.eventId);
        const auto found = byKey.find(key);
        if (found == byKey.end()) {
            byKey.emplace(key, kept.size());
            kept.push_back(event);
        } else if (!kept[found->second].isRedacted) {
            kept[found->second] = event;
        }
    }

    static const QSet<QString> kCounted{kInvite, kAnswer, kReject, kHangup};
    std::vector<CallGroup> groups;
    std::map<std::pair<QString, QString>, std::size_t> groupOf;
    for (const CallHistoryEvent& event : kept) {
        if (event.isRedacted || !event.callId || !kCounted.contains(event.type))
            continue;
        const auto key = std::make_pair(event.roomId, *event.callId);
        auto found = groupOf.find(key);
        if (found == groupOf.end()) {
            found = groupOf.emplace(key, groups.size()).first;
            groups.emplace_back();
        }
        groups[found->second].add(event);
    }

    std::vector<ProjectedCallHistory> rows;
    rows.reserve(groups.size());
    for (const CallGroup& group : groups)
        rows.push_back(group.project(ownUserId, peerUserId));
    return rows;
}

std::vector<ProjectedCallHistory> MatrixCallHistoryProjection::projectCallHistory(
    const std::vector<CallHistoryEvent>& events, const QString& ownUserId,
    const std::optional<QString>& peerUserId) const
{
    const std::optional<QString> me = ownUserId.isEmpty() ? std::nullopt : std::optional<QString>(ownUserId);
    return zv::projectCallHistory(events, me, peerUserId);
}

} // namespace zv
