#include "features/ai_config/ai_config_style.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

#include <QStyle>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString rgba(QColor colour, double alpha)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

} // namespace

QString aiConfigStyleSheet(const AppThemeData& theme)
{
    const QColor primary = AppColors::primaryOf(theme);
    const QString text = AppColors::textPrimary(theme).name();
    const QString secondary = AppColors::textSecondary(theme).name();
    const QString surface = AppColors::surface(theme).name();
    const QString border = AppColors::border(theme).name();
    const QString background = AppColors::background(theme).name();
    const QString green = ai_config_colours::green.name();
    const QString red = ai_config_colours::red.name();
    QString sheet;
    sheet += u"QWidget[aiRole=\"page\"] { background: %1; }"_s.arg(background);
    sheet += u"QScrollArea { background: transparent; border: none; }"_s;
    sheet += u"QWidget#ai_persona_viewport, QWidget#ai_persona_cards { background: transparent; }"_s;
    sheet += u"QLabel { color: %1; background: transparent; }"_s.arg(text);
    sheet += u"QLabel[aiRole=\"secondary\"] { color: %1; }"_s.arg(secondary);
    sheet += u"QLabel[aiRole=\"error\"] { color: %1; }"_s.arg(red);
    sheet += u"QLabel[aiRole=\"success\"] { color: %1; }"_s.arg(green);
    sheet += u"QLabel[aiRole=\"link\"] { color: %1; text-decoration: underline; }"_s.arg(primary.name());
    sheet += u"QLabel[aiRole=\"badge\"] { color: white; background: %1; border-radius: 8px; padding: 1px 8px; }"_s.arg(
        green);
    sheet += u"QLineEdit, QPlainTextEdit, QComboBox { color: %1; background: %2; border: 1px solid %3;"
             u" border-radius: 12px; padding: 8px 10px; selection-background-color: %4;"
             u" lineedit-password-character: 8226; }"_s.arg(text, surface, border, primary.name());
    sheet += u"QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 1px solid %1; }"_s.arg(primary.name());
    sheet += u"QLineEdit[readOnly=\"true\"] { color: %1; }"_s.arg(secondary);
    sheet += u"QLineEdit[aiInvalid=\"true\"] { border: 1px solid %1; }"_s.arg(red);
    sheet += u"QComboBox::drop-down { border: none; width: 30px; background: transparent; }"_s;
    sheet += u"QComboBox QAbstractItemView { color: %1; background: %2; border: 1px solid %3;"
             u" selection-background-color: %4; selection-color: %1; }"_s.arg(text, surface, border,
                                                                                rgba(primary, 0.18));
    sheet += u"QPushButton[aiChip=\"true\"] { color: %1; background: %2; border: 1px solid %3; border-radius: 15px;"
             u" padding: 5px 12px; }"_s.arg(text, surface, border);
    sheet += u"QPushButton[aiChip=\"true\"]:checked { color: %1; background: %2; border: 1px solid %1; }"_s.arg(
        primary.name(), rgba(primary, 0.16));
    sheet += u"QFrame[aiRole=\"card\"] { background: %1; border: 1px solid %2; border-radius: 14px; }"_s.arg(surface,
                                                                                                        border);
    sheet += u"QFrame[aiRole=\"cardOn\"] { background: %1; border: 1px solid %2; border-radius: 14px; }"_s.arg(
        surface, rgba(primary, 0.55));
    sheet += u"QFrame[aiRole=\"banner\"] { background: %1; border: 1px solid %2; border-radius: 16px; }"_s.arg(
        rgba(primary, 0.10), rgba(primary, 0.35));
    sheet += u"QFrame[aiRole=\"builtInKey\"] { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        rgba(ai_config_colours::green, 0.08), rgba(ai_config_colours::green, 0.45));
    sheet += u"QFrame[aiRole=\"testOk\"] { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        rgba(ai_config_colours::green, 0.10), green);
    sheet += u"QFrame[aiRole=\"testFail\"] { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        rgba(ai_config_colours::red, 0.10), red);
    sheet += u"QFrame[aiRole=\"divider\"] { background: %1; border: none; }"_s.arg(border);
    sheet += u"QToolButton[aiRole=\"persona\"] { color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
             u" padding: 10px 6px; }"_s.arg(secondary, surface, border);
    sheet += u"QToolButton[aiRole=\"personaOn\"] { color: %1; background: %2; border: 2px solid %1; border-radius: 14px;"
             u" padding: 9px 5px; font-weight: bold; }"_s.arg(primary.name(), rgba(primary, 0.14));
    sheet += u"QPushButton[aiRole=\"primaryButton\"] { color: white; background: %1; border: none; border-radius: 20px;"
             u" padding: 12px 20px; font-weight: bold; }"_s.arg(primary.name());
    sheet += u"QPushButton[aiRole=\"primaryButton\"]:hover { background: %1; }"_s.arg(
        AppColors::primaryHoverOf(theme).name());
    sheet += u"QPushButton[aiRole=\"outlinedButton\"] { color: %1; background: transparent; border: 1px solid %1;"
             u" border-radius: 12px; padding: 10px 16px; font-weight: bold; }"_s.arg(primary.name());
    sheet += u"QPushButton[aiRole=\"outlinedButton\"]:disabled { color: %1; border-color: %2; }"_s.arg(secondary,
                                                                                                      border);
    sheet += u"QPushButton[aiRole=\"textButton\"] { color: %1; background: transparent; border: none;"
             u" padding: 6px 8px; font-weight: bold; }"_s.arg(primary.name());
    return sheet;
}

