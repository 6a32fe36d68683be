#include "features/ai_assistant/ai_assistant_dialogs.h"

#include "core/theme/app_colors.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zv {

QDialog* assistantDialog(QWidget* parent, const QString& objectName, const AppThemeData& theme)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(u"QDialog { background: %1; border-radius: 16px; }"_s.arg(AppColors::surface(theme).name()));
    return dialog;
}

AssistantDialogButtons assistantDialogButtons(QWidget* parent, const AppThemeData& theme, const QString& cancelText,
                                              const QString& cancelName, const QString& actionText,
                                              const QString& actionName, const QColor& actionColour)
{
    AssistantDialogButtons buttons;
    buttons.row = new QHBoxLayout;
    buttons.row->addStretch(1);
    buttons.cancel = new QPushButton(cancelText, parent);
    buttons.cancel->setObjectName(cancelName);
    buttons.cancel->setFlat(true);
    buttons.cancel->setCursor(Qt::PointingHandCursor);
    buttons.cancel->setStyleSheet(
        u"QPushButton { background: transparent; color: %1; border: none; padding: 8px 14px; }"_s.arg(
            AppColors::textPrimary(theme).name()));
    buttons.action = new QPushButton(actionText, parent);
    buttons.action->setObjectName(actionName);
    buttons.action->setCursor(Qt::PointingHandCursor);
    buttons.action->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                  u" padding: 8px 16px; font-weight: 600; }"_s.arg(actionColour.name()));
    buttons.row->addWidget(buttons.cancel);
    buttons.row->addWidget(buttons.action);
    return buttons;
}

QString assistantFieldStyle(const QString& type, const AppThemeData& theme, const QString& padding)
{
    return u"%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 10px; padding: %5; }"_s.arg(
        type, AppColors::background(theme).name(), AppColors::textPrimary(theme).name(),
        AppColors::border(theme).name(), padding);
}

} // namespace zv
