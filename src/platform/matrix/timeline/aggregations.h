#pragma once

#include "platform/matrix/model/event.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace matrix {

// The reactions of one key on one event.
struct ReactionGroup {
    QString key;
    int count = 0;
    QStringList senders;  // distinct, in the order first met
    bool own = false;     // the signed-in user reacted with this key
};

// What other events say about one event: its reactions (m.annotation), its edits (m.replace) and its thread.
struct EventAggregation {
    std::vector<ReactionGroup> reactions;  // keys in the order first met
    // The newest edit by the event's own sender; nothing when there is none.
    std::optional<Event> latestEdit;
    // Thread replies seen, or the server's bundled count when that is higher.
    qint64 threadCount = 0;
    std::optional<Event> latestThreadReply;  // the newest reply seen

    QStringList ownReactionKeys() const;
    const ReactionGroup* reaction(const QString& key) const;
};

// Aggregations over a list of events, newest first (a timeline's loaded events). Redacted reactions, edits and
// replies do not count; the server bundles no annotations, so only events seen count. An edit counts only when
// it comes from the sender of the event it edits: nobody may edit someone else's message.
class Aggregations
{
public:
    static Aggregations build(const std::vector<Event>& newestFirst, const QString& ownUserId);

    // The aggregation of an event; nothing when no event relates to it.
    const EventAggregation* of(const QString& eventId) const;

private:
    QHash<QString, EventAggregation> byTarget_;
};

// True when `relation` may change `target` as its own sender's action: both come from the same sender. Edits,
// poll closes and task updates from anyone else are to be ignored.
bool isSameSender(const Event& relation, const Event& target);

} // namespace matrix
