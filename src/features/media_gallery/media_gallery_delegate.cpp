#include "features/media_gallery/media_gallery_delegate.h"

#include "core/matrix/matrix_poll.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "features/media_gallery/media_gallery_glyphs.h"
#include "features/media_gallery/media_gallery_cell_images.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace glyph = media_gallery::glyph;

constexpr int kPad = 14;
constexpr int kChipHeight = 24;
constexpr int kQuestionHeight = 22;
constexpr int kOptionHeight = 40;
constexpr int kMoreOptionsHeight = 20;
constexpr int kFooterHeight = 32;
constexpr int kCardMargin = 6;

struct Palette
{
    QColor primary;
    QColor text;
    QColor muted;
    QColor card;
    QColor border;
    QColor success;
    QColor alert;
    QColor placeholder;
    bool dark = false;
};

Palette paletteOf(const QWidget* view)
{
    // The window's theme: the list itself has a transparent background, which reads as no brightness at all.
    const AppThemeData theme = WidgetTheme::of(view ? view->window() : nullptr);
    Palette p;
    p.dark = theme.isDark();
    p.primary = AppColors::primaryOf(theme);
    p.text = AppColors::textPrimary(theme);
    p.muted = AppColors::textSecondary(theme);
    p.card = p.dark ? QColor(255, 255, 255, 14) : AppColors::surface(theme);
    p.border = withAlpha(p.text, p.dark ? 0.14 : 0.10);
    p.success = theme.vanuColors.success.isValid() ? theme.vanuColors.success : QColor(0x22, 0xC5, 0x5E);
    p.alert = theme.vanuColors.error.isValid() ? theme.vanuColors.error : QColor(0xEF, 0x44, 0x44);
    p.placeholder = p.dark ? QColor(255, 255, 255, 20) : QColor(0xE5, 0xE7, 0xEB);
    return p;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
    const QColor& stroke = QColor(), double strokeWidth = 1.0)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
    if (stroke.isValid()) {
        painter.setPen(QPen(stroke, strokeWidth));
        painter.drawPath(path);
    }
}

// A rounded button: filled in the primary colour, or outlined.
void drawButton(QPainter& painter, const QRect& rect, const QString& text, const Palette& p, bool filled)
{
    if (filled)
        fillRounded(painter, rect, rect.height() / 2.0, p.primary);
    else
        fillRounded(painter, QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2.0,
            withAlpha(p.primary, 0.08), withAlpha(p.primary, 0.45));
    painter.setPen(filled ? QColor(Qt::white) : p.primary);
    painter.setFont(WidgetTheme::font(600, 12));
    painter.drawText(rect, Qt::AlignCenter, text);
}

void drawText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(align) | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

QString cellAddress(const TimelineMessage& message)
{
    if (message.thumbnailUrl && !message.thumbnailUrl->isEmpty())
        return *message.thumbnailUrl;
    return message.mediaUrl.value_or(QString());
}

} // namespace

QString mediaGalleryMoreText(MediaGalleryTab tab)
{
    switch (tab) {
    case MediaGalleryTab::files:
        return u"Tải thêm tệp tin"_s;
    case MediaGalleryTab::links:
        return u"Tải thêm liên kết"_s;
    default:
        break;
    }
    return u"Tải thêm"_s;
}

MediaGalleryDelegate::MediaGalleryDelegate(MediaGalleryTab tab, MediaGalleryCellImages* images, QObject* parent)
    : QStyledItemDelegate(parent)
    , tab_(tab)
    , images_(images)
{
}

QDateTime MediaGalleryDelegate::now() const
{
    return now_ ? now_() : QDateTime::currentDateTime();
}

int MediaGalleryDelegate::pollCardHeight(const TimelineMessage& message) const
{
    const int options = message.poll ? int(message.poll->options.size()) : 0;
    int height = kCardMargin * 2 + kPad + kChipHeight + 10 + kQuestionHeight + 10;
    height += std::min(options, media_gallery::kPollOptionsShown) * kOptionHeight;
    if (options > media_gallery::kPollOptionsShown)
        height += kMoreOptionsHeight;
    return height + 6 + kFooterHeight + kPad;
}

QSize MediaGalleryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const MediaGalleryModel*>(index.model());
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    if (tab_ == MediaGalleryTab::photos)
        return {cellSide_ + kGap, cellSide_ + kGap};
    if (model->kindAt(index.row()) == MediaGalleryModel::RowKind::more)
        return {width, kMoreRowHeight};
    switch (tab_) {
    case MediaGalleryTab::polls:
        return {width, pollCardHeight(model->messageAt(index.row()))};
    case MediaGalleryTab::tasks:
        return {width, kTaskCardHeight};
    default:
        break;
    }
    return {width, kListRowHeight};
}

