#include "features/chat_room/message_list/chat_message_view.h"
#include "features/voice_views/voice_face_states.h"
#include "features/voice_views/voice_waveform_player.h"

#include "features/chat_room/bubbles/bubble_media_embed.h"
#include "features/chat_room/bubbles/bubble_reply_thumbnail.h"

#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_row_painter.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/reactions/quick_reaction_bar.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "shared/widgets/tooltip_delay.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kSeparatorPill = 22;
constexpr int kSeparatorGap = 16;
constexpr int kTapSlop = 6;
constexpr char16_t kReplyGlyph = 0xe15e;

QFont pixelFont(int size, bool bold = false)
{
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

} // namespace

ChatMessageView::ChatMessageView(ChatMessageModel* model, ChatRowPainter* painter, QWidget* parent)
    : QAbstractItemView(parent), model_(model), painter_(painter)
{
    setObjectName(u"chatMessageView"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(true);
    // No row shows its quick-reaction bar before the pointer comes over it.
    painter_->setPointerRow(std::nullopt);
    longPressTimer_ = new QTimer(this);
    longPressTimer_->setSingleShot(true);
    longPressTimer_->setInterval(500);
    connect(longPressTimer_, &QTimer::timeout, this, &ChatMessageView::onLongPress);
    verticalScrollBar()->setSingleStep(48);
    // The paint fills the whole viewport with the list's own opaque background first, so the viewport's palette
    // fill underneath would only be painted over.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setModel(model);
    reset();
    // Painted controls name themselves: chips and the quick bar after their own short waits.
    setToolTipSpots(viewport(), [this](QPoint at) { return toolTipSpotAt(at); });
    // Installed after the tooltips' filter so that it runs first: a move onto a row shows the row's bar before
    // the tooltips ask what lies under the pointer.
    viewport()->installEventFilter(this);
    // Media views drawn inside rows (a playing video) repaint and reshape their rows.
    for (BubbleMediaEmbed* embed : BubbleMediaEmbeds::all()) {
        connect(embed, &BubbleMediaEmbed::changed, viewport(), qOverload<>(&QWidget::update));
        connect(embed, &BubbleMediaEmbed::resized, this, &ChatMessageView::refreshLayout);
    }
    // Thumbnails of replied-to media repaint their quotes when their pictures come in.
    if (BubbleReplyThumbnails* thumbnails = BubbleReplyThumbnails::installed())
        connect(thumbnails, &BubbleReplyThumbnails::changed, viewport(), qOverload<>(&QWidget::update));
}

ChatMessageView::~ChatMessageView()
{
    releaseVoicePlayer();
}

int ChatMessageView::contentBottomMargin() const
{
    return compact_ ? kCompactMargin : kMargin;
}

int ChatMessageView::contentTopMargin() const
{
    return compact_ ? kCompactMargin : kMargin;
}

int ChatMessageView::layoutWidth() const
{
    return qMax(120, viewport()->width() - 2 * kMargin);
}

int ChatMessageView::separatorHeight(int row) const
{
    return model_->rowAt(row).separator.isEmpty() ? 0 : kSeparatorPill + 2 * kSeparatorGap;
}

int ChatMessageView::estimateHeight(int row) const
{
    const ChatListRow& r = model_->rowAt(row);
    if (r.kind == ChatListRow::Kind::olderHistory)
        return kOlderRowHeight;
    const int lines = qMin(12, 1 + int(r.bubble->message.body.size()) / 40);
    return separatorHeight(row) + 34 + 18 * lines + (r.bubble->replyTarget ? 22 : 0)
        + (r.bubble->receipts.empty() ? 0 : 20);
}

int ChatMessageView::measureHeight(int row) const
{
    const ChatListRow& r = model_->rowAt(row);
    if (r.kind == ChatListRow::Kind::olderHistory)
        return kOlderRowHeight;
    return separatorHeight(row) + painter_->sizeFor(paintedBubble(row), layoutWidth()).height();
}

void ChatMessageView::ensurePrefix() const
{
    if (!prefixDirty_)
        return;
    below_.resize(heights_.size() + 1);
    qint64 sum = contentBottomMargin();
    for (size_t i = 0; i < heights_.size(); ++i) {
        below_[i] = sum;
        sum += heights_[i];
    }
    below_[heights_.size()] = sum;
    prefixDirty_ = false;
}

qreal ChatMessageView::maxOffset() const
{
    ensurePrefix();
    const qreal total = qreal(below_.back() + contentTopMargin());
    return qMax<qreal>(0, total - viewport()->height());
}

void ChatMessageView::setOffset(qreal offset)
{
    const qreal clamped = qBound<qreal>(0, offset, maxOffset());
    if (clamped == offset_) {
        syncScrollBar();
        return;
    }
    offset_ = clamped;
    syncScrollBar();
    viewport()->update();
    followPointerAfterScroll();
    emit offsetChanged(offset_, maxOffset());
}

void ChatMessageView::animateToNewest()
{
    stopAnimation();
    if (offset_ <= 0)
        return;
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(offset_);
    animation_->setEndValue(qreal(0));
    animation_->setDuration(200);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setOffset(value.toReal()); });
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatMessageView::stopAnimation()
{
    if (animation_) {
        animation_->disconnect(this);
        animation_->stop();
        animation_ = nullptr;
    }
}

