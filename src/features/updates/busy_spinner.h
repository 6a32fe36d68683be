#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace zv {

// A small turning arc that says work is under way.
class BusySpinner : public QWidget
{
    Q_OBJECT
public:
    explicit BusySpinner(int size, QColor color, QWidget* parent = nullptr);

    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

} // namespace zv
