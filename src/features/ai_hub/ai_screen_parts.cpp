#include "features/ai_hub/ai_screen_parts.h"

#include "core/theme/app_colors.h"
#include "platform/router/router.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv::aiscreen {

VanuAppBar* appBar(QWidget* screen, const QString& title, const QList<QWidget*>& actions,
    platform::router::Router* router)
{
    auto* bar = new VanuAppBar(title, actions, screen);
    bar->setCanGoBack(true);
    QPointer<platform::router::Router> guard = router;
    QObject::connect(bar, &VanuAppBar::backRequested, screen, [guard] { goBack(guard); });
    return bar;
}

void goBack(platform::router::Router* router)
{
    if (!router)
        return;
    if (router->canPop())
        router->pop();
    else
        router->go(u"/ai"_s);
}

QCoro::Task<bool> confirmDeletion(QWidget* context, QString title, QString text)
{
    QString confirmText = u"Xoá"_s;
    QString confirmName = u"ai_confirm_delete"_s;
    const bool confirmed = co_await confirmDestructive(context, std::move(title), std::move(text),
        std::move(confirmText), std::move(confirmName));
    co_return confirmed;
}

QCoro::Task<bool> confirmDestructive(QWidget* context, QString title, QString text, QString confirmText,
    QString confirmName)
{
    QPointer<QWidget> owner = context;
    const AlertFrame frame = makeAlertFrame(context, u"ai_confirm_dialog"_s);
    QDialog* dialog = frame.dialog;
    QVBoxLayout* column = frame.column;
    const AppThemeData theme = WidgetTheme::of(context);
    QLabel* heading = label(title, 700, 18, dialog);
    heading->setObjectName(u"ai_confirm_title"_s);
    setLabelColor(heading, AppColors::textPrimary(theme));
    column->addWidget(heading);
    QLabel* body = label(text, 400, 14, dialog);
    body->setObjectName(u"ai_confirm_text"_s);
    body->setWordWrap(true);
    setLabelColor(body, AppColors::textSecondary(theme));
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const auto textButton = [&](const QString& caption, const QString& name, const QColor& color) {
        auto* button = new QPushButton(caption, dialog);
        button->setObjectName(name);
        button->setFlat(true);
        button->setProperty("variant", "text");
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(WidgetTheme::font(600, 14));
        button->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 8px 14px; "
                              u"border-radius: 8px; min-height: 0px; }"
                              u"QPushButton:hover { background: rgba(127,127,127,0.12); }"_s.arg(color.name()));
        buttons->addWidget(button);
        return button;
    };
    QPushButton* cancel = textButton(u"Huỷ"_s, u"ai_confirm_cancel"_s, AppColors::primaryOf(theme));
    QPushButton* remove = textButton(confirmText, confirmName, QColor::fromRgb(kRed));
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<QDialog> guard = dialog;
    presentInWindow(dialog, context, true);
    auto finished = qCoro(dialog, &QDialog::finished, std::chrono::milliseconds{-1});
    const auto result = co_await finished;
    if (guard)
        guard->deleteLater();
    const bool accepted = result && *result == QDialog::Accepted;
    co_return accepted && !owner.isNull();
}

QLabel* label(const QString& text, int weight, double size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(WidgetTheme::font(weight, size));
    return label;
}

void setLabelColor(QLabel* label, const QColor& color)
{
    // A style sheet, as the application's style sheet re-polishes the labels inside scroll areas and a palette
    // set before that polish does not survive it.
    label->setStyleSheet(u"color: %1;"_s.arg(color.name(QColor::HexArgb)));
}

QWidget* centred(QWidget* content, int maxWidth, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(row);
    content->setMaximumWidth(maxWidth);
    layout->addStretch(0);
    layout->addWidget(content, 1);
    layout->addStretch(0);
    return row;
}

} // namespace zv::aiscreen
