#pragma once

#include "features/chat_room/message_actions/message_action_catalogue.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace zv {

// The compact context menu of a message, painted in one widget ("message_context_menu") over a transparent
// barrier that covers the window ("Đóng thao tác tin nhắn"): the reaction row, three groups of rows, the AI row
// and the footer icons, separated by thin dividers. It is placed from the estimate of its height so that it shows
// in the frame it opens in, and fades in over 110 ms. A click beside it or Escape closes it; an entry closes it
// and then runs.
class MessageContextMenu : public QWidget
{
    Q_OBJECT

public:
    // What an entry runs: its id, and the emoji for a reaction.
    using Handler = std::function<void(MessageActionId id, const QString& emoji)>;

    // How long the pointer rests on a footer icon before its tooltip shows.
    static constexpr int kToolTipDelayMs = 250;

    // Opens over `overlay` (the window's content) at `at`, in the overlay's coordinates.
    static MessageContextMenu* open(QWidget* overlay, QPoint at, ContextMenuContent content, Handler handler);

    enum class ItemKind { reaction, moreReactions, row, aiPill, footer };
    struct Item
    {
        ItemKind kind;
        MessageMenuEntry entry;
        QString emoji;
        QRectF rect;
    };
    const std::vector<Item>& items() const { return items_; }
    // The item of that action (and emoji, for a reaction); null when the menu has none.
    const Item* itemOf(MessageActionId id, const QString& emoji = {}) const;
    // Runs an item as a click would.
    void activate(const Item& item);
    // The barrier the menu sits on.
    QWidget* barrier() const { return barrier_; }
    // The content's full height (the panel may be shorter and scroll).
    int contentHeight() const { return int(contentHeight_); }
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    MessageContextMenu(QWidget* barrier, ContextMenuContent content, Handler handler);
    void layoutItems();
    const Item* itemAt(QPointF point) const;

    QPointer<QWidget> barrier_;
    ContextMenuContent content_;
    Handler handler_;
    std::vector<Item> items_;
    std::vector<qreal> dividers_;
    QRectF aiRow_;
    qreal contentHeight_ = 0;
    qreal scroll_ = 0;
    qreal opacity_ = 0;
    int hovered_ = -1;
    bool closing_ = false;
};

} // namespace zv
