#include "core/matrix/rooms/timeline_reactions.h"

#include "core/matrix/room_tool_json.h"
#include "core/voip/call_history_projection.h"
#include "platform/matrix/model/event.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

void ReactionTables::rebuild(const std::vector<matrix::Event>& events, const QString& viewerId,
    const std::function<QString(const QString& senderId)>& nameOf)
{
    counts.clear();
    ownKeys.clear();
    users.clear();
    QHash<QString, QString> names;
    for (const matrix::Event& event : events) {
        // The type is compared as the JSON holds it: most events are no reactions, and need no text made.
        const auto type = event.json().find("type");
        if (type == event.json().end() || !type->is_string() || type->get_ref<const std::string&>() != "m.reaction"
            || event.isRedacted())
            continue;
        const nlohmann::json& content = event.content();
        const auto relation = content.find("m.relates_to");
        if (relation == content.end() || !relation->is_object())
            continue;
        const auto target = relation->find("event_id");
        const auto key = relation->find("key");
        if (target == relation->end() || !target->is_string() || key == relation->end() || !key->is_string())
            continue;
        const QString targetId = QString::fromStdString(target->get<std::string>());
        const QString reactionKey = QString::fromStdString(key->get<std::string>());
        if (reactionKey.isEmpty())
            continue;
        const QString sender = event.sender();
        counts[targetId][reactionKey] += 1;
        auto name = names.constFind(sender);
        if (name == names.cend())
            name = names.insert(sender, sender == viewerId ? u"Bạn"_s : nameOf(sender));
        QStringList& reactors = users[targetId][reactionKey];
        if (!reactors.contains(*name))
            reactors.append(*name);
        if (sender == viewerId && !ownKeys[targetId].contains(reactionKey))
            ownKeys[targetId].append(reactionKey);
    }
}

void PollVoteBook::recordPollVote(const QString& pollId, const QString& pollEventId, const QString& voterId,
    const QString& voterName, const QStringList& selectedOptions, const QDateTime& time)
{
    if (voterId.isEmpty())
        return;
    for (const QString& key : roomtools::recordKeys(pollId, pollEventId)) {
        auto& times = times_[key];
        const auto recorded = times.constFind(voterId);
        if (recorded != times.cend() && time < *recorded)
            continue;
        times.insert(voterId, time);
        if (!voterName.isEmpty())
            names_[key].insert(voterId, voterName);
        auto& options = votes_[key];
        for (QStringList& voters : options)
            voters.removeAll(voterId);
        for (const QString& option : selectedOptions) {
            QStringList& voters = options[option];
            if (!voters.contains(voterId))
                voters.append(voterId);
        }
    }
}

PollVoteBook::VoterRecord PollVoteBook::voterRecord(const QString& pollId, const QString& pollEventId,
    const QString& voterId) const
{
    VoterRecord record{voterId, {}};
    for (const QString& key : roomtools::recordKeys(pollId, pollEventId)) {
        VoterRecord::Entry entry{key, std::nullopt, std::nullopt, {}};
        if (const auto times = times_.constFind(key); times != times_.cend() && times->contains(voterId))
            entry.time = times->value(voterId);
        if (const auto names = names_.constFind(key); names != names_.cend() && names->contains(voterId))
            entry.name = names->value(voterId);
        if (const auto options = votes_.constFind(key); options != votes_.cend()) {
            for (auto option = options->cbegin(); option != options->cend(); ++option) {
                if (const qsizetype at = option->indexOf(voterId); at >= 0)
                    entry.options.append({option.key(), at});
            }
        }
        record.entries.append(entry);
    }
    return record;
}

void PollVoteBook::restoreVoter(const VoterRecord& record, const QDateTime& replacedAt)
{
    const QString& voterId = record.voterId;
    for (const VoterRecord::Entry& entry : record.entries) {
        auto times = times_.find(entry.key);
        if (times == times_.end() || times->value(voterId) != replacedAt)
            continue;
        if (entry.time)
            times->insert(voterId, *entry.time);
        else
            times->remove(voterId);
        if (entry.name)
            names_[entry.key].insert(voterId, *entry.name);
        else if (auto names = names_.find(entry.key); names != names_.end())
            names->remove(voterId);
        auto& options = votes_[entry.key];
        for (QStringList& voters : options)
            voters.removeAll(voterId);
        for (const auto& [option, at] : entry.options) {
            QStringList& voters = options[option];
            voters.insert(std::min(at, voters.size()), voterId);
        }
    }
}

