#pragma once

#include "features/chat_room/message_actions/message_action_catalogue.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;

namespace zv {

// One button of the options grid: a 40 px circle tinted with the accent holding the icon, an optional green
// badge at its top right, and the label under it (11 px, at most two lines).
class MessageActionGridItem : public QWidget
{
    Q_OBJECT

public:
    MessageActionGridItem(MessageMenuEntry entry, QWidget* parent = nullptr);
    const MessageMenuEntry& entry() const { return entry_; }
    QSize sizeHint() const override;

signals:
    void tapped();
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MessageMenuEntry entry_;
    bool hovered_ = false;
    bool longPressFired_ = false;
    class QTimer* pressTimer_ = nullptr;
};

// "Thao tác tin nhắn": a centred dialog (20 px corners, at most 400 px wide) over a dimmed window with a
// close button, the reaction pill (❤️ 👍 😆 😲 😭 😡 and a plus) and the action grid, four buttons a row. Any
// entry closes it and then runs; an emoji of the pill starts its reaction and then closes it. A tap beside it
// or Escape closes it.
class MessageOptionsDialog : public QWidget
{
    Q_OBJECT

public:
    using Handler = std::function<void(MessageActionId id, const QString& emoji)>;
    // Asked each time the grid is laid out: pinned and starred are read afresh.
    using GridSource = std::function<std::vector<MessageMenuEntry>()>;

    static MessageOptionsDialog* open(QWidget* context, GridSource grid, Handler handler,
        std::function<void()> onDetailsLongPress);

    QWidget* panel() const { return panel_; }
    std::vector<MessageActionGridItem*> gridItems() const;
    MessageActionGridItem* gridItem(MessageActionId id) const;
    // Runs an emoji of the pill as a tap would.
    void tapEmoji(const QString& emoji);
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MessageOptionsDialog(QWidget* window, GridSource grid, Handler handler, std::function<void()> onDetailsLongPress);
    void build();
    void fillGrid();
    void place();
    void run(MessageActionId id, const QString& emoji);

    GridSource grid_;
    Handler handler_;
    std::function<void()> onDetailsLongPress_;
    QWidget* panel_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    bool closing_ = false;
};

} // namespace zv
