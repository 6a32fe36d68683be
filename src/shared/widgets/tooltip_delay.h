#pragma once

class QWidget;

namespace zv {

// Makes `widget`'s tooltips appear after `delayMs` of hovering instead of the platform's default wait. Only this
// widget is affected (its children keep their own style); the style it installs lives as long as the widget.
void setToolTipDelay(QWidget* widget, int delayMs);

} // namespace zv