MediaGalleryRowLayout MediaGalleryDelegate::layout(const MediaGalleryModel& model, int row, const QRect& r) const
{
    MediaGalleryRowLayout l;
    const bool more = model.kindAt(row) == MediaGalleryModel::RowKind::more;
    if (tab_ == MediaGalleryTab::photos) {
        l.card = r.adjusted(kGap / 2, kGap / 2, -kGap / 2, -kGap / 2);
        if (more) {
            l.button = l.card;
            return l;
        }
        l.button = QRect(l.card.right() - 8 - 44, l.card.bottom() - 8 - 22, 44, 22);
        return l;
    }
    if (more) {
        l.card = r.adjusted(12, 6, -12, -6);
        l.button = QRect(r.center().x() - 95, r.center().y() - 18, 190, 36);
        return l;
    }
    l.card = r.adjusted(12, kCardMargin, -12, -kCardMargin);
    switch (tab_) {
    case MediaGalleryTab::files:
        l.button = QRect(l.card.right() - 12 - 78, l.card.center().y() - 14, 78, 28);
        break;
    case MediaGalleryTab::links:
        l.button = QRect(l.card.right() - 12 - 78, l.card.center().y() - 14, 78, 28);
        l.open = QRect(l.button.left() - 6 - 32, l.card.center().y() - 16, 32, 32);
        l.copy = QRect(l.open.left() - 4 - 32, l.card.center().y() - 16, 32, 32);
        break;
    case MediaGalleryTab::polls:
        l.button = QRect(l.card.right() - kPad - 150, l.card.bottom() - kPad - kFooterHeight, 150, kFooterHeight);
        break;
    case MediaGalleryTab::tasks:
        l.toggle = QRect(l.card.left() + kPad, l.card.center().y() - 15, 30, 30);
        l.button = QRect(l.card.right() - kPad - 84, l.card.center().y() - 15, 84, 30);
        break;
    case MediaGalleryTab::photos:
        break;
    }
    return l;
}

MediaGalleryHit MediaGalleryDelegate::hitAt(const MediaGalleryModel& model, int row, const QRect& itemRect,
    const QPoint& point) const
{
    if (row < 0 || row >= model.rowCount())
        return MediaGalleryHit::none;
    const MediaGalleryRowLayout l = layout(model, row, itemRect);
    if (model.kindAt(row) == MediaGalleryModel::RowKind::more)
        return l.button.contains(point) ? MediaGalleryHit::loadMore : MediaGalleryHit::none;
    if (l.button.contains(point))
        return MediaGalleryHit::jump;
    switch (tab_) {
    case MediaGalleryTab::photos:
        return l.card.contains(point) ? MediaGalleryHit::openViewer : MediaGalleryHit::none;
    case MediaGalleryTab::links:
        if (l.copy.contains(point))
            return MediaGalleryHit::copyLink;
        if (l.open.contains(point))
            return MediaGalleryHit::openLink;
        // A press on the row itself opens the address as well.
        return l.card.contains(point) ? MediaGalleryHit::openLink : MediaGalleryHit::none;
    case MediaGalleryTab::tasks:
        return l.toggle.contains(point) ? MediaGalleryHit::toggleTask : MediaGalleryHit::none;
    case MediaGalleryTab::files:
    case MediaGalleryTab::polls:
        break;
    }
    return MediaGalleryHit::none;
}

bool MediaGalleryDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto* galleryModel = static_cast<const MediaGalleryModel*>(model);
    const MediaGalleryHit hit = hitAt(*galleryModel, index.row(), option.rect, mouse->position().toPoint());
    if (hit == MediaGalleryHit::none)
        return false;
    emit activated(index.row(), hit);
    return true;
}

void MediaGalleryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const MediaGalleryModel*>(index.model());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int row = index.row();
    if (model->kindAt(row) == MediaGalleryModel::RowKind::more) {
        paintMore(*painter, option.widget, *model, row, option.rect);
    } else {
        switch (tab_) {
        case MediaGalleryTab::photos:
            paintPhoto(*painter, option.widget, *model, row, option.rect);
            break;
        case MediaGalleryTab::files:
            paintFile(*painter, option.widget, *model, row, option.rect);
            break;
        case MediaGalleryTab::links:
            paintLink(*painter, option.widget, *model, row, option.rect);
            break;
        case MediaGalleryTab::polls:
            paintPoll(*painter, option.widget, *model, row, option.rect);
            break;
        case MediaGalleryTab::tasks:
            paintTask(*painter, option.widget, *model, row, option.rect);
            break;
        }
    }
    painter->restore();
}