QRect ChatMessageView::rowRect(int row) const
{
    if (row < 0 || row >= int(heights_.size()))
        return {};
    ensurePrefix();
    const qreal bottom = viewport()->height() + offset_ - qreal(below_[size_t(row)]);
    const int height = heights_[size_t(row)];
    return QRect(0, int(std::floor(bottom - height)), viewport()->width(), height);
}

bool ChatMessageView::isMeasured(int row) const
{
    return row >= 0 && row < int(measured_.size()) && measured_[size_t(row)] != 0;
}

void ChatMessageView::measureRows(int first, int last)
{
    first = qMax(0, first);
    last = qMin(int(heights_.size()) - 1, last);
    if (measuredWidth_ != layoutWidth()) {
        std::fill(measured_.begin(), measured_.end(), 0);
        measuredWidth_ = layoutWidth();
    }
    for (int row = first; row <= last; ++row) {
        if (measured_[size_t(row)])
            continue;
        const int height = measureHeight(row);
        measured_[size_t(row)] = 1;
        if (height != heights_[size_t(row)]) {
            heights_[size_t(row)] = height;
            prefixDirty_ = true;
        }
    }
}

qreal ChatMessageView::offsetShowing(int row, double alignment) const
{
    ensurePrefix();
    const qreal height = heights_[size_t(row)];
    const qreal viewportHeight = viewport()->height();
    const qreal top = alignment * qMax<qreal>(0, viewportHeight - height);
    const qreal offset = top + qreal(below_[size_t(row)]) + height - viewportHeight;
    return qBound<qreal>(0, offset, maxOffset());
}

bool ChatMessageView::placeRow(int row, double alignment, int rounds)
{
    if (row < 0 || row >= int(heights_.size()))
        return false;
    for (int round = 0; round < rounds; ++round) {
        setOffset(offsetShowing(row, alignment));
        const auto [first, last] = rowsInBand(-kMeasureExtent, viewport()->height() + kMeasureExtent);
        measureRows(qMin(first, row), qMax(last, row));
        if (!prefixDirty_)
            break;
    }
    setOffset(offsetShowing(row, alignment));
    return rowRect(row).intersects(viewport()->rect());
}

std::pair<int, int> ChatMessageView::rowsInBand(qreal top, qreal bottom) const
{
    ensurePrefix();
    const int count = int(heights_.size());
    if (count == 0)
        return {0, -1};
    const qreal base = viewport()->height() + offset_;
    const qreal low = base - bottom;
    const qreal high = base - top;
    // First row whose upper edge (below_[i + 1]) lies above `low`.
    auto firstIt = std::upper_bound(below_.begin() + 1, below_.end(), qint64(std::floor(low)));
    const int first = int(firstIt - below_.begin()) - 1;
    // Last row whose lower edge (below_[i]) lies below `high`.
    auto lastIt = std::lower_bound(below_.begin(), below_.end() - 1, qint64(std::ceil(high)));
    const int last = int(lastIt - below_.begin()) - 1;
    return {qMax(0, first), qMin(count - 1, last)};
}

