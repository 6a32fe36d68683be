#include "platform/matrix/timeline/aggregations.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix {

QStringList EventAggregation::ownReactionKeys() const
{
    QStringList keys;
    for (const auto& group : reactions) {
        if (group.own)
            keys.append(group.key);
    }
    return keys;
}

const ReactionGroup* EventAggregation::reaction(const QString& key) const
{
    const auto found = std::find_if(reactions.begin(), reactions.end(),
        [&](const ReactionGroup& group) { return group.key == key; });
    return found == reactions.end() ? nullptr : &*found;
}

bool isSameSender(const Event& relation, const Event& target)
{
    return !relation.sender().isEmpty() && relation.sender() == target.sender();
}

Aggregations Aggregations::build(const std::vector<Event>& newestFirst, const QString& ownUserId)
{
    Aggregations result;
    QHash<QString, const Event*> byId;
    byId.reserve(static_cast<qsizetype>(newestFirst.size()));
    for (const Event& event : newestFirst)
        byId.insert(event.id(), &event);

    for (const Event& event : newestFirst) {
        if (event.isRedacted())
            continue;
        const QString relType = event.relationType();
        const QString target = event.relationTarget();
        if (relType.isEmpty() || target.isEmpty())
            continue;
        if (relType == u"m.annotation"_s && event.type() == u"m.reaction"_s) {
            const QString key = event.annotationKey();
            if (key.isEmpty())
                continue;
            auto& reactions = result.byTarget_[target].reactions;
            auto group = std::find_if(reactions.begin(), reactions.end(),
                [&](const ReactionGroup& existing) { return existing.key == key; });
            if (group == reactions.end()) {
                reactions.push_back(ReactionGroup{key, 0, {}, false});
                group = reactions.end() - 1;
            }
            if (group->senders.contains(event.sender()))
                continue;  // one reaction per user and key
            group->senders.append(event.sender());
            ++group->count;
            group->own = group->own || event.sender() == ownUserId;
        } else if (relType == u"m.replace"_s) {
            const auto original = byId.constFind(target);
            // Without the original the sender cannot be checked; such an edit is not taken.
            if (original == byId.constEnd() || !isSameSender(event, **original))
                continue;
            auto& aggregation = result.byTarget_[target];
            if (!aggregation.latestEdit || event.originServerTs() > aggregation.latestEdit->originServerTs())
                aggregation.latestEdit = event;
        } else if (relType == u"m.thread"_s) {
            auto& aggregation = result.byTarget_[target];
            ++aggregation.threadCount;
            if (!aggregation.latestThreadReply)
                aggregation.latestThreadReply = event;  // newest first: the first met is the newest
        }
    }
    for (auto it = result.byTarget_.begin(); it != result.byTarget_.end(); ++it) {
        const auto root = byId.constFind(it.key());
        if (root == byId.constEnd())
            continue;
        if (const auto summary = (*root)->threadSummary())
            it->threadCount = std::max(it->threadCount, summary->count);
    }
    // Roots whose replies were not seen still carry the server's summary.
    for (const Event& event : newestFirst) {
        const auto summary = event.threadSummary();
        if (summary && summary->count > 0 && !result.byTarget_.contains(event.id()))
            result.byTarget_[event.id()].threadCount = summary->count;
    }
    return result;
}

const EventAggregation* Aggregations::of(const QString& eventId) const
{
    const auto found = byTarget_.constFind(eventId);
    return found == byTarget_.constEnd() ? nullptr : &*found;
}

} // namespace matrix