void MediaGalleryDelegate::paintMore(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row,
    const QRect& rect) const
{
    const Palette p = paletteOf(view);
    const MediaGalleryRowLayout l = layout(model, row, rect);
    if (tab_ == MediaGalleryTab::photos) {
        fillRounded(painter, QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, withAlpha(p.primary, 0.08),
            withAlpha(p.primary, 0.35));
        painter.setPen(p.primary);
        painter.setFont(WidgetTheme::font(600, 14));
        painter.drawText(l.card, Qt::AlignCenter, mediaGalleryMoreText(tab_));
        return;
    }
    drawButton(painter, l.button, mediaGalleryMoreText(tab_), p, false);
}

void MediaGalleryDelegate::paintPhoto(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row,
    const QRect& rect) const
{
    const Palette p = paletteOf(view);
    const TimelineMessage& message = model.messageAt(row);
    const MediaGalleryRowLayout l = layout(model, row, rect);
    const bool video = media_gallery::isVideo(message);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(l.card), 10, 10);
    painter.fillPath(clip, p.placeholder);

    QString key = cellAddress(message);
    if (key.isEmpty())
        key = message.eventId;
    QImage picture;
    if (images_ && !key.isEmpty()) {
        const qreal ratio = view ? view->devicePixelRatioF() : 1.0;
        images_->request(message, key, l.card.size() * ratio);
        picture = images_->image(key);
    }
    if (!picture.isNull()) {
        painter.save();
        painter.setClipPath(clip);
        const QSize scaled = picture.size().scaled(l.card.size(), Qt::KeepAspectRatioByExpanding);
        QRect target(QPoint(0, 0), scaled);
        target.moveCenter(l.card.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
        painter.restore();
    } else {
        const QRect icon(l.card.center().x() - 20, l.card.center().y() - 20 - (video ? 0 : 8), 40, 40);
        drawIconGlyph(painter, icon, video ? glyph::videocam : glyph::image, withAlpha(p.muted, 0.8), 36);
    }
    if (video && !picture.isNull()) {
        const QRect disc(l.card.center().x() - 22, l.card.center().y() - 22, 44, 44);
        fillRounded(painter, disc, 22, QColor(0, 0, 0, 110));
        drawIconGlyph(painter, disc, glyph::play, Qt::white, 30);
    } else if (video) {
        const QRect disc(l.card.center().x() - 14, l.card.center().y() + 22, 28, 28);
        fillRounded(painter, disc, 14, QColor(0, 0, 0, 90));
        drawIconGlyph(painter, disc, glyph::play, Qt::white, 20);
    }

    // The bottom strip: the time and the chip that jumps to the message.
    painter.save();
    painter.setClipPath(clip);
    const QRect strip(l.card.left(), l.card.bottom() - 38, l.card.width(), 39);
    QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 150));
    painter.fillRect(strip, shade);
    painter.restore();
    drawText(painter, QRect(l.card.left() + 8, l.button.top(), l.button.left() - l.card.left() - 12, l.button.height()),
        media_gallery::cellTime(message.timestamp), WidgetTheme::font(500, 11), Qt::white);
    fillRounded(painter, l.button, l.button.height() / 2.0, QColor(255, 255, 255, 60), QColor(255, 255, 255, 140));
    painter.setPen(Qt::white);
    painter.setFont(WidgetTheme::font(600, 11));
    painter.drawText(l.button, Qt::AlignCenter, u"Xem"_s);
}

void MediaGalleryDelegate::paintFile(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row,
    const QRect& rect) const
{
    const Palette p = paletteOf(view);
    const TimelineMessage& message = model.messageAt(row);
    const MediaGalleryRowLayout l = layout(model, row, rect);
    fillRounded(painter, QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, p.card, p.border);
    const QString name = media_gallery::displayName(message);
    const QRect badge(l.card.left() + 12, l.card.center().y() - 20, 44, 40);
    fillRounded(painter, badge, 8, withAlpha(p.primary, 0.14));
    painter.setPen(p.primary);
    painter.setFont(WidgetTheme::font(700, 11));
    painter.drawText(badge, Qt::AlignCenter, media_gallery::fileBadge(name));
    const int textLeft = badge.right() + 12;
    const int textWidth = l.button.left() - 12 - textLeft;
    drawText(painter, QRect(textLeft, l.card.top() + 11, textWidth, 22), name, WidgetTheme::font(600, 14), p.text);
    drawText(painter, QRect(textLeft, l.card.top() + 33, textWidth, 18),
        media_gallery::senderLine(message.senderName, message.timestamp, now()), WidgetTheme::font(400, 12), p.muted);
    drawButton(painter, l.button, u"Xem gốc"_s, p, false);
}

