#pragma once

#include <QList>
#include <QWidget>

class QVariantAnimation;

namespace zv::onboarding {

// One dot per slide: the current one a 28 × 7 green pill with a soft green glow, the others 7 × 7 faint white
// dots; a change of page animates size and colour over 300 ms.
class PageDots : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 300;

    explicit PageDots(int count, QWidget* parent = nullptr);

    void setCurrent(int index);
    int current() const { return current_; }
    // Each dot's box, as painted now.
    QList<QRectF> dotRects() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal weightOf(int index) const;

    int count_;
    int current_ = 0;
    int previous_ = 0;
    qreal progress_ = 1;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace zv::onboarding
