#include "features/security_verification/widgets/verification_view_kit.h"

#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "features/security_verification/widgets/matrix_verification_qr_view.h"
#include "features/security_verification/widgets/verification_glyphs.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv::verification_view {

QVBoxLayout* centredColumn(QWidget* parent)
{
    auto* outer = new QHBoxLayout(parent);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    auto* holder = new QWidget(parent);
    holder->setMaximumWidth(520);
    holder->setLayout(column);
    column->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    outer->addWidget(holder, 100);
    outer->addStretch(1);
    return column;
}

QWidget* mark(char16_t glyph, QColor color, QWidget* parent, int pixelSize)
{
    return new GlyphMark(glyph, pixelSize, color, parent);
}

QLabel* title(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(WidgetTheme::font(700, 20));
    return label;
}

QLabel* detail(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(WidgetTheme::font(400, 14));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::textSecondary(WidgetTheme::of(parent)));
    label->setPalette(palette);
    return label;
}

QWidget* loading(const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* spinner = new BusySpinner(36, AppColors::primaryOf(WidgetTheme::of(parent)), box);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* label = detail(text, box);
    label->setObjectName(u"loadingText"_s);
    column->addWidget(label);
    column->addStretch(1);
    return box;
}

VanuButton* button(const QString& label, std::function<void()> action, QWidget* parent, VanuButtonVariant variant,
    char16_t glyph, QColor glyphColor)
{
    QIcon icon;
    if (glyph) {
        const QColor color = glyphColor.isValid() ? glyphColor
            : variant == VanuButtonVariant::primary ? QColor(Qt::white)
                                                    : AppColors::primaryOf(WidgetTheme::of(parent));
        icon = glyphIcon(glyph, color, 20);
    }
    auto* made = new VanuButton(label, std::move(action), variant, icon, IconPosition::leading, parent);
    made->setAccessibleName(label);
    return made;
}

VanuButton* busyButton(const QString& label, bool busy, std::function<void()> action, QWidget* parent)
{
    auto* made = button(busy ? QString() : label, std::move(action), parent);
    made->setAccessibleName(label);
    made->setEnabled(!busy);
    if (busy) {
        auto* row = new QHBoxLayout(made);
        row->addWidget(new BusySpinner(20, QColor(Qt::white), made), 0, Qt::AlignCenter);
    }
    return made;
}

QWidget* qrCard(const QByteArray& qrData, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(u"qrCard"_s);
    card->setStyleSheet(u"#qrCard { background: white; border-radius: 16px; }"_s);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(new MatrixVerificationQrView(MatrixQrPayload(qrData), 220, Qt::white,
                          platform::QrErrorCorrection::low, 16, card),
        0, Qt::AlignCenter);
    return card;
}

QWidget* scannerPanel(const QString& instruction, const QList<QWidget*>& buttons, QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(u"scannerPanel"_s);
    panel->setStyleSheet(u"#scannerPanel { background: %1; }"_s.arg(AppColors::surface(WidgetTheme::of(parent)).name()));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);
    column->addWidget(detail(instruction, panel));
    auto* row = new QHBoxLayout;
    for (QWidget* button : buttons) {
        button->setParent(panel);
        row->addWidget(button);
    }
    column->addLayout(row);
    return panel;
}

QColor successColor(const QWidget* widget)
{
    return VanuColors::defaultsFor(WidgetTheme::of(widget).brightness).success;
}

QColor errorColor(const QWidget* widget)
{
    return VanuColors::defaultsFor(WidgetTheme::of(widget).brightness).error;
}

} // namespace zv::verification_view
