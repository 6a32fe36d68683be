#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace matrix {
class Event;
}

namespace zv {

class CallHistoryProjection;

// The reactions of the last room passed: per target event, the count of each key, the own keys and the names
// of the reactors ("Bạn" for the signed-in user), keys in the order the walk first meets them. Rebuilt from scratch
// on every pass.
struct ReactionTables
{
    QHash<QString, ReactionMap<int>> counts;
    QHash<QString, QStringList> ownKeys;
    QHash<QString, ReactionMap<QStringList>> users;

    // `nameOf` gives the reactor's display name for a sender other than the viewer (asked once per sender).
    void rebuild(const std::vector<matrix::Event>& events, const QString& viewerId,
        const std::function<QString(const QString& senderId)>& nameOf);
};

// The poll votes and closes of the account's rooms, kept until the account reset. A poll is found by its id
// or by the event id of its poll message; each vote is recorded under both. The latest vote of a voter wins
// (on equal times the one recorded last); an empty selection withdraws the vote.
class PollVoteBook
{
public:
    // Whether the sender may close the poll (its creator, or a member at the room's redact level).
    using CloseTest = std::function<bool(const QString& pollId, const QString& pollEventId, const QString& senderId)>;
    // The voter's member name in the room (the payload's name is never used).
    using NameOf = std::function<QString(const QString& senderId)>;

    void recordPollVote(const QString& pollId, const QString& pollEventId, const QString& voterId,
        const QString& voterName, const QStringList& selectedOptions, const QDateTime& time);
    // A vote or close payload carried in a message text; a malformed payload changes nothing.
    void processIncomingVoteEvent(const QString& text, const QString& eventId, const QString& senderId,
        const QDateTime& originServerTime, const NameOf& nameOf, const CloseTest& mayClose);

    // Option id -> voter ids recorded under the key; none when nothing is recorded.
    std::optional<QHash<QString, QStringList>> votes(const QString& key) const;
    std::optional<QHash<QString, QString>> voterNames(const QString& key) const;
    bool isClosed(const QString& pollId, const QString& eventId) const;
    void markClosed(const QString& key);
    void unmarkClosed(const QString& key) { closed_.remove(key); }

    // What is recorded of one voter in a poll, under its id and its event id, so that a vote of the user that
    // did not go out can be taken back.
    struct VoterRecord
    {
        struct Entry
        {
            QString key;
            std::optional<QDateTime> time;
            std::optional<QString> name;
            // Each option the voter was in, with the voter's place in its list.
            QList<QPair<QString, qsizetype>> options;
        };
        QString voterId;
        QList<Entry> entries;
    };
    VoterRecord voterRecord(const QString& pollId, const QString& pollEventId, const QString& voterId) const;
    // Puts the voter back as the record had them, under each key whose latest vote of the voter is still the
    // one recorded at `replacedAt` (a later vote, from another device say, is kept).
    void restoreVoter(const VoterRecord& record, const QDateTime& replacedAt);

    // Event ids already handled by the vote scan. After a pass over `passIds`, past 2000 ids and past twice the
    // pass, only the pass's ids stay: the room's next pass walks them again and skips them.
    bool isProcessed(const QString& eventId) const { return processed_.contains(eventId); }
    void markProcessed(const QString& eventId) { processed_.insert(eventId); }
    void trimProcessed(const std::vector<QString>& passIds);

    void clear();

private:
    QHash<QString, QHash<QString, QStringList>> votes_;
    QHash<QString, QHash<QString, QString>> names_;
    QHash<QString, QHash<QString, QDateTime>> times_;
    QSet<QString> closed_;
    QSet<QString> processed_;
};

// The text of a call entry for each outcome.
QString callOutcomeText(CallHistoryOutcome outcome);

// One call entry per call among the events (call signalling types only), through the call projection.
std::vector<TimelineMessage> projectLoadedCallMessages(const CallHistoryProjection& projection, const QString& roomId,
    const std::vector<matrix::Event>& events, const QString& ownUserId, const std::optional<QString>& peerUserId);

bool isVoipSignalingEventType(const QString& type);

} // namespace zv
