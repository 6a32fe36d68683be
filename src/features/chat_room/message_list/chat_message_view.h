#pragma once

#include "core/theme/app_theme.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/chat_room/message_list/swipe_to_reply.h"
#include "features/voice_views/voice_waveform_player.h"

#include <QAbstractItemView>
#include <QTimer>
#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace zv {

class VoicePlayerServices;

class ChatMessageModel;
class ChatRowPainter;
struct ToolTipSpot;

// The painted, virtualised view of the message rows. The newest row sits at the bottom; positions are kept as
// the distance of the view from the newest end (offset 0 shows the newest message), so history arriving at the
// top never moves what is on screen. Only rows near the viewport are measured: the others count with an
// estimate until they come close, and measuring keeps the row being read where it was.
class ChatMessageView final : public QAbstractItemView
{
    Q_OBJECT

public:
    static constexpr int kMargin = 16;
    static constexpr int kCompactMargin = 8;
    // Rows this far beyond the viewport are measured ahead of being scrolled in.
    static constexpr int kMeasureExtent = 600;
    static constexpr int kOlderRowHeight = 56;

    ChatMessageView(ChatMessageModel* model, ChatRowPainter* painter, QWidget* parent = nullptr);
    ~ChatMessageView() override;

    // Distance from the newest end and its largest value.
    qreal offset() const { return offset_; }
    qreal maxOffset() const;
    // Moves the view (clamped to 0..maxOffset) without animation.
    void setOffset(qreal offset);
    // Animates to the newest end.
    void animateToNewest();
    void stopAnimation();

    // The row's box in viewport coordinates under the current layout (estimated rows included).
    QRect rowRect(int row) const;
    // What names itself under a point of the viewport (a chip, a quick-bar control, a file card's button...),
    // with how long the pointer rests before its tooltip shows.
    ToolTipSpot toolTipSpotAt(QPoint at) const;
    // Whether the row has been measured at the current width.
    bool isMeasured(int row) const;
    // Measures these rows now (inclusive range, clamped).
    void measureRows(int first, int last);
    // The offset that puts the row's top at `alignment` of the free height (0 top, 1 bottom), clamped.
    qreal offsetShowing(int row, double alignment) const;

    // Moves the view so that the row's top sits at `alignment` of the free height, measuring the rows around it
    // until its place holds (at most `rounds` times); whether the row then meets the viewport.
    bool placeRow(int row, double alignment, int rounds);

    // The row the reader is looking at: the topmost row whose top lies inside the viewport, and that top.
    struct Anchor
    {
        QString key;
        qreal top = 0;
    };
    std::optional<Anchor> anchor() const;
    // Moves the view so that the anchor's row has its top where it was; nothing when within half a pixel.
    void restoreAnchor(const Anchor& anchor);

    void setHighlight(const std::optional<QString>& eventId, const std::optional<QString>& query);
    void setLoadingOlder(bool loading);
    void setCompact(bool compact);
    void setTheme(const AppThemeData& theme);
    void refreshLayout();

    // What the live player of a voice message uses of the room service; without it voice rows stay painted.
    void setVoicePlayerServices(std::shared_ptr<VoicePlayerServices> services);
    // The live player over the voice row being played, if any.
    VoiceWaveformPlayer* voicePlayer() const { return voicePlayer_; }

    // The sideways offset a row is painted with now (a swipe to reply or its return), 0 at rest.
    qreal swipeOffset(const QString& key) const;

    QModelIndex indexAt(const QPoint& point) const override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void offsetChanged(qreal offset, qreal maxOffset);
    void olderHistoryTapped();
    void bubbleTapped(const QString& key, const zv::BubbleHit& hit);
    void contextMenuRequested(const QString& key, const QPoint& globalPos);
    // A message row was held down without moving: what lies under the press (a reaction chip, the bubble...).
    void longPressed(const QString& key, const zv::BubbleHit& hit);
    // A row was swiped past the threshold and released: reply to it.
    void replySwiped(const QString& key);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
        const QList<int>& roles = QList<int>()) override;
    void reset() override;

private:
    // Puts a live player over the voice row `row` (releasing the one over another row) and hands it the press.
    void activateVoice(int row, const BubbleHit& hit, const QPoint& at);
    void releaseVoicePlayer();
    // Keeps the live player over its row while the list scrolls and lays out, hidden while the row is off screen.
    void placeVoicePlayer();
    // Hands a mouse event at `at` (viewport coordinates) on to the live player.
    void forwardToVoicePlayer(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons);
    int estimateHeight(int row) const;
    int measureHeight(int row) const;
    int separatorHeight(int row) const;
    int layoutWidth() const;
    void ensurePrefix() const;
    // The rows whose boxes meet the band [top, bottom) of viewport coordinates.
    std::pair<int, int> rowsInBand(qreal top, qreal bottom) const;
    // Measures the rows near the viewport, keeping the reader's row in place.
    void layoutNearViewport();
    void syncScrollBar();
    int contentBottomMargin() const;
    int contentTopMargin() const;
    // The row's bubble as painted: the flashed one with its highlight and query.
    const BubbleRow& paintedBubble(int row) const;
    QRect bubbleRect(int row) const;
    // Swipe to reply: the drag of the row pressed, its painting and its return to rest.
    void beginSwipe(int row);
    void finishSwipe(bool released);
    void paintSwipeFeedback(QPainter& painter, const QRect& bubble, qreal offset) const;
    void updateSwipedRow();
    // The message row under the pointer at `at` (viewport coordinates; none when the pointer left) shows its
    // quick-reaction bar; the row it leaves stops showing it.
    void followPointer(const std::optional<QPoint>& at);
    // Follows the pointer after the rows moved under it.
    void followPointerAfterScroll();

    ChatMessageModel* model_;
    std::shared_ptr<VoicePlayerServices> voiceServices_;
    QPointer<VoiceWaveformPlayer> voicePlayer_;
    QString voiceRowKey_;
    // Where the live player sits in its bubble's box.
    QPoint voiceOffset_;
    size_t voiceHeightKey_ = 0;
    // The press that put the live player up is still held: its moves and release go on to the player (a drag
    // along the painted waveform seeks like one along the player's own).
    bool voicePressForwarded_ = false;
    ChatRowPainter* painter_;
    AppThemeData theme_ = AppTheme::light();
    qreal offset_ = 0;
    std::vector<int> heights_;
    std::vector<char> measured_;
    mutable std::vector<qint64> below_;
    mutable bool prefixDirty_ = true;
    int measuredWidth_ = -1;
    bool syncing_ = false;
    bool compact_ = false;
    bool loadingOlder_ = false;
    std::optional<QString> highlightedId_;
    std::optional<QString> highlightQuery_;
    // Deletes itself once it stops (at the newest end or when stopped): the pointer clears with it.
    QPointer<QVariantAnimation> animation_;
    mutable BubbleRow flashed_;
    QPoint pressedAt_;
    bool pressed_ = false;
    // Fires while a press is held still: the long press of a message row.
    QTimer* longPressTimer_ = nullptr;
    void onLongPress();
    SwipeToReply swipe_;
    // The row being swiped or returning to rest, the pointer's last x and the offset painted now.
    QString swipeKey_;
    bool swiping_ = false;
    qreal swipeLastX_ = 0;
    qreal swipePainted_ = 0;
    QVariantAnimation* swipeReturn_ = nullptr;
    std::optional<QString> pointerKey_;
};

} // namespace zv