std::optional<ChatMessageView::Anchor> ChatMessageView::anchor() const
{
    const qreal height = viewport()->height();
    const auto [first, last] = rowsInBand(0, height);
    ensurePrefix();
    for (int row = last; row >= first; --row) {
        if (model_->rowAt(row).kind != ChatListRow::Kind::message)
            continue;
        const qreal top = height + offset_ - qreal(below_[size_t(row)]) - heights_[size_t(row)];
        if (top >= 0 && top < height)
            return Anchor{model_->rowAt(row).key, top};
    }
    return std::nullopt;
}

void ChatMessageView::restoreAnchor(const Anchor& anchor)
{
    const int row = model_->rowOf(anchor.key);
    if (row < 0)
        return;
    ensurePrefix();
    const qreal top = viewport()->height() + offset_ - qreal(below_[size_t(row)]) - heights_[size_t(row)];
    if (std::abs(anchor.top - top) > 0.5)
        setOffset(offset_ + (anchor.top - top));
}

void ChatMessageView::layoutNearViewport()
{
    const qreal height = viewport()->height();
    for (int round = 0; round < 4; ++round) {
        const bool pinned = offset_ <= 1;
        const std::optional<Anchor> kept = pinned ? std::nullopt : anchor();
        const auto [first, last] = rowsInBand(-kMeasureExtent, height + kMeasureExtent);
        measureRows(first, last);
        if (!prefixDirty_)
            break;
        if (kept)
            restoreAnchor(*kept);
        else
            setOffset(offset_);
    }
}

void ChatMessageView::syncScrollBar()
{
    const qreal maximum = maxOffset();
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(std::lround(maximum)));
    bar->setPageStep(viewport()->height());
    bar->setValue(int(std::lround(maximum - offset_)));
    syncing_ = false;
}

int ChatMessageView::verticalOffset() const
{
    return int(std::lround(maxOffset() - offset_));
}

void ChatMessageView::updateGeometries()
{
    QAbstractItemView::updateGeometries();
    if (offset_ > maxOffset())
        offset_ = maxOffset();
    syncScrollBar();
}

void ChatMessageView::scrollContentsBy(int, int)
{
    if (syncing_)
        return;
    stopAnimation();
    const qreal next = maxOffset() - verticalScrollBar()->value();
    if (std::abs(next - offset_) < 0.5)
        return;
    offset_ = qBound<qreal>(0, next, maxOffset());
    viewport()->update();
    followPointerAfterScroll();
    emit offsetChanged(offset_, maxOffset());
}

void ChatMessageView::followPointer(const std::optional<QPoint>& at)
{
    std::optional<QString> key;
    if (at) {
        const QModelIndex index = indexAt(*at);
        if (index.isValid() && model_->rowAt(index.row()).kind == ChatListRow::Kind::message)
            key = model_->rowAt(index.row()).key;
    }
    if (key == pointerKey_)
        return;
    pointerKey_ = key;
    painter_->setPointerRow(key);
    viewport()->update();
}

void ChatMessageView::followPointerAfterScroll()
{
    if (viewport()->underMouse())
        followPointer(viewport()->mapFromGlobal(QCursor::pos()));
}

bool ChatMessageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::MouseMove)
        followPointer(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QAbstractItemView::eventFilter(watched, event);
}

bool ChatMessageView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        followPointer(std::nullopt);
    return QAbstractItemView::viewportEvent(event);
}

QModelIndex ChatMessageView::indexAt(const QPoint& point) const
{
    const auto [first, last] = rowsInBand(point.y(), point.y() + 1);
    for (int row = first; row <= last; ++row) {
        if (rowRect(row).contains(point))
            return model_->index(row);
    }
    return {};
}

