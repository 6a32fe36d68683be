#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zv {

// One choice of a poll: the users who chose it and, parallel to them, their names (possibly shorter).
struct PollOption
{
    QString id;
    QString text;
    QStringList voterIds;
    QStringList voterNames;

    // {"id","text","voterIds","voterNames"}, in that order.
    nlohmann::ordered_json toJson() const;
    // "id" and "text" as text, null or absent (empty); "voterIds" and "voterNames" as arrays, null or absent
    // (empty), each element as its text (a number as its decimal text). Throws std::invalid_argument on a value
    // of another kind.
    static PollOption fromJson(const nlohmann::json& json);

    // How many members chose it.
    int votes() const { return int(voterIds.size()); }
    bool hasVoted(const QString& userId) const { return voterIds.contains(userId); }
    // The name of the voter at `index` of `voterIds`; the id itself when the names run short or the name is empty.
    QString voterNameAt(qsizetype index) const;

    PollOption copyWith(QStringList newVoterIds, QStringList newVoterNames) const
    {
        PollOption copy = *this;
        copy.voterIds = std::move(newVoterIds);
        copy.voterNames = std::move(newVoterNames);
        return copy;
    }

    bool operator==(const PollOption&) const = default;
};

// A poll carried in the text of a room message. The message's event id and the creator are put in by the
// reader of the message; votes and the closing are folded in by the room service.
struct MatrixPoll
{
    QString id;
    QString eventId;
    QString question;
    std::vector<PollOption> options;
    int maxSelections = 1;
    bool isAnonymous = false;
    std::optional<QDateTime> endsAt;
    QString creatorId;
    QString creatorName;
    bool isClosed = false;
    QDateTime createdAt;

    // The marker a poll message body starts with, and the same without its trailing space.
    static constexpr const char* kBodyPrefix = "📊 [POLL_DATA]: ";
    static constexpr const char* kBodyMarker = "📊 [POLL_DATA]:";

    // The fields in declaration order; times as local ISO 8601 texts ("endsAt" null without a deadline).
    nlohmann::ordered_json toJson() const;
    // Texts as text, null or absent (empty); "options" an array of objects, null or absent; "maxSelections" an
    // integer (absent: 1); the flags booleans (absent: false); "endsAt" text (absent or unreadable: no
    // deadline); "createdAt" text (absent or unreadable: now). Throws std::invalid_argument on a value of
    // another kind.
    static MatrixPoll fromJson(const nlohmann::json& json);
    // "📊 [POLL_DATA]: " followed by the compact {"type":"poll","poll":toJson()}, on one line.
    QString encodeToMessageBody() const;
    // The poll of a message body: a body starting with the marker (the JSON is the trimmed rest), or one
    // holding a poll envelope (the JSON runs from its first "{" to its last "}"). The poll is the "poll"
    // member, or the whole object when that is absent or null. The message decides the event id, the creator
    // and the creation time. None for any other body or any failure; never throws.
    static std::optional<MatrixPoll> parseFromMessageBody(const QString& body, const QString& eventId,
        const QString& senderId, const QString& senderName, const QDateTime& time);

    // Whether a body is worth handing to parseFromMessageBody: it starts with the marker or holds a poll
    // envelope ({"type":"poll" or {"poll":{). Cheap: no JSON is parsed.
    static bool mayCarryPayload(const QString& body);

    // A deadline is set and `now` is strictly after it; the closed flag is not looked at.
    bool isExpired(const QDateTime& now = QDateTime::currentDateTime()) const;
    // Every choice counted: a member who chose three options counts three times.
    int totalVotes() const;
    // Distinct members over all options.
    int totalVoters() const;
    // The ids of the options the user chose, in option order.
    QStringList getUserSelectedOptionIds(const QString& userId) const;
    bool hasUserVoted(const QString& userId) const;

    // The same poll with another closed flag and, when given, other options.
    MatrixPoll copyWith(bool closed, std::optional<std::vector<PollOption>> newOptions = std::nullopt) const
    {
        MatrixPoll copy = *this;
        copy.isClosed = closed;
        if (newOptions)
            copy.options = std::move(*newOptions);
        return copy;
    }

    bool operator==(const MatrixPoll&) const = default;
};

} // namespace zv