void PollVoteBook::processIncomingVoteEvent(const QString& text, const QString& eventId, const QString& senderId,
    const QDateTime& originServerTime, const NameOf& nameOf, const CloseTest& mayClose)
{
    try {
        QString payload = text;
        const QString voteMarker = u"[POLL_VOTE]:"_s;
        const QString closeMarker = u"[POLL_CLOSE]:"_s;
        if (const auto at = text.indexOf(voteMarker); at >= 0)
            payload = text.mid(at + voteMarker.size()).trimmed();
        else if (const auto closeAt = text.indexOf(closeMarker); closeAt >= 0)
            payload = text.mid(closeAt + closeMarker.size()).trimmed();
        const auto open = payload.indexOf(u'{');
        const auto close = payload.lastIndexOf(u'}');
        if (open < 0 || close < 0 || open >= close)
            return;
        const auto json = nlohmann::json::parse(payload.mid(open, close - open + 1).toStdString());
        if (!json.is_object())
            return;
        auto text_ = [&json](const char* key) -> std::optional<QString> {
            const auto it = json.find(key);
            if (it == json.end() || !it->is_string())
                return std::nullopt;
            return QString::fromStdString(it->get<std::string>());
        };
        const auto type = text_("type");
        const auto pollId = text_("poll_id");
        const QString pollEventId = text_("poll_event_id").value_or(eventId);
        if (type == u"poll_close"_s) {
            if (!mayClose(pollId.value_or(QString()), pollEventId, senderId))
                return;
            if (pollId && !pollId->isEmpty())
                closed_.insert(*pollId);
            if (!pollEventId.isEmpty())
                closed_.insert(pollEventId);
            return;
        }
        const auto options = json.find("selected_options");
        if (!pollId || options == json.end() || !options->is_array())
            return;
        QStringList selected;
        for (const auto& option : *options) {
            if (option.is_string())
                selected.append(QString::fromStdString(option.get<std::string>()));
            else
                selected.append(QString::fromStdString(option.dump()));
        }
        QString name = nameOf(senderId);
        if (name.isEmpty())
            name = senderId;
        recordPollVote(*pollId, pollEventId, senderId, name, selected, originServerTime);
    } catch (...) {
        // A malformed payload records nothing.
    }
}

std::optional<QHash<QString, QStringList>> PollVoteBook::votes(const QString& key) const
{
    const auto it = votes_.constFind(key);
    if (it == votes_.cend())
        return std::nullopt;
    return *it;
}

std::optional<QHash<QString, QString>> PollVoteBook::voterNames(const QString& key) const
{
    const auto it = names_.constFind(key);
    if (it == names_.cend())
        return std::nullopt;
    return *it;
}

bool PollVoteBook::isClosed(const QString& pollId, const QString& eventId) const
{
    return (!pollId.isEmpty() && closed_.contains(pollId)) || (!eventId.isEmpty() && closed_.contains(eventId));
}

void PollVoteBook::markClosed(const QString& key)
{
    if (!key.isEmpty())
        closed_.insert(key);
}

void PollVoteBook::trimProcessed(const std::vector<QString>& passIds)
{
    if (processed_.size() <= std::max<qsizetype>(2000, 2 * qsizetype(passIds.size())))
        return;
    QSet<QString> kept;
    kept.reserve(qsizetype(passIds.size()));
    for (const QString& id : passIds) {
        if (processed_.contains(id))
            kept.insert(id);
    }
    processed_ = std::move(kept);
}

void PollVoteBook::clear()
{
    votes_.clear();
    names_.clear();
    times_.clear();
    closed_.clear();
    processed_.clear();
}

QString callOutcomeText(CallHistoryOutcome outcome)
{
    switch (outcome) {
    case CallHistoryOutcome::unknown: return u"Chưa rõ kết quả"_s;
    case CallHistoryOutcome::ended: return u"Đã kết thúc"_s;
    case CallHistoryOutcome::missed: return u"Cuộc gọi nhỡ"_s;
    case CallHistoryOutcome::rejected: return u"Đã từ chối"_s;
    case CallHistoryOutcome::canceled: return u"Đã hủy"_s;
    case CallHistoryOutcome::interrupted: return u"Bị gián đoạn"_s;
    case CallHistoryOutcome::unanswered: return u"Không được trả lời"_s;
    }
    return u"Chưa rõ kết quả"_s;
}

bool isVoipSignalingEventType(const QString& type)
{
    static const QSet<QString> kTypes{u"m.call.invite"_s, u"m.call.answer"_s, u"m.call.candidates"_s,
        u"m.call.hangup"_s, u"m.call.reject"_s, u"m.call.negotiate"_s, u"m.call.select_answer"_s};
    return kTypes.contains(type);
}

std::vector<TimelineMessage> projectLoadedCallMessages(const CallHistoryProjection& projection, const QString& roomId,
    const std::vector<matrix::Event>& events, const QString& ownUserId, const std::optional<QString>& peerUserId)
{
    std::vector<CallHistoryEvent> calls;
    for (const matrix::Event& event : events) {
        if (!isVoipSignalingEventType(event.type()))
            continue;
        calls.push_back(projection.fromMatrix(event.content(), event.id(), event.isRedacted(), roomId, event.sender(),
            QDateTime::fromMSecsSinceEpoch(event.originServerTs()), event.type()));
    }
    std::vector<TimelineMessage> entries;
    if (calls.empty())
        return entries;
    for (const ProjectedCallHistory& call : projection.projectCallHistory(calls, ownUserId, peerUserId)) {
        TimelineMessage entry;
        entry.callHistory = call;
        entry.id = call.eventId;
        entry.eventId = call.eventId;
        entry.senderId = call.callerUserId.value_or(QString());
        entry.body = callOutcomeText(call.outcome);
        entry.type = MessageType::call;
        entry.timestamp = call.startedAt;
        entry.isMe = call.direction == CallHistoryDirection::outgoing;
        entry.status = MessageStatus::synced;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace zv
