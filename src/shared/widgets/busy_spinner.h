#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace zv {

// A small turning arc that says work is under way. It draws in the theme's primary colour unless it is given
// one, and turns only while it is shown.
class BusySpinner : public QWidget
{
    Q_OBJECT

public:
    explicit BusySpinner(int size, QWidget* parent = nullptr);
    BusySpinner(int size, const QColor& color, QWidget* parent = nullptr);

    void setColor(std::optional<QColor> color);
    // The colour it draws in now.
    QColor color() const;
    bool isTurning() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<QColor> color_;
    QTimer timer_;
    int angle_ = 0;
};

} // namespace zv
