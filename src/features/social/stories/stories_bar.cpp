#include "features/social/stories/stories_bar.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/theme/app_colors.h"
#include "features/social/stories/story_creation_sheet.h"
#include "features/social/stories/story_painting.h"
#include "features/social/stories/story_rules.h"
#include "features/social/stories/story_services.h"
#include "features/social/stories/story_viewer.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/video/social_media_address.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractListModel>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kCardHeight = StoriesBar::kHeight - 8;
constexpr qreal kRadius = 14;

} // namespace

// Row 0 is the create card, row i the group i - 1.
class StoryGroupsModel final : public QAbstractListModel
{
public:
    explicit StoryGroupsModel(StoriesBar& bar) : QAbstractListModel(&bar), bar_(bar) {}
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : 1 + int(bar_.groups().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::AccessibleTextRole)
            return {};
        if (index.row() == 0)
            return u"Tạo tin 24h"_s;
        const StoryItem& first = bar_.groups()[std::size_t(index.row() - 1)].first();
        return first.isMe ? u"Tin của bạn"_s : first.authorName;
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    StoriesBar& bar_;
};

class StoryCardDelegate final : public QStyledItemDelegate
{
public:
    StoryCardDelegate(StoriesBar& bar, std::shared_ptr<StoryServices> services)
        : bar_(bar), services_(std::move(services)) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(StoriesBar::kCardWidth + StoriesBar::kGap, StoriesBar::kHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF card(option.rect.left(), option.rect.top() + 4, StoriesBar::kCardWidth, kCardHeight);
        const AppThemeData theme = WidgetTheme::of(bar_.list());
        if (index.row() == 0)
            paintCreateCard(*painter, card, theme);
        else
            paintStoryCard(*painter, card, bar_.groups()[std::size_t(index.row() - 1)], theme,
                           option.widget ? option.widget->devicePixelRatioF() : 1.0);
        painter->restore();
    }

private:
    void paintCreateCard(QPainter& painter, const QRectF& card, const AppThemeData& theme) const
    {
        QPainterPath clip;
        clip.addRoundedRect(card, kRadius, kRadius);
        painter.setClipPath(clip);
        painter.fillRect(card, AppColors::surface(theme));
        const QRectF upper(card.left(), card.top(), card.width(), card.height() * 3 / 5);
        QLinearGradient top(upper.topLeft(), upper.bottomRight());
        top.setColorAt(0, AppColors::primaryOf(theme));
        top.setColorAt(1, QColor::fromRgba(0xFF8B5CF6));
        painter.fillRect(upper, top);
        glyphIcon(u"add_photo_alternate"_s, QColor(255, 255, 255, 230), 34)
            .paint(&painter, QRect(int(upper.center().x()) - 17, int(upper.center().y()) - 22, 34, 34));
        painter.setClipping(false);
        painter.setPen(QPen(AppColors::border(theme), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        // The badge's lower edge 30 above the card's bottom edge.
        const qreal badge = 32;
        const QRectF circle(card.center().x() - badge / 2, card.bottom() - 30 - badge, badge, badge);
        painter.setPen(QPen(AppColors::surface(theme), 3));
        painter.setBrush(AppColors::primaryOf(theme));
        painter.drawEllipse(circle);
        glyphIcon(u"add"_s, Qt::white, 20).paint(&painter, circle.adjusted(6, 6, -6, -6).toRect());
        painter.setPen(AppColors::textPrimary(theme));
        painter.setFont(WidgetTheme::font(600, 12.5));
        painter.drawText(QRectF(card.left() + 4, card.bottom() - 28, card.width() - 8, 22), Qt::AlignCenter,
                         u"Tạo tin 24h"_s);
    }

    void paintStoryCard(QPainter& painter, const QRectF& card, const QList<StoryItem>& group,
                        const AppThemeData& theme, qreal dpr) const
    {
        const StoryItem& story = group.first();
        const StoryRules::Kind kind = StoryRules::kindOf(story);
        const bool ai = StoryRules::isAiStory(story);
        QPainterPath clip;
        clip.addRoundedRect(card, kRadius, kRadius);
        painter.setClipPath(clip);
        switch (kind) {
        case StoryRules::Kind::text: {
            painter.fillRect(card, storyGradient(card, StoryRules::resolveStoryGradient(story.mediaUrl, ai)));
            const QString caption = story.caption.value_or(QString()).trimmed();
            if (!caption.isEmpty()) {
                painter.setPen(Qt::white);
                painter.setFont(WidgetTheme::font(700, 13));
                drawWrappedLines(painter, card.adjusted(10, 40, -10, -44), caption, 3, Qt::AlignHCenter | Qt::AlignVCenter);
            }
            break;
        }
        case StoryRules::Kind::video: {
            const auto& colours = StoryRules::videoCardBackground();
            QLinearGradient background(card.topLeft(), card.bottomRight());
            background.setColorAt(0, colours[0]);
            background.setColorAt(1, colours[1]);
            painter.fillRect(card, background);
            glyphIcon(u"play_circle"_s, QColor(255, 255, 255, 230), 46)
                .paint(&painter, QRect(int(card.center().x()) - 23, int(card.center().y()) - 23, 46, 46));
            break;
        }
        case StoryRules::Kind::picture: {
            painter.fillRect(card, StoryRules::pictureCardBackground());
            bool failed = false;
            const QSize size = (card.size() * dpr).toSize();
            const QImage picture = bar_.pictureFor(*story.mediaUrl, size, &failed);
            if (failed)
                painter.fillRect(card, storyGradient(card, StoryRules::storyGradients()[0], true));
            else if (!picture.isNull())
                painter.drawImage(card, picture);
            break;
        }
        }
        // Black at 25 % at the top, clear in the middle, black at 78 % at the bottom.
        fillStoryShade(painter, card, 64, 0.35, 0.6, 199);
        painter.setClipping(false);

        // The ring: grey once every story of the group was viewed.
        const QRectF ring(card.left() + 8, card.top() + 8, 32, 32);
        QPen ringPen;
        ringPen.setWidthF(2);
        if (StoryRules::allViewed(group)) {
            QLinearGradient grey(ring.topLeft(), ring.bottomRight());
            grey.setColorAt(0, QColor(255, 255, 255, 97));
            grey.setColorAt(1, QColor(255, 255, 255, 61));
            ringPen.setBrush(grey);
        } else {
            QLinearGradient bright(ring.topLeft(), ring.bottomRight());
            bright.setColorAt(0, QColor::fromRgba(0xFFF97316));
            bright.setColorAt(0.5, QColor::fromRgba(0xFFEC4899));
            bright.setColorAt(1, QColor::fromRgba(0xFF8B5CF6));
            ringPen.setBrush(bright);
        }
        painter.setPen(ringPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring.adjusted(1, 1, -1, -1));
        bar_.avatars().paint(painter, ring.adjusted(2, 2, -2, -2), story.authorAvatar, story.authorName, theme, dpr);

        // The badge: a camera for a video, "<n> tin" for more than one story.
        const bool many = group.size() > 1;
        const bool video = kind == StoryRules::Kind::video;
        if (many || video) {
            painter.setFont(WidgetTheme::font(700, 11));
            const QString count = many ? u"%1 tin"_s.arg(group.size()) : QString();
            const qreal textWidth = many ? QFontMetricsF(painter.font()).horizontalAdvance(count) : 0;
            const qreal width = 12 + (video ? 16 : 0) + (video && many ? 4 : 0) + textWidth;
            const QRectF badge(card.right() - 8 - width, card.top() + 12, width, 22);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 150));
            painter.drawRoundedRect(badge, 11, 11);
            qreal x = badge.left() + 6;
            if (video) {
                glyphIcon(u"videocam"_s, QColor::fromRgba(0xFFEF4444), 16).paint(&painter, QRect(int(x), int(badge.top()) + 3, 16, 16));
                x += 20;
            }
            if (many) {
                painter.setPen(Qt::white);
                painter.drawText(QRectF(x, badge.top(), textWidth + 2, badge.height()), Qt::AlignVCenter | Qt::AlignLeft, count);
            }
        }

        painter.setPen(Qt::white);
        painter.setFont(WidgetTheme::font(600, 12));
        const QString label = story.isMe ? u"Tin của bạn"_s : story.authorName;
        drawWrappedLines(painter, QRectF(card.left() + 8, card.bottom() - 44, card.width() - 16, 38), label, 2,
                  Qt::AlignLeft | Qt::AlignBottom);
    }

