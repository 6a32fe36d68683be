#include "features/social/widgets/post_card_painter.h"

#include "core/matrix/social/stored_posts.h"
#include "core/theme/app_colors.h"
#include "core/time/relative_time.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/widgets/feed_pictures.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetrics>

#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kCardOuterMargin = 12;
constexpr int kCardGap = 8;
constexpr int kCardPadding = 16;
constexpr int kCardHeaderGap = 10;
constexpr int kCardBlockGap = 10;
constexpr int kCardCountsHeight = 28;
constexpr int kCardBottomPadding = 10;
constexpr int kCardRadius = 12;

QString visibilityGlyph(PostVisibility visibility)
{
    switch (visibility) {
    case PostVisibility::PUBLIC:
        return u"public"_s;
    case PostVisibility::FOLLOWERS:
        return u"group"_s;
    case PostVisibility::CLOSE_FRIENDS:
        return u"people"_s;
    case PostVisibility::PRIVATE:
    case PostVisibility::ONLY_ME:
        return u"lock"_s;
    }
    return u"public"_s;
}

// The text as laid out: line breaks become line separators, trailing blanks go.
QString layoutTextOf(const QString& content)
{
    QString text = content;
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// Whether the text has anything but blanks (what `trimmed().isEmpty()` tells, without a copy).
bool hasText(const QString& content)
{
    return std::any_of(content.cbegin(), content.cend(), [](QChar c) { return !c.isSpace(); });
}

bool firstMediaIsVideo(const PostDto& post)
{
    if (post.mediaUrls.isEmpty())
        return false;
    const std::optional<QString> type =
        post.mediaTypes.isEmpty() ? std::nullopt : std::optional<QString>(post.mediaTypes.first());
    return isVideoMediaUrl(post.mediaUrls.first(), type);
}

} // namespace

PlainPostCardPainter::PlainPostCardPainter(ListAvatarPainter* avatars, FeedPictures* pictures)
    : avatars_(avatars)
    , pictures_(pictures)
    , layouts_(kLayoutCacheSize)
{
    invalidate();
}

PlainPostCardPainter::~PlainPostCardPainter() = default;

void PlainPostCardPainter::invalidate()
{
    nameFont_ = WidgetTheme::font(QFont::DemiBold, 15);
    metaFont_ = WidgetTheme::font(QFont::Normal, 12);
    bodyFont_ = WidgetTheme::font(QFont::Normal, 14.5);
    countsFont_ = WidgetTheme::font(QFont::Normal, 13);
    moreFont_ = WidgetTheme::font(QFont::Bold, 28);
    geometries_.clear();
    layouts_.clear();
    glyphs_.clear();
    measured_.clear();
    ++fontGeneration_;
    layoutsBuilt_ = 0;
}

QString PlainPostCardPainter::authorName(const PostAuthorDto& author)
{
    if (author.displayName && !DisplayNameSanitizer::isRawOrInvalid(author.displayName))
        return author.displayName->trimmed();
    const QString id = author.matrixId.isEmpty() ? author.id : author.matrixId;
    return DisplayNameSanitizer::cleanMatrixId(id, u"Thành viên"_s);
}

QString PlainPostCardPainter::countsText(const PostDto& post)
{
    QStringList parts;
    if (post.likesCount > 0) {
        const std::optional<ReactionType> reaction = reactiontype::tryResolve(post.userReaction);
        const QString emoji = reaction && post.isLiked ? reactiontype::emoji(*reaction) : u"👍"_s;
        parts << emoji + u' ' + QString::number(post.likesCount);
    }
    if (post.commentsCount > 0)
        parts << QString::number(post.commentsCount) + u" bình luận"_s;
    if (post.sharesCount > 0)
        parts << QString::number(post.sharesCount) + u" lượt chia sẻ"_s;
    return parts.join(u"  ·  "_s);
}

QString PlainPostCardPainter::morePicturesText(const PostDto& post)
{
    return post.mediaUrls.size() > 1 ? u"+"_s + QString::number(post.mediaUrls.size() - 1) : QString();
}

QRect PlainPostCardPainter::cardRect(const QRect& row)
{
    const int width = std::max(0, std::min(kMaxWidth, row.width() - 2 * kCardOuterMargin));
    const int left = row.left() + (row.width() - width) / 2;
    return QRect(left, row.top(), width, std::max(0, row.height() - kCardGap));
}

int PlainPostCardPainter::layoutText(QTextLayout& layout, const QFont& font, int width, bool* elided)
{
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    *elided = false;
    int end = 0;
    while (lines < kMaxTextLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        end = line.textStart() + line.textLength();
        ++lines;
    }
    // More text than shown: the last shown line is drawn cut.
    *elided = end < layout.text().size();
    layout.endLayout();
    return int(std::ceil(y));
}

