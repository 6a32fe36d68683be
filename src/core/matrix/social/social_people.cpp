#include "core/matrix/social/social_people.h"

#include "core/matrix/social/social_event_rules.h"
#include "core/utils/display_name_sanitizer.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv::socialpeople {

namespace {

QString sortName(const MatrixProfile& profile)
{
    return (profile.displayName ? *profile.displayName : profile.userId).toLower();
}

bool matchesSearch(const MatrixProfile& profile, const QString& search)
{
    return search.isEmpty() || profile.displayName.value_or(QString()).toLower().contains(search)
        || profile.userId.toLower().contains(search);
}

std::vector<MatrixProfile> filtered(const std::vector<MatrixProfile>& people, const QString& search)
{
    std::vector<MatrixProfile> kept;
    std::copy_if(people.begin(), people.end(), std::back_inserter(kept),
        [&search](const MatrixProfile& profile) { return matchesSearch(profile, search); });
    return kept;
}

// A lower-cased text with the places of its at signs: a name is looked for only right after one of them.
struct MentionText
{
    explicit MentionText(const QString& text) : lower(text.toLower())
    {
        for (qsizetype at = lower.indexOf(u'@'); at >= 0; at = lower.indexOf(u'@', at + 1))
            ats.push_back(at);
    }
    QString lower;
    std::vector<qsizetype> ats;
};

// Whether "@" + `name` first occurs in `text` where a word ends.
bool mentionedAsWord(const MentionText& text, const QString& lowerName)
{
    if (lowerName.isEmpty())
        return false;
    const QStringView lowerText(text.lower);
    // The first occurrence of "@" + name is at the first at sign that the name follows.
    const auto first = std::find_if(text.ats.begin(), text.ats.end(),
        [&](qsizetype at) { return lowerText.sliced(at + 1).startsWith(lowerName); });
    if (first == text.ats.end())
        return false;
    const qsizetype end = *first + 1 + lowerName.size();
    if (end == lowerText.size())
        return true;
    static const QString kBoundaries = u",.;:!?)]\n\r"_s;
    const QChar next = lowerText.at(end);
    return next.isSpace() || kBoundaries.contains(next);
}

} // namespace

bool isSystemOrBotUser(const QString& userId, const std::optional<QString>& displayName)
{
    // Only ASCII letters lower-case to these, so a text without them, ignoring case, holds none lower-cased
    // either: most people are told apart without a lower-cased copy of their id and name.
    const auto lowerContains = [](const QString& text, QStringView part) {
        return text.contains(part, Qt::CaseInsensitive) && text.toLower().contains(part);
    };
    return lowerContains(userId, u"chatbot") || (userId.startsWith(u"@bot", Qt::CaseInsensitive) && userId.toLower().startsWith(u"@bot"))
        || (displayName && lowerContains(*displayName, u"ai chatbot"));
}

bool isUsableName(const std::optional<QString>& name)
{
    if (!name)
        return false;
    const QString trimmed = name->trimmed();
    return !trimmed.isEmpty() && trimmed != u"Tôi" && !DisplayNameSanitizer::isRawOrInvalid(trimmed);
}

QString fallbackName(const QString& userId)
{
    return DisplayNameSanitizer::cleanMatrixId(userId, u"Thành viên"_s);
}

bool looksLikeUserId(const QString& id)
{
    return id.startsWith(u'@') && id.contains(u':');
}

MatrixProfile pickerProfile(const QString& userId, const std::optional<QString>& rawName,
    const std::optional<QString>& rawAvatar, const PeopleLookups& lookups)
{
    MatrixProfile profile;
    profile.userId = userId;
    if (isUsableName(rawName)) {
        profile.displayName = rawName->trimmed();
    } else {
        const std::optional<QString> cached = lookups.cachedDisplayName ? lookups.cachedDisplayName(userId) : std::nullopt;
        if (isUsableName(cached))
            profile.displayName = cached->trimmed();
        else
            profile.displayName = fallbackName(userId);
    }
    if (rawAvatar && !rawAvatar->trimmed().isEmpty()) {
        const std::optional<QString> http = lookups.mxcToHttp ? lookups.mxcToHttp(*rawAvatar) : std::nullopt;
        profile.avatarUrl = http ? http : rawAvatar;
    } else if (lookups.cachedAvatarUrl) {
        profile.avatarUrl = lookups.cachedAvatarUrl(userId);
    }
    profile.availability = PeerAvailabilityStatus::active;
    return profile;
}

ColleagueCollector::ColleagueCollector(QString viewerId, const QString& query, PeopleLookups lookups)
    : viewerId_(std::move(viewerId))
    , search_(query.trimmed().toLower())
    , lookups_(std::move(lookups))
{
}

void ColleagueCollector::addCandidate(const QString& rawId, const std::optional<QString>& rawName,
    const std::optional<QString>& rawAvatar, int tier)
{
    const QString id = rawId.trimmed();
    if (id.isEmpty() || id == viewerId_ || !looksLikeUserId(id))
        return;
    if (search_.isEmpty() && isSystemOrBotUser(id, rawName))
        return;
    const auto known = positions_.constFind(id);
    if (known == positions_.cend()) {
        positions_.insert(id, people_.size());
        people_.push_back(pickerProfile(id, rawName, rawAvatar, lookups_));
        tiers_.push_back(tier);
        return;
    }
    tiers_[*known] = std::min(tiers_[*known], tier);
    // A later candidate replaces the earlier one only when that one lacks an avatar the later one has, or
    // bears a raw name: otherwise there is nothing to look up for it.
    MatrixProfile& earlier = people_[*known];
    const bool rawEarlierName = DisplayNameSanitizer::isRawOrInvalid(earlier.displayName);
    if (earlier.avatarUrl && !rawEarlierName)
        return;
    MatrixProfile candidate = pickerProfile(id, rawName, rawAvatar, lookups_);
    const bool gainsAvatar = !earlier.avatarUrl && candidate.avatarUrl;
    if (gainsAvatar || rawEarlierName)
        earlier = std::move(candidate);
}

