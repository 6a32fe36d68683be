#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace zv {

// The assistant's small in-window dialogs: a rounded panel in the theme's surface colour that deletes itself once
// closed, and its row of a flat cancel button and a filled action button at the right.
QDialog* assistantDialog(QWidget* parent, const QString& objectName, const AppThemeData& theme);

struct AssistantDialogButtons
{
    QHBoxLayout* row = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* action = nullptr;
};

AssistantDialogButtons assistantDialogButtons(QWidget* parent, const AppThemeData& theme, const QString& cancelText,
                                              const QString& cancelName, const QString& actionText,
                                              const QString& actionName, const QColor& actionColour);

// The style sheet of a dialog's text field (`type`: "QLineEdit", "QPlainTextEdit") in the theme's colours.
QString assistantFieldStyle(const QString& type, const AppThemeData& theme, const QString& padding);

} // namespace zv