int PlainPostCardPainter::textWidthFor(int rowWidth)
{
    const int cardWidth = std::max(0, std::min(kMaxWidth, rowWidth - 2 * kCardOuterMargin));
    return std::max(1, cardWidth - 2 * kCardPadding);
}

std::optional<int> PlainPostCardPainter::measuredHeight(const PostDto& post, int textWidth) const
{
    const auto found = measured_.constFind(post.id);
    if (found == measured_.cend() || found->width != textWidth || found->content != post.content)
        return std::nullopt;
    return found->height;
}

std::vector<PlainPostCardPainter::TextMeasure> PlainPostCardPainter::unmeasured(const QList<PostDto>& posts,
                                                                               int rowWidth) const
{
    const int textWidth = textWidthFor(rowWidth);
    std::vector<TextMeasure> jobs;
    for (const PostDto& post : posts) {
        if (measuredHeight(post, textWidth) || !hasText(post.content))
            continue;
        jobs.push_back({post.id, post.content, textWidth, 0});
    }
    return jobs;
}

std::vector<PlainPostCardPainter::TextMeasure> PlainPostCardPainter::measure(std::vector<TextMeasure> jobs,
                                                                            QFont font)
{
    for (TextMeasure& job : jobs) {
        QTextLayout layout(layoutTextOf(job.content));
        bool elided = false;
        job.height = layoutText(layout, font, job.width, &elided);
    }
    return jobs;
}

void PlainPostCardPainter::takeMeasured(const std::vector<TextMeasure>& measured, quint64 fontGeneration)
{
    if (fontGeneration != fontGeneration_)
        return;
    for (const TextMeasure& job : measured)
        measured_.insert(job.postId, job);
}

const PlainPostCardPainter::Geometry& PlainPostCardPainter::geometry(const PostDto& post, quint64 revision,
                                                                      int rowWidth)
{
    auto found = geometries_.find(post.id);
    if (found != geometries_.end() && found->revision == revision && found->width == rowWidth)
        return *found;
    Geometry geometry;
    geometry.revision = revision;
    geometry.width = rowWidth;
    const int inner = textWidthFor(rowWidth);
    if (hasText(post.content)) {
        if (const std::optional<int> height = measuredHeight(post, inner)) {
            geometry.textHeight = *height;
        } else {
            TextLayout* text = textLayout(post, revision, inner);
            geometry.textHeight = text ? text->height : 0;
        }
    }
    if (!post.mediaUrls.isEmpty())
        geometry.pictureHeight = std::min(kPictureMaxHeight, int(std::lround(inner * 0.56)));
    geometry.height = kCardPadding + kAvatarSize + kCardHeaderGap + (geometry.textHeight > 0 ? geometry.textHeight + kCardBlockGap : 0)
        + (geometry.pictureHeight > 0 ? geometry.pictureHeight + kCardBlockGap : 0) + kCardCountsHeight + kCardBottomPadding
        + kCardGap;
    return *geometries_.insert(post.id, geometry);
}

PlainPostCardPainter::TextLayout* PlainPostCardPainter::textLayout(const PostDto& post, quint64 revision,
                                                                   int textWidth)
{
    if (TextLayout* cached = layouts_.object(post.id)) {
        if (cached->revision == revision && cached->width == textWidth)
            return cached;
    }
    auto* entry = new TextLayout;
    entry->revision = revision;
    entry->width = textWidth;
    entry->layout = std::make_unique<QTextLayout>(layoutTextOf(post.content));
    entry->layout->setCacheEnabled(true);
    entry->height = layoutText(*entry->layout, bodyFont_, textWidth, &entry->elided);
    ++layoutsBuilt_;
    measured_.insert(post.id, {post.id, post.content, textWidth, entry->height});
    layouts_.insert(post.id, entry);
    return layouts_.object(post.id);
}

int PlainPostCardPainter::heightFor(const PostDto& post, quint64 revision, int width)
{
    return geometry(post, revision, width).height;
}

QRect PlainPostCardPainter::pictureRect(const QRect& row, const PostDto& post, quint64 revision)
{
    const Geometry& geometry = this->geometry(post, revision, row.width());
    if (geometry.pictureHeight <= 0)
        return {};
    const QRect card = cardRect(row);
    const int top = card.top() + kCardPadding + kAvatarSize + kCardHeaderGap
        + (geometry.textHeight > 0 ? geometry.textHeight + kCardBlockGap : 0);
    return QRect(card.left() + kCardPadding, top, card.width() - 2 * kCardPadding, geometry.pictureHeight);
}