void setAiRole(QWidget* widget, const QString& role)
{
    if (widget->property("aiRole").toString() == role)
        return;
    widget->setProperty("aiRole", role);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace zv

#include "core/theme/app_typography.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QComboBox>
#include <QFrame>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zv {

namespace {

class ChevronComboBox final : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        const QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
        const QPixmap chevron = glyphIcon(glyph::arrowDown, colour, 22).pixmap(22, 22);
        painter.drawPixmap(width() - 32, (height() - 22) / 2, chevron);
    }
};

} // namespace

QComboBox* aiComboBox(QWidget* parent)
{
    auto* combo = new ChevronComboBox(parent);
    combo->setFont(aiBodyFont());
    combo->setMinimumHeight(42);
    return combo;
}

QLineEdit* aiField(const QString& objectName, const QString& hint, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setFont(aiBodyFont());
    edit->setMinimumHeight(42);
    return edit;
}

QLabel* aiLabel(const QString& text, const QFont& font, const QString& role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    if (!role.isEmpty())
        label->setProperty("aiRole", role);
    return label;
}

QFont aiBodyFont()
{
    return AppTypography::bodyMedium().toFont(WidgetTheme::textScaler());
}

QFont aiSmallFont()
{
    return AppTypography::bodySmall().toFont(WidgetTheme::textScaler());
}

QLabel* aiSectionHeader(const QString& text, QWidget* parent)
{
    QLabel* label = aiLabel(text, AppTypography::titleSmall().withWeight(700).toFont(WidgetTheme::textScaler()),
                            u"section"_s, parent);
    label->setContentsMargins(0, 6, 0, 2);
    return label;
}

QLabel* aiIconLabel(const QString& ligature, const QColor& colour, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(glyphIcon(ligature, colour, pixelSize).pixmap(pixelSize, pixelSize));
    label->setFixedSize(pixelSize, pixelSize);
    return label;
}

QPushButton* aiChip(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("aiChip", true);
    button->setFont(WidgetTheme::font(QFont::Medium, 13));
    return button;
}

QPushButton* aiModelChip(const QString& id, QLineEdit* field, QWidget* parent)
{
    QPushButton* chip = aiChip(id, parent);
    QObject::connect(chip, &QPushButton::clicked, field, [chip, field, id] {
        chip->setChecked(true);
        if (field->text().trimmed() != id)
            field->setText(id);
    });
    return chip;
}

QPushButton* aiBusyButton(const QString& objectName, int height, BusySpinner** spinner, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setProperty("aiRole", u"outlinedButton"_s);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::Bold, 14));
    button->setMinimumHeight(height);
    const int size = height / 2 - 4;
    *spinner = new BusySpinner(size, button);
    (*spinner)->move(16, (height - size) / 2);
    (*spinner)->hide();
    return button;
}

QFrame* aiDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setProperty("aiRole", u"divider"_s);
    return line;
}

} // namespace zv