void MediaGalleryDelegate::paintLink(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row,
    const QRect& rect) const
{
    const Palette p = paletteOf(view);
    const LinkItem& link = model.linkAt(row);
    const MediaGalleryRowLayout l = layout(model, row, rect);
    fillRounded(painter, QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, p.card, p.border);
    const QRect icon(l.card.left() + 12, l.card.center().y() - 20, 40, 40);
    fillRounded(painter, icon, 8, withAlpha(p.primary, 0.14));
    drawIconGlyph(painter, icon, glyph::link, p.primary, 22);
    const int textLeft = icon.right() + 12;
    const int textWidth = l.copy.left() - 8 - textLeft;
    QFont urlFont = WidgetTheme::font(500, 14);
    urlFont.setUnderline(true);
    drawText(painter, QRect(textLeft, l.card.top() + 11, textWidth, 22), link.url, urlFont, p.primary);
    drawText(painter, QRect(textLeft, l.card.top() + 33, textWidth, 18),
        media_gallery::senderLine(link.senderName, link.timestamp, now()), WidgetTheme::font(400, 12), p.muted);
    drawIconGlyph(painter, l.copy, glyph::copy, p.muted, 20);
    drawIconGlyph(painter, l.open, glyph::openInNew, p.muted, 20);
    drawButton(painter, l.button, u"Xem gốc"_s, p, false);
}

void MediaGalleryDelegate::paintPoll(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row,
    const QRect& rect) const
{
    const Palette p = paletteOf(view);
    const TimelineMessage& message = model.messageAt(row);
    const MatrixPoll* poll = message.poll.get();
    const MediaGalleryRowLayout l = layout(model, row, rect);
    fillRounded(painter, QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, p.card, p.border);

    const int left = l.card.left() + kPad;
    const int width = l.card.width() - 2 * kPad;
    int y = l.card.top() + kPad;
    const bool ended = media_gallery::isPollEnded(poll, now());
    const QString chipText = ended ? u"Đã kết thúc"_s : u"Đang bình chọn"_s;
    const QFont chipFont = WidgetTheme::font(600, 11);
    const int chipWidth = QFontMetrics(chipFont).horizontalAdvance(chipText) + (ended ? 38 : 22);
    const QRect chip(left, y, chipWidth, kChipHeight);
    const QColor chipColor = ended ? p.muted : p.success;
    fillRounded(painter, chip, kChipHeight / 2.0, withAlpha(chipColor, 0.14));
    int chipText0 = chip.left() + 11;
    if (ended) {
        drawIconGlyph(painter, QRect(chip.left() + 8, chip.top() + 4, 16, 16), glyph::lock, chipColor, 14);
        chipText0 = chip.left() + 27;
    }
    drawText(painter, QRect(chipText0, chip.top(), chip.right() - chipText0, kChipHeight), chipText, chipFont, chipColor);
    drawText(painter, QRect(chip.right() + 12, y, l.card.right() - kPad - chip.right() - 12, kChipHeight),
        media_gallery::senderLine(message.senderName, message.timestamp, now()), WidgetTheme::font(400, 12), p.muted,
        Qt::AlignRight | Qt::AlignVCenter);
    y += kChipHeight + 10;

    const QString question = poll && !poll->question.isEmpty() ? poll->question : message.body;
    drawText(painter, QRect(left, y, width, kQuestionHeight), question, WidgetTheme::font(700, 15), p.text);
    y += kQuestionHeight + 10;

    const int total = poll ? poll->totalVotes() : 0;
    if (poll) {
        const int shown = std::min(int(poll->options.size()), media_gallery::kPollOptionsShown);
        for (int i = 0; i < shown; ++i) {
            const PollOption& option = poll->options[size_t(i)];
            const int votes = int(option.voterIds.size());
            const QString votesText = media_gallery::pollOptionLine(votes, total);
            const QFont votesFont = WidgetTheme::font(500, 12);
            const int votesWidth = QFontMetrics(votesFont).horizontalAdvance(votesText) + 4;
            drawText(painter, QRect(left, y, width - votesWidth - 8, 18), option.text, WidgetTheme::font(500, 13), p.text);
            drawText(painter, QRect(left + width - votesWidth, y, votesWidth, 18), votesText, votesFont, p.muted,
                Qt::AlignRight | Qt::AlignVCenter);
            const QRectF bar(left, y + 23, width, 6);
            fillRounded(painter, bar, 3, withAlpha(p.text, p.dark ? 0.12 : 0.08));
            const double share = media_gallery::pollShare(votes, total);
            if (share > 0)
                fillRounded(painter, QRectF(bar.left(), bar.top(), bar.width() * share, bar.height()), 3, p.primary);
            y += kOptionHeight;
        }
        if (int(poll->options.size()) > media_gallery::kPollOptionsShown) {
            drawText(painter, QRect(left, y, width, kMoreOptionsHeight),
                u"+ %1 lựa chọn khác..."_s.arg(int(poll->options.size()) - media_gallery::kPollOptionsShown),
                WidgetTheme::font(500, 12), p.muted);
        }
    }
    drawText(painter, QRect(left, l.button.top(), l.button.left() - left - 8, l.button.height()),
        u"Tổng số: %1 lượt bình chọn"_s.arg(total), WidgetTheme::font(500, 12), p.muted);
    drawButton(painter, l.button, u"Xem & Biểu quyết"_s, p, true);
}

