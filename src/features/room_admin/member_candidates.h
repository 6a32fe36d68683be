#pragma once

#include "core/matrix/room_administration.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zv {

// A person the add-member dialog offers.
struct MemberCandidate
{
    QString userId;
    QString displayName;
    std::optional<QString> avatarUrl;
    bool alreadyInRoom = false;
    // displayName folded (lower case, no accents): what the local filter and the sort compare.
    QString foldedName;
    QString lowerUserId;

    static MemberCandidate of(QString userId, QString displayName, std::optional<QString> avatarUrl, bool inRoom);
};

// The people of the user's rooms as candidates: names a sanitiser rejects become the id's local part (every "@"
// removed), people not yet in the room first, then by name compared lower-cased.
std::vector<MemberCandidate> knownCandidates(const std::vector<InviteCandidate>& people, const QStringList& inRoom);

// The known candidates whose name matches the query (accents folded) or whose id holds it, in their order.
// `query` is the trimmed, lower-cased field text.
std::vector<MemberCandidate> localMatches(const std::vector<MemberCandidate>& known, const QString& query);

// The directory's hits as candidates, in the server's order, leaving out the local matches and the viewer.
std::vector<MemberCandidate> directoryCandidates(const std::vector<InviteCandidate>& hits,
    const std::vector<MemberCandidate>& local, const QString& ownUserId, const QStringList& inRoom);

// The user id typed into the field: a leading "@" kept (else added), and ":" + the domain appended when the text
// has no server part. None for an empty text.
std::optional<QString> typedUserId(const QString& text, const QString& defaultDomain);

// The name an id stands for without a profile: the part before the first ":" without its first character.
QString nameFromUserId(const QString& userId);

} // namespace zv