QRect ChatMessageView::visualRect(const QModelIndex& index) const
{
    return index.isValid() ? rowRect(index.row()) : QRect();
}

void ChatMessageView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const QRect rect = rowRect(index.row());
    if (hint == EnsureVisible && rect.top() >= 0 && rect.bottom() < viewport()->height())
        return;
    const double alignment = hint == PositionAtBottom ? 1.0 : hint == PositionAtCenter ? 0.5 : 0.0;
    setOffset(offsetShowing(index.row(), alignment));
}

QModelIndex ChatMessageView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return currentIndex();
}

void ChatMessageView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
        setOffset(offset_ + viewport()->height() * 0.9);
        return;
    case Qt::Key_PageDown:
        setOffset(offset_ - viewport()->height() * 0.9);
        return;
    case Qt::Key_End:
        setOffset(0);
        return;
    case Qt::Key_Home:
        setOffset(maxOffset());
        return;
    default:
        QAbstractItemView::keyPressEvent(event);
    }
}

void ChatMessageView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    heights_.insert(heights_.begin() + start, size_t(end - start + 1), 0);
    measured_.insert(measured_.begin() + start, size_t(end - start + 1), 0);
    for (int row = start; row <= end; ++row)
        heights_[size_t(row)] = estimateHeight(row);
    prefixDirty_ = true;
    syncScrollBar();
    viewport()->update();
}

void ChatMessageView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    heights_.erase(heights_.begin() + start, heights_.begin() + end + 1);
    measured_.erase(measured_.begin() + start, measured_.begin() + end + 1);
    prefixDirty_ = true;
    viewport()->update();
}

void ChatMessageView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
    const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // A row that can no longer be replied to (its send failed) drops its swipe at once.
    const int swiped = swiping_ ? model_->rowOf(swipeKey_) : -1;
    if (swiped >= topLeft.row() && swiped <= bottomRight.row()
        && !SwipeToReply::isEnabledFor(model_->rowAt(swiped).bubble->message)) {
        finishSwipe(false);
    }
    for (int row = topLeft.row(); row <= bottomRight.row() && row < int(measured_.size()); ++row)
        measured_[size_t(row)] = 0;
    viewport()->update();
}

void ChatMessageView::reset()
{
    finishSwipe(false);
    releaseVoicePlayer();
    QAbstractItemView::reset();
    const int count = model_ ? model_->rowCount() : 0;
    heights_.assign(size_t(count), 0);
    measured_.assign(size_t(count), 0);
    for (int row = 0; row < count; ++row)
        heights_[size_t(row)] = estimateHeight(row);
    prefixDirty_ = true;
    offset_ = 0;
    syncScrollBar();
}

void ChatMessageView::refreshLayout()
{
    std::fill(measured_.begin(), measured_.end(), 0);
    layoutNearViewport();
    viewport()->update();
}

void ChatMessageView::setHighlight(const std::optional<QString>& eventId, const std::optional<QString>& query)
{
    auto invalidate = [this](const std::optional<QString>& id) {
        if (!id)
            return;
        const int row = model_->rowOf(*id);
        if (row >= 0)
            measured_[size_t(row)] = 0;
    };
    invalidate(highlightedId_);
    highlightedId_ = eventId;
    highlightQuery_ = query;
    invalidate(highlightedId_);
    viewport()->update();
}

void ChatMessageView::setLoadingOlder(bool loading)
{
    if (loading == loadingOlder_)
        return;
    loadingOlder_ = loading;
    viewport()->update();
}

void ChatMessageView::setCompact(bool compact)
{
    if (compact == compact_)
        return;
    compact_ = compact;
    prefixDirty_ = true;
    syncScrollBar();
    viewport()->update();
}

void ChatMessageView::setTheme(const AppThemeData& theme)
{
    theme_ = theme;
    painter_->setTheme(theme);
    refreshLayout();
}

