#include "shared/widgets/tooltip_delay.h"

#include <QProxyStyle>
#include <QWidget>

namespace zv {

namespace {

// The application's style with one hint changed: how long the pointer rests before a tooltip wakes up.
class ToolTipDelayStyle : public QProxyStyle
{
public:
    explicit ToolTipDelayStyle(int delayMs) : delayMs_(delayMs) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return delayMs_;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int delayMs_;
};

} // namespace

void setToolTipDelay(QWidget* widget, int delayMs)
{
    if (!widget)
        return;
    auto* style = new ToolTipDelayStyle(delayMs);
    style->setParent(widget);
    widget->setStyle(style);
}

} // namespace zv
