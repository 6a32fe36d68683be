#include "features/social/stories/story_rules.h"

#include "core/matrix/social/stored_posts.h"
#include "features/social/stories/story_services.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

StoryRules::Palette palette(QRgb a, QRgb b, QRgb c)
{
    return {QColor::fromRgba(a), QColor::fromRgba(b), QColor::fromRgba(c)};
}

} // namespace

const std::array<StoryRules::Palette, StoryRules::kPaletteCount>& StoryRules::storyGradients()
{
    static const std::array<Palette, kPaletteCount> palettes{
        palette(0xFF1E3A8A, 0xFF3B82F6, 0xFF8B5CF6), palette(0xFF7C2D12, 0xFFEA580C, 0xFFF43F5E),
        palette(0xFF064E3B, 0xFF059669, 0xFF0EA5E9), palette(0xFF311042, 0xFF7E22CE, 0xFFEC4899),
        palette(0xFF0F172A, 0xFF1E293B, 0xFF3B82F6), palette(0xFF881337, 0xFFE11D48, 0xFFF59E0B)};
    return palettes;
}

const StoryRules::Palette& StoryRules::aiPalette()
{
    static const Palette ai = palette(0xFF4C1D95, 0xFF7C3AED, 0xFF2563EB);
    return ai;
}

const std::array<QColor, 2>& StoryRules::videoCardBackground()
{
    static const std::array<QColor, 2> colours{QColor::fromRgba(0xFF0F172A), QColor::fromRgba(0xFF1E293B)};
    return colours;
}

QColor StoryRules::pictureCardBackground()
{
    return QColor::fromRgba(0xFF334155);
}

bool StoryRules::isGradientStoryUrl(const std::optional<QString>& mediaUrl)
{
    return !mediaUrl || mediaUrl->isEmpty() || mediaUrl->startsWith(u"gradient:"_s);
}

const StoryRules::Palette& StoryRules::resolveStoryGradient(const std::optional<QString>& mediaUrl, bool isAiBot)
{
    if (isAiBot)
        return aiPalette();
    if (!mediaUrl || !mediaUrl->startsWith(u"gradient:"_s))
        return storyGradients()[0];
    bool ok = false;
    const qlonglong parsed = mediaUrl->mid(int(qstrlen("gradient:"))).toLongLong(&ok);
    const qlonglong index = ok ? (parsed < 0 ? -parsed : parsed) : 0;
    return storyGradients()[std::size_t(index % kPaletteCount)];
}

QString StoryRules::gradientReference(int index)
{
    return u"gradient:"_s + QString::number(index);
}

bool StoryRules::isAiStory(const StoryItem& story)
{
    return story.id == QLatin1String(kAiStoryId) || story.authorName.contains(u"AI"_s, Qt::CaseSensitive);
}

StoryRules::Kind StoryRules::kindOf(const StoryItem& story)
{
    if (isGradientStoryUrl(story.mediaUrl))
        return Kind::text;
    if (isVideoMediaUrl(story.mediaUrl))
        return Kind::video;
    return Kind::picture;
}

bool StoryRules::isOwnStory(const StoryItem& story, const QString& viewerId)
{
    return story.isMe || (!viewerId.isEmpty() && story.authorId == viewerId);
}

qint64 StoryRules::durationMsOf(const StoryItem& story)
{
    return kindOf(story) == Kind::video ? kVideoStoryMs : kPictureStoryMs;
}

std::vector<QList<StoryItem>> StoryRules::groupStories(const QList<StoryItem>& stories, const QString& viewerId)
{
    std::vector<QList<StoryItem>> groups;
    QHash<QString, std::size_t> indexOfKey;
    for (const StoryItem& story : stories) {
        const QString key = story.authorId.isEmpty() ? story.authorName : story.authorId;
        const auto found = indexOfKey.constFind(key);
        if (found == indexOfKey.constEnd()) {
            indexOfKey.insert(key, groups.size());
            groups.push_back({story});
        } else {
            groups[*found].append(story);
        }
    }
    const auto own = [&viewerId](const QList<StoryItem>& group) {
        const StoryItem& first = group.first();
        return first.isMe || (!viewerId.isEmpty() && first.authorId == viewerId);
    };
    std::stable_sort(groups.begin(), groups.end(), [&own](const QList<StoryItem>& a, const QList<StoryItem>& b) {
        const bool ownA = own(a);
        const bool ownB = own(b);
        if (ownA != ownB)
            return ownA;
        return a.first().createdAt.microsecondsSinceEpoch() > b.first().createdAt.microsecondsSinceEpoch();
    });
    return groups;
}

bool StoryRules::allViewed(const QList<StoryItem>& group)
{
    return std::all_of(group.begin(), group.end(), [](const StoryItem& s) { return s.isViewed; });
}

namespace {
std::shared_ptr<StoryServices>& installed()
{
    static std::shared_ptr<StoryServices> services;
    return services;
}
} // namespace

std::shared_ptr<StoryServices> installedStoryServices()
{
    return installed();
}

void installStoryServices(std::shared_ptr<StoryServices> services)
{
    installed() = std::move(services);
}

const std::array<QString, 6>& StoryRules::reactions()
{
    static const std::array<QString, 6> emoji{u"❤️"_s, u"👍"_s, u"🔥"_s, u"😆"_s, u"😮"_s, u"👏"_s};
    return emoji;
}

} // namespace zv