void ChatMessageView::resizeEvent(QResizeEvent* event)
{
    const std::optional<Anchor> kept = offset_ <= 1 ? std::nullopt : anchor();
    QAbstractItemView::resizeEvent(event);
    layoutNearViewport();
    if (kept)
        restoreAnchor(*kept);
    syncScrollBar();
}

const BubbleRow& ChatMessageView::paintedBubble(int row) const
{
    const ChatListRow& r = model_->rowAt(row);
    if (!highlightedId_ || *highlightedId_ != r.key)
        return *r.bubble;
    flashed_ = *r.bubble;
    flashed_.highlighted = true;
    flashed_.searchQuery = highlightQuery_;
    return flashed_;
}

QRect ChatMessageView::bubbleRect(int row) const
{
    const QRect rect = rowRect(row);
    const int top = rect.top() + separatorHeight(row);
    return QRect(kMargin, top, layoutWidth(), rect.bottom() - top + 1);
}

void ChatMessageView::paintEvent(QPaintEvent*)
{
    layoutNearViewport();
    QPainter painter(viewport());
    const bool dark = theme_.isDark();
    painter.fillRect(viewport()->rect(), dark ? QColor(0xFF0F172A) : QColor(0xFFEBF1F7));
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [first, last] = rowsInBand(0, viewport()->height());
    for (int row = first; row <= last; ++row) {
        const ChatListRow& r = model_->rowAt(row);
        const QRect rect = rowRect(row);
        if (r.kind == ChatListRow::Kind::olderHistory) {
            const QString text = loadingOlder_ ? u"Đang tải tin nhắn cũ hơn..."_s : u"Tải thêm tin nhắn cũ hơn"_s;
            const QFont font = pixelFont(13, !loadingOlder_);
            const int textWidth = QFontMetrics(font).horizontalAdvance(text);
            const int iconSize = 16;
            const int pillWidth = textWidth + iconSize + 40;
            const QRect pill(rect.center().x() - pillWidth / 2, rect.center().y() - 16, pillWidth, 32);
            if (!loadingOlder_) {
                QPainterPath path;
                path.addRoundedRect(pill, 16, 16);
                painter.fillPath(path, theme_.surface);
            }
            const QRect icon(pill.left() + 14, pill.center().y() - iconSize / 2, iconSize, iconSize);
            painter.setPen(QPen(theme_.accent, 2));
            painter.setBrush(Qt::NoBrush);
            if (loadingOlder_) {
                painter.drawArc(icon.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
            } else {
                painter.drawArc(icon.adjusted(1, 1, -1, -1), 120 * 16, 300 * 16);
                painter.drawLine(icon.center(), icon.center() + QPoint(0, -4));
                painter.drawLine(icon.center(), icon.center() + QPoint(3, 2));
            }
            painter.setPen(loadingOlder_ ? theme_.mutedText : theme_.accent);
            painter.setFont(font);
            painter.drawText(pill.adjusted(iconSize + 22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            continue;
        }
        if (!r.separator.isEmpty()) {
            const QFont font = pixelFont(10);
            const int textWidth = QFontMetrics(font).horizontalAdvance(r.separator);
            const QRect pill(rect.center().x() - (textWidth + 24) / 2, rect.top() + kSeparatorGap, textWidth + 24,
                kSeparatorPill);
            QPainterPath path;
            path.addRoundedRect(pill, kSeparatorPill / 2.0, kSeparatorPill / 2.0);
            painter.fillPath(path, theme_.surface);
            painter.setPen(theme_.mutedText);
            painter.setFont(font);
            painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, r.separator);
        }
        if (swipePainted_ != 0 && r.key == swipeKey_) {
            const QRect bubble = bubbleRect(row);
            paintSwipeFeedback(painter, bubble, swipePainted_);
            painter.save();
            painter.translate(swipePainted_, 0);
            painter_->paint(painter, bubble, paintedBubble(row));
            painter.restore();
            continue;
        }
        painter_->paint(painter, bubbleRect(row), paintedBubble(row));
    }
    if (voicePlayer_)
        QMetaObject::invokeMethod(this, [this] { placeVoicePlayer(); }, Qt::QueuedConnection);
}

qreal ChatMessageView::swipeOffset(const QString& key) const
{
    return key == swipeKey_ ? swipePainted_ : 0;
}

void ChatMessageView::beginSwipe(int row)
{
    if (swipeReturn_) {
        swipeReturn_->disconnect(this);
        swipeReturn_->stop();
        swipeReturn_ = nullptr;
    }
    swipeKey_ = model_->rowAt(row).key;
    swipe_.cancel();
    swiping_ = true;
    swipeLastX_ = pressedAt_.x();
    swipePainted_ = 0;
}

void ChatMessageView::finishSwipe(bool released)
{
    if (!swiping_)
        return;
    swiping_ = false;
    const bool reply = released ? swipe_.end() : (swipe_.cancel(), false);
    const QString key = swipeKey_;
    // The row goes back to rest with an ease-out curve.
    if (swipePainted_ != 0) {
        swipeReturn_ = new QVariantAnimation(this);
        swipeReturn_->setStartValue(swipePainted_);
        swipeReturn_->setEndValue(qreal(0));
        swipeReturn_->setDuration(SwipeToReply::kReturnMs);
        swipeReturn_->setEasingCurve(QEasingCurve::OutCubic);
        connect(swipeReturn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            swipePainted_ = value.toReal();
            updateSwipedRow();
        });
        connect(swipeReturn_, &QVariantAnimation::finished, this, [this] {
            swipeReturn_ = nullptr;
            swipePainted_ = 0;
            updateSwipedRow();
        });
        swipeReturn_->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (reply)
        emit replySwiped(key);
}

void ChatMessageView::updateSwipedRow()
{
    const int row = model_->rowOf(swipeKey_);
    if (row >= 0)
        viewport()->update(rowRect(row));
}

void ChatMessageView::paintSwipeFeedback(QPainter& painter, const QRect& bubble, qreal offset) const
{
    if (std::abs(offset) <= SwipeToReply::kFeedbackFrom)
        return;
    const qreal progress = qBound<qreal>(0, std::abs(offset) / SwipeToReply::kThreshold, 1);
    const qreal size = 28 * (0.75 + 0.3 * progress);
    // Behind the row, 14 px from the edge it moved away from.
    const qreal centreX = offset > 0 ? bubble.left() + 14 + 14 : bubble.right() - 14 - 14;
    const QRectF circle(centreX - size / 2, bubble.center().y() - size / 2, size, size);
    const QColor primary = AppColors::primaryOf(theme_);
    QColor fill = primary;
    fill.setAlphaF(progress >= 1 ? 0.92 : 0.22);
    painter.save();
    painter.setOpacity(progress);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    drawIconGlyph(painter, circle, kReplyGlyph, progress >= 1 ? QColor(Qt::white) : primary,
        int(std::lround(16 * (0.75 + 0.3 * progress))));
    painter.restore();
}

void ChatMessageView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    pressedAt_ = event->position().toPoint();
    voicePressForwarded_ = false;
    stopAnimation();
    // A press on a painted voice row puts the live player there at once and hands it the press (play, seek,
    // speed, transcript act on the pointer going down); a drag that follows seeks along the waveform.
    if (pressed_ && voiceServices_) {
        const QModelIndex index = indexAt(pressedAt_);
        if (index.isValid() && model_->rowAt(index.row()).kind == ChatListRow::Kind::message) {
            const BubbleHit hit = painter_->hitTest(paintedBubble(index.row()), bubbleRect(index.row()), pressedAt_);
            if (hit.action == BubbleAction::voice) {
                pressed_ = false;
                activateVoice(index.row(), hit, pressedAt_);
                voicePressForwarded_ = bool(voicePlayer_);
            }
        }
    }
    if (pressed_)
        longPressTimer_->start();
}

void ChatMessageView::onLongPress()
{
    if (!pressed_ || swiping_)
        return;
    const QModelIndex index = indexAt(pressedAt_);
    if (!index.isValid() || model_->rowAt(index.row()).kind != ChatListRow::Kind::message)
        return;
    // The press is used up: its release is no tap.
    pressed_ = false;
    const BubbleHit hit = painter_->hitTest(paintedBubble(index.row()), bubbleRect(index.row()), pressedAt_);
    emit longPressed(model_->rowAt(index.row()).key, hit);
}

void ChatMessageView::forwardToVoicePlayer(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    if (!voicePlayer_)
        return;
    const QPointF local = QPointF(at - voicePlayer_->geometry().topLeft());
    QMouseEvent forwarded(type, local, QPointF(voicePlayer_->mapToGlobal(local.toPoint())), Qt::LeftButton, buttons,
        Qt::NoModifier);
    QCoreApplication::sendEvent(voicePlayer_, &forwarded);
}

void ChatMessageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (longPressTimer_->isActive() && (at - pressedAt_).manhattanLength() > kTapSlop)
        longPressTimer_->stop();
    if (voicePressForwarded_) {
        if (event->buttons() & Qt::LeftButton)
            forwardToVoicePlayer(QEvent::MouseMove, at, event->buttons());
        return;
    }
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        // A sideways drag past the tap slop swipes the pressed row when it can be replied to.
        if (!swiping_) {
            const QPoint travel = at - pressedAt_;
            if (std::abs(travel.x()) > kTapSlop && std::abs(travel.x()) > std::abs(travel.y())) {
                const QModelIndex pressedIndex = indexAt(pressedAt_);
                if (pressedIndex.isValid() && model_->rowAt(pressedIndex.row()).kind == ChatListRow::Kind::message
                    && SwipeToReply::isEnabledFor(model_->rowAt(pressedIndex.row()).bubble->message)) {
                    beginSwipe(pressedIndex.row());
                }
            }
        }
        if (swiping_) {
            swipe_.update(at.x() - swipeLastX_);
            swipeLastX_ = at.x();
            swipePainted_ = swipe_.offset();
            updateSwipedRow();
            return;
        }
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        viewport()->unsetCursor();
        return;
    }
    const ChatListRow& r = model_->rowAt(index.row());
    bool actionable = r.kind == ChatListRow::Kind::olderHistory && !loadingOlder_;
    if (r.kind == ChatListRow::Kind::message) {
        const BubbleHit hit = painter_->hitTest(paintedBubble(index.row()), bubbleRect(index.row()),
            event->position().toPoint());
        actionable = hit.action != BubbleAction::none && hit.action != BubbleAction::select;
    }
    if (actionable)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

