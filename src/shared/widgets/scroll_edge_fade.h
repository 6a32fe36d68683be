#pragma once

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QScrollArea;
class QWidget;

namespace zv {

// Fades the content of a sideways-scrolling row over its last `width` px at each end it can still scroll towards,
// so that an item cut by that end reads as more to come rather than as a word or a card cut in half; an end the
// row cannot scroll past stays sharp. It follows the row's scrolling and size and goes with the scroll area.
// Call it once the area holds its content widget.
class ScrollEdgeFade : public QObject
{
public:
    static constexpr int kWidth = 28;

    static ScrollEdgeFade* attach(QScrollArea* area, int width = kWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScrollEdgeFade(QScrollArea* area, int width);
    void update();

    QScrollArea* area_;
    QPointer<QGraphicsOpacityEffect> effect_;
    int width_;
};

} // namespace zv