QPixmap PlainPostCardPainter::glyph(const QString& ligature, const QColor& color, int size, qreal devicePixelRatio)
{
    const QString key = ligature + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(size) + u'|'
        + QString::number(devicePixelRatio);
    auto found = glyphs_.constFind(key);
    if (found != glyphs_.constEnd())
        return *found;
    QPixmap pixmap = glyphIcon(ligature, color, size).pixmap(QSize(size, size), devicePixelRatio);
    glyphs_.insert(key, pixmap);
    return pixmap;
}

void PlainPostCardPainter::paint(QPainter& painter, const QRect& row, const PostDto& post, quint64 revision,
                                 const PostCardPaintContext& context)
{
    const Geometry& geometry = this->geometry(post, revision, row.width());
    const QRect card = cardRect(QRect(row.topLeft(), QSize(row.width(), geometry.height)));
    const AppThemeData& theme = context.theme;
    const QColor text = AppColors::textPrimary(theme);
    const QColor secondary = AppColors::textSecondary(theme);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter.fillPath(shape, AppColors::surface(theme));
    painter.setPen(QPen(AppColors::border(theme), 1));
    painter.drawPath(shape);

    // Header: avatar, name (and group), time and visibility.
    const int left = card.left() + kCardPadding;
    const int inner = card.width() - 2 * kCardPadding;
    const QRectF avatar(left, card.top() + kCardPadding, kAvatarSize, kAvatarSize);
    const QString name = authorName(post.author);
    if (avatars_)
        avatars_->paint(painter, avatar, post.author.avatarUrl, name, theme, context.devicePixelRatio);
    const int textLeft = left + kAvatarSize + 10;
    const int textWidth = std::max(0, card.right() - kCardPadding - textLeft);
    QString title = name;
    if (post.groupName && !post.groupName->trimmed().isEmpty())
        title += u"  ▸  "_s + post.groupName->trimmed();
    painter.setFont(nameFont_);
    painter.setPen(text);
    // Eliding measures the whole title: done once per post, revision and width.
    Geometry& kept = geometries_[post.id];
    if (kept.titleWidth != textWidth || kept.title != title) {
        kept.title = title;
        kept.titleWidth = textWidth;
        kept.elidedTitle = QFontMetrics(nameFont_).elidedText(title, Qt::ElideRight, textWidth);
    }
    painter.drawText(QRect(textLeft, card.top() + kCardPadding, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     kept.elidedTitle);
    const QString time =
        formatRelativeTime(post.createdAt.microsecondsSinceEpoch() / 1000, context.nowMs, RelativeTimeStyle::vi)
        + (post.isEdited ? u" · đã chỉnh sửa"_s : QString());
    painter.setFont(metaFont_);
    painter.setPen(secondary);
    const QFontMetrics metaMetrics(metaFont_);
    const QRect metaRect(textLeft, card.top() + kCardPadding + 22, textWidth, 18);
    const QString shownTime = metaMetrics.elidedText(time + u"  ·"_s, Qt::ElideRight, std::max(0, textWidth - 20));
    painter.drawText(metaRect, Qt::AlignLeft | Qt::AlignVCenter, shownTime);
    const int glyphLeft = textLeft + metaMetrics.horizontalAdvance(shownTime) + 4;
    painter.drawPixmap(QPoint(glyphLeft, metaRect.top() + 2),
                       glyph(visibilityGlyph(post.visibility), secondary, 14, context.devicePixelRatio));

    int y = card.top() + kCardPadding + kAvatarSize + kCardHeaderGap;
    if (geometry.textHeight > 0) {
        if (TextLayout* layout = textLayout(post, revision, inner)) {
            painter.setPen(text);
            const int lines = layout->layout->lineCount();
            for (int i = 0; i < lines; ++i) {
                const QTextLine line = layout->layout->lineAt(i);
                const bool last = layout->elided && i + 1 == lines;
                if (last) {
                    // The last line shown when the text goes on: the rest cut with an ellipsis.
                    QString rest = layout->layout->text().mid(line.textStart());
                    rest.replace(QChar::LineSeparator, u' ');
                    painter.setFont(bodyFont_);
                    const QFontMetrics bodyMetrics(bodyFont_);
                    painter.drawText(QPointF(left, y + line.position().y() + line.ascent()),
                                     bodyMetrics.elidedText(rest, Qt::ElideRight, inner));
                } else {
                    line.draw(&painter, QPointF(left, y));
                }
            }
        }
        y += geometry.textHeight + kCardBlockGap;
    }

    if (geometry.pictureHeight > 0) {
        const QRect box(left, y, inner, geometry.pictureHeight);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), 10, 10);
        painter.save();
        painter.setClipPath(clip);
        const QSize devicePixels(int(std::lround(box.width() * context.devicePixelRatio)),
                                 int(std::lround(box.height() * context.devicePixelRatio)));
        const bool video = firstMediaIsVideo(post);
        std::optional<QImage> picture;
        if (pictures_ && !video)
            picture = pictures_->picture(post.mediaUrls.first(), devicePixels);
        if (picture) {
            painter.drawImage(QRectF(box), *picture);
        } else {
            const QColor fill = video ? QColor(0x0F, 0x17, 0x2A) : AppColors::border(theme);
            painter.fillRect(box, fill);
            const bool failed = pictures_ && !video && pictures_->hasFailed(post.mediaUrls.first(), devicePixels);
            if (video || failed) {
                const QString mark = video ? u"play_circle"_s : u"broken_image"_s;
                const QColor markColor = video ? QColor(Qt::white) : secondary;
                const QPixmap pixmap = glyph(mark, markColor, 48, context.devicePixelRatio);
                painter.drawPixmap(box.center() - QPoint(24, 24), pixmap);
            }
        }
        const QString more = morePicturesText(post);
        if (!more.isEmpty()) {
            // The other pictures: a dark veil on the right part with "+N".
            const QRect veil(box.right() - box.width() / 3, box.top(), box.width() / 3 + 1, box.height());
            painter.fillRect(veil, QColor(0, 0, 0, 120));
            painter.setFont(moreFont_);
            painter.setPen(Qt::white);
            painter.drawText(veil, Qt::AlignCenter, more);
        }
        painter.restore();
        y += geometry.pictureHeight + kCardBlockGap;
    }

    const QString counts = countsText(post);
    painter.setFont(countsFont_);
    painter.setPen(secondary);
    const QRect countsRect(left, y, inner, kCardCountsHeight);
    if (!counts.isEmpty())
        painter.drawText(countsRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(countsFont_).elidedText(counts, Qt::ElideRight, inner));
    painter.setPen(QPen(AppColors::border(theme), 1));
    painter.drawLine(QPoint(left, y), QPoint(left + inner, y));
    painter.restore();
}