ToolTipSpot ChatMessageView::toolTipSpotAt(QPoint at) const
{
    const QModelIndex index = indexAt(at);
    if (!index.isValid() || model_->rowAt(index.row()).kind != ChatListRow::Kind::message)
        return {};
    const QRect rect = bubbleRect(index.row());
    const BubbleHit hit = painter_->hitTest(paintedBubble(index.row()), rect, at);
    if (hit.toolTip.isEmpty())
        return {};
    ToolTipSpot spot;
    spot.text = hit.toolTip;
    spot.region = hit.region.translated(rect.topLeft());
    if (hit.action == BubbleAction::reaction) {
        spot.wakeMs = ReactionChips::kToolTipWakeMs;
        spot.showMs = ReactionChips::kToolTipShowMs;
        spot.above = true;
    } else if (hit.action == BubbleAction::quickReaction) {
        spot.wakeMs = QuickReactionBar::kToolTipWakeMs;
    }
    return spot;
}

void ChatMessageView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    longPressTimer_->stop();
    if (voicePressForwarded_ && event->button() == Qt::LeftButton) {
        voicePressForwarded_ = false;
        forwardToVoicePlayer(QEvent::MouseButtonRelease, at, event->buttons());
        return;
    }
    if (swiping_ && event->button() == Qt::LeftButton) {
        pressed_ = false;
        finishSwipe(true);
        return;
    }
    const bool tap = pressed_ && event->button() == Qt::LeftButton
        && (at - pressedAt_).manhattanLength() <= kTapSlop;
    pressed_ = false;
    if (!tap)
        return;
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return;
    const ChatListRow& r = model_->rowAt(index.row());
    if (r.kind == ChatListRow::Kind::olderHistory) {
        if (!loadingOlder_)
            emit olderHistoryTapped();
        return;
    }
    const BubbleHit hit = painter_->hitTest(paintedBubble(index.row()), bubbleRect(index.row()), at);
    // The press on a voice row already went to its live player.
    if (hit.action == BubbleAction::voice && voiceServices_)
        return;
    if (hit.action != BubbleAction::none)
        emit bubbleTapped(r.key, hit);
}