    StoriesBar& bar_;
    std::shared_ptr<StoryServices> services_;
};

StoriesBar::StoriesBar(std::shared_ptr<StoryServices> services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setFixedHeight(kHeight);
    model_ = new StoryGroupsModel(*this);
    avatars_ = new ListAvatarPainter(this);
    list_ = createPaintedList(*model_, new StoryCardDelegate(*this, services_), *avatars_, this);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(false);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(u"QListView { background: transparent; }"_s);
    list_->setAccessibleName(u"Tin 24h"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activateCard(index.row()); });
}

StoriesBar::StoriesBar(FeedNotifier& holder, QWidget* parent) : StoriesBar(installedStoryServices(), parent)
{
    QPointer<FeedNotifier> followed(&holder);
    auto follow = [this, followed] {
        // Only a new story list redraws the strip; the feed changes far more often.
        if (followed && followed->state().stories != stories_)
            setStories(followed->state().stories);
    };
    connect(&holder, &FeedNotifier::changed, this, follow);
    setStories(holder.state().stories);
}

StoriesBar::~StoriesBar()
{
    *alive_ = false;
}

void StoriesBar::setStories(const QList<StoryItem>& stories)
{
    stories_ = stories;
    groups_ = StoryRules::groupStories(stories_, services_ ? services_->viewerId() : QString());
    model_->reset();
}

