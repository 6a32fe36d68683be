#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

class QVariantAnimation;

namespace zv::onboarding {

// Pages side by side, one filling the pager at a time, changed by dragging them sideways with the mouse (a swipe)
// or by animateToPage.
class SlidePager : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 380;

    explicit SlidePager(QWidget* parent = nullptr);

    // Adds a page after the others; the pager takes it as its child.
    void addPage(QWidget* page);
    int count() const { return int(pages_.size()); }
    QWidget* page(int index) const { return pages_.value(index); }

    // The page shown or being moved to.
    int currentPage() const { return current_; }
    // The scroll position in pages (1.5: halfway between the second and the third page).
    qreal position() const { return position_; }
    bool isAnimating() const;

    // Slides to `index` over 380 ms with an ease-in-out cubic curve.
    void animateToPage(int index);
    // Shows `index` at once.
    void jumpToPage(int index);

signals:
    // The page changed, by a swipe or by an animation.
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPosition(qreal position);
    void setCurrent(int index);
    void layoutPages();

    QList<QWidget*> pages_;
    QVariantAnimation* animation_ = nullptr;
    qreal position_ = 0;
    int current_ = 0;
    bool dragging_ = false;
    QPointF dragStart_;
    qreal dragStartPosition_ = 0;
    qint64 dragStartTime_ = 0;
};

} // namespace zv::onboarding
