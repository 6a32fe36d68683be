#pragma once

#include <QAbstractButton>
#include <QColor>

namespace zv {

// An on/off switch: the thumb takes the accent when on (track: the accent at half opacity), the muted text
// colour when off (track: the border colour).
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    void setColors(const QColor& accent, const QColor& muted, const QColor& border);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
    QColor muted_;
    QColor border_;
};

} // namespace zv
