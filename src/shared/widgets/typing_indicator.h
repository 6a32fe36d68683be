#pragma once

#include <QColor>
#include <QWidget>

#include <array>

class QVariantAnimation;

namespace zv {

// Three dots that rise one after another, endlessly, while someone is typing: a 1.2 s cycle in which dot i
// moves over [0.2 i, min(0.4 + 0.2 i, 1)] of the cycle, rising at most 4 px and coming back down.
class TypingIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 1200;

    explicit TypingIndicator(const QColor& color, QWidget* parent = nullptr);

    // How high each dot is drawn above its rest position at a point of the cycle (0 to 1).
    static std::array<qreal, 3> liftsAt(qreal cycleProgress);

    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    qreal progress_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace zv
