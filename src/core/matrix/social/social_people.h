#pragma once

#include "core/matrix/accounts/matrix_profile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// How the social network names people from what the client already holds, which people the mention, tag and
// invite pickers offer, and whom a text mentions. The lookups of names and avatars are handed in, so these rules
// read no room themselves.
namespace zv::socialpeople {

// What the pickers read besides a candidate's own name and avatar.
struct PeopleLookups
{
    // The name the service knows for the user (its profile cache, the signed-in profile, rooms); none when none.
    std::function<std::optional<QString>(const QString&)> cachedDisplayName;
    std::function<std::optional<QString>(const QString&)> cachedAvatarUrl;
    // An mxc URI as its download address; none when it cannot be converted.
    std::function<std::optional<QString>(const QString&)> mxcToHttp;
};

// Chatbots stay out of people lists: an id containing "chatbot" or starting with "@bot", or a name containing
// "ai chatbot" (letter case ignored).
bool isSystemOrBotUser(const QString& userId, const std::optional<QString>& displayName);
// Present, not blank, not "Tôi" and not a raw id or placeholder.
bool isUsableName(const std::optional<QString>& name);
// The id's localpart when it can be shown, else "Thành viên".
QString fallbackName(const QString& userId);
// A shape of a Matrix user id that people lists keep: "@" ... ":".
bool looksLikeUserId(const QString& id);

// The name and avatar a picker shows: the raw name when usable, else the cached name when usable, else
// the fallback name; the raw avatar as a download address (or as it is when it converts to none), else the
// cached avatar.
MatrixProfile pickerProfile(const QString& userId, const std::optional<QString>& rawName,
    const std::optional<QString>& rawAvatar, const PeopleLookups& lookups);

// The known colleagues: candidates from several sources, each person once at the lowest tier met (0 the
// prioritised room, 1 direct peers, friends and followed users, 2 members of joined rooms), chatbots left out
// unless a query is typed, the viewer never listed.
class ColleagueCollector
{
public:
    ColleagueCollector(QString viewerId, const QString& query, PeopleLookups lookups);

    void addCandidate(const QString& userId, const std::optional<QString>& rawName,
        const std::optional<QString>& rawAvatar, int tier);
    // Those whose lower-cased name or id holds the query, by tier and then by lower-cased name (the id when
    // there is none).
    std::vector<MatrixProfile> result() const;

private:
    QString viewerId_;
    QString search_;
    PeopleLookups lookups_;
    // Each person once, in the order first met, with the lowest tier met; found by id through positions_.
    std::vector<MatrixProfile> people_;
    std::vector<int> tiers_;
    QHash<QString, std::size_t> positions_;
};

// The joined members of a group room: no chatbot filter, the viewer last (or left out), the query as for
// colleagues.
class GroupMemberCollector
{
public:
    GroupMemberCollector(QString viewerId, bool includeSelf, const QString& query, PeopleLookups lookups);

    // The profile chosen for the member; none when the id is dropped.
    std::optional<MatrixProfile> addMember(const QString& userId, const std::optional<QString>& rawName,
        const std::optional<QString>& rawAvatar);
    bool contains(const QString& userId) const;
    std::vector<MatrixProfile> result() const;

private:
    QString viewerId_;
    bool includeSelf_;
    QString search_;
    PeopleLookups lookups_;
    std::vector<MatrixProfile> members_;
};

// The people a text mentions, in this order and each once: the picked ids that look like user ids, the full ids
// written in the text, then `colleagues` (longest names first) whose "@" + lower-cased name, or "@" + localpart
// when that is longer than 3 characters, first occurs in the lower-cased text at its end or before a blank or
// a punctuation mark. The viewer is never listed.
QStringList resolveMentionedUserIds(const QString& text, const QStringList& pickedIds,
    const std::vector<MatrixProfile>& colleagues, const QString& viewerId);

// The colleagues as resolveMentionedUserIds reads them, made once for many texts: longest names first, each
// with its trimmed id, lower-cased name and lower-cased localpart (empty when 3 characters or fewer).
class MentionCandidates
{
public:
    explicit MentionCandidates(const std::vector<MatrixProfile>& colleagues);

    struct Candidate
    {
        QString userId;
        QString lowerName;
        QString lowerLocalpart;
    };
    const std::vector<Candidate>& candidates() const { return candidates_; }

private:
    std::vector<Candidate> candidates_;
};

// As above, over prepared colleagues.
QStringList resolveMentionedUserIds(const QString& text, const QStringList& pickedIds,
    const MentionCandidates& colleagues, const QString& viewerId);

} // namespace zv::socialpeople
