#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace zv {

// A panel over the room media viewer: a dimmed barrier and a centred dark slate box (corners rounded 16) with a
// title line, a column of content and a row of actions. Escape or a click on the barrier ends it unaccepted.
// It deletes itself once finished.
class RoomMediaPanel : public QWidget
{
    Q_OBJECT

public:
    RoomMediaPanel(QWidget* viewer, char16_t glyph, const QString& title);

    // The information panel of one item ("Thông tin chi tiết").
    static RoomMediaPanel* info(QWidget* viewer, const TimelineMessage& message);
    // Asks before a file from the room is opened by another application.
    static RoomMediaPanel* confirmOpenOutside(QWidget* viewer, const QString& fileName);

    QVBoxLayout* body() const { return body_; }
    QWidget* box() const { return box_; }
    // An action at the end of the row; it finishes the panel, accepted or not.
    QPushButton* addAction(const QString& label, bool accepts, bool primary);
    // One row of the information panel: a small grey label over a selectable value.
    void addInfoRow(const QString& label, const QString& value);
    void finish(bool accepted);

signals:
    void finished(bool accepted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* box_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* actions_ = nullptr;
    bool finished_ = false;
};

} // namespace zv
