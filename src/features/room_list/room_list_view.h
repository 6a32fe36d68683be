#pragma once

#include <QListView>
#include <QPoint>
#include <QTimer>

namespace zv {

class RoomListModel;
class RoomTileDelegate;

// The scrolling list of room rows: a RoomListModel painted by a RoomTileDelegate. It keeps the model's watch
// window on the visible rows and 400 px beyond them on each side, and turns a click into a tap, a press held
// for half a second or a right click into a request for the room's options.
class RoomListView final : public QListView
{
    Q_OBJECT

public:
    static constexpr int kWatchMargin = 400;
    static constexpr int kLongPressMs = 500;

    explicit RoomListView(RoomListModel* model, QWidget* parent = nullptr);

    RoomListModel* roomModel() const { return model_; }
    RoomTileDelegate* tileDelegate() const { return delegate_; }

    // The scroll position as a share of the scroll extent; 0 when nothing scrolls.
    double scrollFraction() const;

signals:
    // A room or placeholder row was tapped.
    void rowTapped(int row);
    // A room row was long-pressed or right-clicked at `globalPos`.
    void optionsRequested(int row, QPoint globalPos);
    // The list scrolled; `fraction` as scrollFraction() gives it, `maximum` the scroll extent.
    void scrolled(double fraction, int maximum);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateWatchWindow();

    RoomListModel* model_;
    RoomTileDelegate* delegate_;
    QTimer longPress_;
    int pressedRow_ = -1;
    QPoint pressedAt_;
    bool longPressed_ = false;
};

} // namespace zv
