#include "features/room_admin/member_candidates.h"

#include "core/utils/display_name_sanitizer.h"
#include "core/utils/vietnamese_text.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

MemberCandidate MemberCandidate::of(QString userId, QString displayName, std::optional<QString> avatarUrl, bool inRoom)
{
    MemberCandidate candidate;
    candidate.foldedName = VietnameseText::fold(displayName);
    candidate.lowerUserId = userId.toLower();
    candidate.userId = std::move(userId);
    candidate.displayName = std::move(displayName);
    candidate.avatarUrl = std::move(avatarUrl);
    candidate.alreadyInRoom = inRoom;
    return candidate;
}

std::vector<MemberCandidate> knownCandidates(const std::vector<InviteCandidate>& people, const QStringList& inRoom)
{
    const QSet<QString> participants(inRoom.begin(), inRoom.end());
    std::vector<MemberCandidate> candidates;
    candidates.reserve(people.size());
    for (const InviteCandidate& person : people) {
        QString name = person.displayName;
        if (DisplayNameSanitizer::isRawOrInvalid(name))
            name = person.userId.section(u':', 0, 0).remove(u'@');
        std::optional<QString> avatar;
        if (!person.avatarUrl.isEmpty())
            avatar = person.avatarUrl;
        candidates.push_back(MemberCandidate::of(person.userId, std::move(name), std::move(avatar),
            participants.contains(person.userId)));
    }
    std::vector<QString> keys;
    std::vector<std::size_t> order(candidates.size());
    keys.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        keys.push_back(candidates[i].displayName.toLower());
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (candidates[a].alreadyInRoom != candidates[b].alreadyInRoom)
            return !candidates[a].alreadyInRoom;
        return keys[a] < keys[b];
    });
    std::vector<MemberCandidate> sorted;
    sorted.reserve(candidates.size());
    for (const std::size_t index : order)
        sorted.push_back(std::move(candidates[index]));
    return sorted;
}

std::vector<MemberCandidate> localMatches(const std::vector<MemberCandidate>& known, const QString& query)
{
    if (query.isEmpty())
        return known;
    const QString folded = VietnameseText::fold(query);
    std::vector<MemberCandidate> matches;
    for (const MemberCandidate& candidate : known) {
        if (candidate.foldedName.contains(folded) || candidate.lowerUserId.contains(query))
            matches.push_back(candidate);
    }
    return matches;
}

std::vector<MemberCandidate> directoryCandidates(const std::vector<InviteCandidate>& hits,
    const std::vector<MemberCandidate>& local, const QString& ownUserId, const QStringList& inRoom)
{
    QSet<QString> shown;
    for (const MemberCandidate& candidate : local)
        shown.insert(candidate.userId);
    const QSet<QString> participants(inRoom.begin(), inRoom.end());
    std::vector<MemberCandidate> candidates;
    for (const InviteCandidate& hit : hits) {
        if (shown.contains(hit.userId) || hit.userId == ownUserId)
            continue;
        shown.insert(hit.userId);
        const QString name = hit.displayName.isEmpty() ? nameFromUserId(hit.userId) : hit.displayName;
        std::optional<QString> avatar;
        if (!hit.avatarUrl.isEmpty())
            avatar = hit.avatarUrl;
        candidates.push_back(MemberCandidate::of(hit.userId, name, std::move(avatar), participants.contains(hit.userId)));
    }
    return candidates;
}

std::optional<QString> typedUserId(const QString& text, const QString& defaultDomain)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString userId = trimmed.startsWith(u'@') ? trimmed : u"@"_s + trimmed;
    if (!userId.contains(u':'))
        userId += u":"_s + defaultDomain;
    return userId;
}

QString nameFromUserId(const QString& userId)
{
    return userId.section(u':', 0, 0).mid(1);
}

} // namespace zv
