#pragma once

#include <QWidget>

#include <optional>

namespace zv {

// A static loading placeholder: a white rounded rectangle of a given height and corner radius, as wide as
// given or as its parent.
class ShimmerBox : public QWidget
{
    Q_OBJECT

public:
    explicit ShimmerBox(std::optional<int> width, int height, qreal radius, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<int> width_;
    int height_;
    qreal radius_;
};

// A white placeholder circle of diameter 44.
class ShimmerCircle : public QWidget
{
    Q_OBJECT

public:
    explicit ShimmerCircle(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zv