std::vector<MatrixProfile> ColleagueCollector::result() const
{
    // Each sort key once: lower-casing in the comparison would do it a dozen times per person.
    struct Keyed
    {
        int tier;
        QString name;
        std::size_t position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(people_.size());
    for (std::size_t i = 0; i < people_.size(); ++i) {
        if (matchesSearch(people_[i], search_))
            keyed.push_back({tiers_[i], sortName(people_[i]), i});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        return a.name < b.name;
    });
    std::vector<MatrixProfile> kept;
    kept.reserve(keyed.size());
    for (const Keyed& entry : keyed)
        kept.push_back(people_[entry.position]);
    return kept;
}

GroupMemberCollector::GroupMemberCollector(QString viewerId, bool includeSelf, const QString& query,
    PeopleLookups lookups)
    : viewerId_(std::move(viewerId))
    , includeSelf_(includeSelf)
    , search_(query.trimmed().toLower())
    , lookups_(std::move(lookups))
{
}

std::optional<MatrixProfile> GroupMemberCollector::addMember(const QString& rawId,
    const std::optional<QString>& rawName, const std::optional<QString>& rawAvatar)
{
    const QString id = rawId.trimmed();
    if (id.isEmpty() || !looksLikeUserId(id) || (!includeSelf_ && id == viewerId_))
        return std::nullopt;
    MatrixProfile member = pickerProfile(id, rawName, rawAvatar, lookups_);
    const auto earlier = std::find_if(members_.begin(), members_.end(),
        [&id](const MatrixProfile& profile) { return profile.userId == id; });
    if (earlier == members_.end())
        members_.push_back(member);
    else
        *earlier = member;
    return member;
}

bool GroupMemberCollector::contains(const QString& userId) const
{
    return std::any_of(members_.begin(), members_.end(),
        [&userId](const MatrixProfile& profile) { return profile.userId == userId; });
}

std::vector<MatrixProfile> GroupMemberCollector::result() const
{
    std::vector<MatrixProfile> kept = filtered(members_, search_);
    std::stable_sort(kept.begin(), kept.end(), [this](const MatrixProfile& a, const MatrixProfile& b) {
        const bool aIsViewer = a.userId == viewerId_;
        const bool bIsViewer = b.userId == viewerId_;
        if (aIsViewer != bIsViewer)
            return bIsViewer;
        return sortName(a) < sortName(b);
    });
    return kept;
}

MentionCandidates::MentionCandidates(const std::vector<MatrixProfile>& colleagues)
{
    // Longest names first, so that a longer name is read where a shorter one it starts with would match.
    std::vector<const MatrixProfile*> byLength;
    byLength.reserve(colleagues.size());
    for (const MatrixProfile& person : colleagues)
        byLength.push_back(&person);
    const auto nameSize = [](const MatrixProfile* person) { return person->displayName ? person->displayName->size() : 0; };
    std::stable_sort(byLength.begin(), byLength.end(),
        [&nameSize](const MatrixProfile* a, const MatrixProfile* b) { return nameSize(a) > nameSize(b); });
    candidates_.reserve(byLength.size());
    for (const MatrixProfile* person : byLength) {
        Candidate candidate;
        candidate.userId = person->userId.trimmed();
        if (candidate.userId.isEmpty())
            continue;
        candidate.lowerName = person->displayName.value_or(QString()).toLower();
        if (QString localpart = extractLocalpart(candidate.userId).toLower(); localpart.size() > 3)
            candidate.lowerLocalpart = std::move(localpart);
        candidates_.push_back(std::move(candidate));
    }
}

QStringList resolveMentionedUserIds(const QString& text, const QStringList& pickedIds,
    const std::vector<MatrixProfile>& colleagues, const QString& viewerId)
{
    // The colleagues are read only when the text can mention one.
    if (text.trimmed().isEmpty() || !text.contains(u'@'))
        return resolveMentionedUserIds(text, pickedIds, MentionCandidates({}), viewerId);
    return resolveMentionedUserIds(text, pickedIds, MentionCandidates(colleagues), viewerId);
}

QStringList resolveMentionedUserIds(const QString& text, const QStringList& pickedIds,
    const MentionCandidates& colleagues, const QString& viewerId)
{
    QStringList result;
    QSet<QString> seen;
    const auto add = [&](const QString& id) {
        if (id.isEmpty() || id == viewerId || seen.contains(id))
            return;
        seen.insert(id);
        result.append(id);
    };
    for (const QString& picked : pickedIds) {
        const QString id = picked.trimmed();
        if (looksLikeUserId(id))
            add(id);
    }
    if (text.trimmed().isEmpty() || !text.contains(u'@'))
        return result;

    static const QRegularExpression kWrittenId(u"@[a-zA-Z0-9._=\\-/]+:[a-zA-Z0-9.\\-]+"_s);
    for (auto match = kWrittenId.globalMatch(text); match.hasNext();)
        add(match.next().captured(0));

    // Longest names first, each person read where it stands.
    const MentionText lowerText(text);
    for (const MentionCandidates::Candidate& person : colleagues.candidates()) {
        if (person.userId == viewerId || seen.contains(person.userId))
            continue;
        if (mentionedAsWord(lowerText, person.lowerName) || mentionedAsWord(lowerText, person.lowerLocalpart))
            add(person.userId);
    }
    return result;
}

} // namespace zv::socialpeople