void MediaGalleryDelegate::paintTask(QPainter& painter, const QWidget* view, const MediaGalleryModel& model, int row,
    const QRect& rect) const
{
    const Palette p = paletteOf(view);
    const TimelineMessage& message = model.messageAt(row);
    const MatrixTask& task = *message.task;
    const MediaGalleryRowLayout l = layout(model, row, rect);
    const QDateTime at = now();
    const bool completed = task.status == TaskStatus::completed;
    const bool overdue = !completed && task.isOverdue(at);
    QColor border = p.border;
    if (completed)
        border = p.success;
    else if (overdue)
        border = p.alert;
    fillRounded(painter, QRectF(l.card).adjusted(0.75, 0.75, -0.75, -0.75), 12, p.card, border,
        completed || overdue ? 1.5 : 1.0);

    drawIconGlyph(painter, l.toggle, completed ? glyph::checkCircle : glyph::unchecked,
        completed ? p.success : p.muted, 26);
    const int textLeft = l.toggle.right() + 12;
    const int textWidth = l.button.left() - 12 - textLeft;
    QFont titleFont = WidgetTheme::font(600, 14);
    titleFont.setStrikeOut(completed);
    drawText(painter, QRect(textLeft, l.card.top() + 16, textWidth, 22), task.title, titleFont,
        completed ? p.muted : p.text);

    // Deadline, assignee and notes on one line.
    const QFont metaFont = WidgetTheme::font(overdue ? 600 : 400, 12);
    const QFontMetrics metrics(metaFont);
    int x = textLeft;
    const int y = l.card.top() + 44;
    const int right = textLeft + textWidth;
    const QColor deadlineColor = overdue ? p.alert : p.muted;
    drawIconGlyph(painter, QRect(x, y + 1, 16, 16), glyph::schedule, deadlineColor, 14);
    x += 20;
    const QString deadline = task.deadlineFormatted(at);
    const int deadlineWidth = std::min(metrics.horizontalAdvance(deadline) + 2, std::max(0, right - x));
    drawText(painter, QRect(x, y, deadlineWidth, 18), deadline, metaFont, deadlineColor);
    x += deadlineWidth;
    const QFont plain = WidgetTheme::font(400, 12);
    const QFontMetrics plainMetrics(plain);
    if (task.assigneeName && !task.assigneeName->isEmpty() && x < right) {
        const QString text = u" • "_s + *task.assigneeName;
        const int w = std::min(plainMetrics.horizontalAdvance(text) + 2, right - x);
        drawText(painter, QRect(x, y, w, 18), text, plain, p.muted);
        x += w;
    }
    if (!task.notes.empty() && x + 40 < right) {
        const QString dot = u" • "_s;
        drawText(painter, QRect(x, y, plainMetrics.horizontalAdvance(dot) + 2, 18), dot, plain, p.muted);
        x += plainMetrics.horizontalAdvance(dot) + 2;
        drawIconGlyph(painter, QRect(x, y + 1, 16, 16), glyph::notes, p.muted, 14);
        x += 18;
        drawText(painter, QRect(x, y, right - x, 18), QString::number(task.notes.size()), plain, p.muted);
    }
    drawButton(painter, l.button, u"Xem tin"_s, p, false);
}

} // namespace zv