PostCardPainter::Hit PlainPostCardPainter::hitTest(const QRect& row, const PostDto& post, quint64 revision,
                                                   const QPoint& point)
{
    const Geometry& geometry = this->geometry(post, revision, row.width());
    const QRect card = cardRect(QRect(row.topLeft(), QSize(row.width(), geometry.height)));
    if (!card.contains(point))
        return Hit::none;
    const QRect author(card.left() + kCardPadding, card.top() + kCardPadding, card.width() / 2, kAvatarSize);
    if (author.contains(point))
        return Hit::author;
    if (pictureRect(row, post, revision).contains(point))
        return Hit::picture;
    const QRect counts = countsRect(row, post, revision);
    if (counts.contains(point)) {
        // The line reads "<likes>  ·  <comments>  ·  <shares>", each part only when above zero.
        const QFontMetrics metrics(countsFont_);
        const QString separator = u"  ·  "_s;
        int x = counts.left();
        if (post.likesCount > 0) {
            const QString likes = countsText(post.copyWith({.commentsCount = 0, .sharesCount = 0}));
            const int end = x + metrics.horizontalAdvance(likes);
            if (point.x() < end)
                return Hit::likes;
            x = end + metrics.horizontalAdvance(separator);
        }
        if (post.commentsCount > 0) {
            const int end = x + metrics.horizontalAdvance(QString::number(post.commentsCount) + u" bình luận"_s);
            if (point.x() >= x && point.x() < end)
                return Hit::comments;
        }
    }
    return Hit::card;
}

QRect PlainPostCardPainter::countsRect(const QRect& row, const PostDto& post, quint64 revision)
{
    const Geometry& geometry = this->geometry(post, revision, row.width());
    const QRect card = cardRect(QRect(row.topLeft(), QSize(row.width(), geometry.height)));
    int y = card.top() + kCardPadding + kAvatarSize + kCardHeaderGap;
    if (geometry.textHeight > 0)
        y += geometry.textHeight + kCardBlockGap;
    if (geometry.pictureHeight > 0)
        y += geometry.pictureHeight + kCardBlockGap;
    return QRect(card.left() + kCardPadding, y, card.width() - 2 * kCardPadding, kCardCountsHeight);
}

} // namespace zv