void ChatMessageView::setVoicePlayerServices(std::shared_ptr<VoicePlayerServices> services)
{
    voiceServices_ = std::move(services);
}

void ChatMessageView::activateVoice(int row, const BubbleHit& hit, const QPoint& at)
{
    const ChatListRow& r = model_->rowAt(row);
    if (!r.bubble)
        return;
    releaseVoicePlayer();
    const BubbleRow& bubble = *r.bubble;
    auto* player = new VoiceWaveformPlayer(bubble.roomId, bubble.message, bubble.isMine(), voiceServices_, viewport());
    player->restoreFace(VoiceFaceStates::instance().stateFor(bubble.message, bubble.isMine()));
    voicePlayer_ = player;
    voiceRowKey_ = r.key;
    voiceOffset_ = hit.region.topLeft();
    voiceHeightKey_ = VoiceFaceStates::instance().heightKey(bubble.message.eventId);
    VoiceFaceStates::instance().setLiveEventId(bubble.message.eventId);
    const QString eventId = bubble.message.eventId;
    connect(player, &VoiceWaveformPlayer::faceChanged, this, [this, player, eventId] {
        VoiceFaceStates::instance().keep(eventId, player->face());
        const size_t heightKey = VoiceFaceStates::instance().heightKey(eventId);
        if (heightKey == voiceHeightKey_)
            return;
        // The transcript box opened, closed or changed: the row is measured again.
        voiceHeightKey_ = heightKey;
        const int changed = model_->rowOf(voiceRowKey_);
        if (changed >= 0)
            dataChanged(model_->index(changed, 0), model_->index(changed, 0));
        placeVoicePlayer();
    });
    player->setGeometry(QRect(bubbleRect(row).topLeft() + voiceOffset_, hit.region.size()));
    player->show();
    // The press that opened the player is the player's first press (play, seek, speed or transcript).
    forwardToVoicePlayer(QEvent::MouseButtonPress, at, Qt::LeftButton);
    viewport()->update();
}

