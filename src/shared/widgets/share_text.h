#pragma once

#include <QString>

class QWidget;

namespace zv {

// The desktop stand-in for a share sheet: Linux has none, so the text goes to the clipboard and the page of
// `context` says so in its snack bar, ready to paste into another application.
void shareTextThroughClipboard(QWidget* context, const QString& text);

} // namespace zv
