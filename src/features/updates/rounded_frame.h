#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>

#include <optional>

namespace zv {

// A card: the theme's surface with a thin border and round corners, drawn by hand so the theme's palette
// keeps reaching everything inside it.
class RoundedFrame : public QFrame
{
    Q_OBJECT
public:
    explicit RoundedFrame(int radius, QWidget* parent = nullptr);

    // A fill of its own instead of the theme's surface; no border then.
    void setFill(const std::optional<QColor>& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
    std::optional<QColor> fill_;
};

// A small label on a coloured pill.
class ChipLabel : public QLabel
{
    Q_OBJECT
public:
    ChipLabel(QColor fill, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

} // namespace zv
