#pragma once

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
