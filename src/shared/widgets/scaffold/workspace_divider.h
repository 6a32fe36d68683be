#pragma once

#include <QWidget>

namespace zv {

// The 5 px strip between two panes of the workspace. Dragging it reports the pointer's horizontal movement;
// a double click asks for the pane's default width. Highlighted while hovered or dragged.
class WorkspaceDivider : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 5;

    explicit WorkspaceDivider(QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    bool isDragging() const { return dragging_; }

signals:
    void dragged(double dx);
    void resetRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool hovered_ = false;
    bool dragging_ = false;
    double lastX_ = 0;
};

} // namespace zv