QRect StoriesBar::cardRect(int row) const
{
    const QRect item = list_->visualRect(model_->index(row, 0));
    return QRect(item.left(), item.top() + 4, kCardWidth, kCardHeight);
}

void StoriesBar::activateCard(int row)
{
    if (!services_)
        return;
    if (row == 0) {
        StoryCreationSheet::open(this, services_);
        emit createSheetOpened();
        return;
    }
    if (row < 1 || row > int(groups_.size()))
        return;
    // A copy: marking the stories viewed hands the bar a new story list at once.
    const QList<StoryItem> group = groups_[std::size_t(row - 1)];
    if (StoryViewer::open(this, group, services_))
        emit storyViewerOpened();
}

QCoro::Task<void> StoriesBar::loadPicture(std::shared_ptr<StoryServices> services, std::shared_ptr<bool> alive,
                                       QPointer<StoriesBar> bar, SocialMediaAddress address, QString key, QSize size)
{
    auto loading = loadSocialMedia(services.get(), address);
    std::optional<QByteArray> bytes = co_await std::move(loading);
    QImage picture;
    if (bytes) {
        auto decoding = decodeSocialPicture(*bytes, size, true);
        picture = co_await std::move(decoding);
    }
    if (!*alive || !bar)
        co_return;
    if (picture.isNull())
        bar->failed_.insert(key);
    else
        bar->pictures_.insert(key, picture);
    bar->list_->viewport()->update();
}

QImage StoriesBar::pictureFor(const QString& reference, QSize size, bool* failed)
{
    const SocialMediaAddress address = SocialMediaAddress::of(reference, false);
    const QString key = address.address + u'@' + QString::number(size.width()) + u'x' + QString::number(size.height());
    *failed = address.kind == SocialMediaAddress::Kind::refused || failed_.contains(key);
    if (*failed)
        return {};
    const auto found = pictures_.constFind(key);
    if (found != pictures_.constEnd())
        return *found;
    if (requested_.contains(key))
        return {};
    requested_.insert(key);
    runQuietly(loadPicture(services_, alive_, QPointer<StoriesBar>(this), address, key, size));
    return {};
}

} // namespace zv