void ChatMessageView::releaseVoicePlayer()
{
    if (!voicePlayer_)
        return;
    VoiceFaceStates::instance().keep(voicePlayer_->eventId(), voicePlayer_->face());
    VoiceFaceStates::instance().setLiveEventId(std::nullopt);
    // Releasing the widget releases its audio player.
    delete voicePlayer_.data();
    voiceRowKey_.clear();
    viewport()->update();
}

void ChatMessageView::placeVoicePlayer()
{
    if (!voicePlayer_)
        return;
    const int row = model_->rowOf(voiceRowKey_);
    if (row < 0) {
        releaseVoicePlayer();
        return;
    }
    const QRect bubble = bubbleRect(row);
    const QRect target(bubble.topLeft() + voiceOffset_,
        QSize(voicePlayer_->width(), voicePlayer_->heightForWidth(voicePlayer_->width())));
    if (voicePlayer_->geometry() != target)
        voicePlayer_->setGeometry(target);
    const bool onScreen = target.intersects(viewport()->rect());
    if (voicePlayer_->isVisible() != onScreen)
        voicePlayer_->setVisible(onScreen);
}

void ChatMessageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void ChatMessageView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || model_->rowAt(index.row()).kind != ChatListRow::Kind::message)
        return;
    emit contextMenuRequested(model_->rowAt(index.row()).key, event->globalPos());
}

} // namespace zv
