#include "features/ai_hub/face_tag_widgets.h"

#include "core/services/face/face_directory_model.h"
#include "core/services/face/face_engine.h"
#include "core/theme/app_colors.h"
#include "features/ai_hub/ai_screen_parts.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zv::facetags {

namespace {

const char* const kKindProperty = "faceButtonKind";
const char* const kToneProperty = "faceBoxTone";

QString rgba(const QColor& color, double alpha)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

QString buttonSheet(ButtonKind kind, const AppThemeData& theme)
{
    const QColor primary = AppColors::primaryOf(theme);
    const QColor red = QColor::fromRgb(kRed);
    const QColor disabledText = AppColors::textSecondary(theme);
    QString base = u"QPushButton { border-radius: 10px; padding: 9px 16px; min-height: 0px; %1 }"
                   u"QPushButton:disabled { color: %2; %3 }"_s;
    switch (kind) {
    case ButtonKind::filled:
        return base.arg(u"background: %1; color: white; border: none;"_s.arg(primary.name()), rgba(disabledText, 0.8),
                   u"background: %1; border: none;"_s.arg(rgba(disabledText, 0.18)))
            + u"QPushButton:hover:!disabled { background: %1; }"_s.arg(AppColors::primaryHoverOf(theme).name());
    case ButtonKind::outlined:
        return base.arg(u"background: transparent; color: %1; border: 1px solid %1;"_s.arg(primary.name()),
                   rgba(disabledText, 0.7), u"border: 1px solid %1;"_s.arg(rgba(disabledText, 0.35)))
            + u"QPushButton:hover:!disabled { background: %1; }"_s.arg(rgba(primary, 0.08));
    case ButtonKind::text:
        return base.arg(u"background: transparent; color: %1; border: none;"_s.arg(primary.name()),
                   rgba(disabledText, 0.7), u"background: transparent;"_s)
            + u"QPushButton:hover:!disabled { background: %1; }"_s.arg(rgba(primary, 0.08));
    case ButtonKind::danger:
        return base.arg(u"background: %1; color: white; border: none;"_s.arg(red.name()), rgba(disabledText, 0.8),
            u"background: %1; border: none;"_s.arg(rgba(disabledText, 0.18)));
    case ButtonKind::dangerOutlined:
        return base.arg(u"background: transparent; color: %1; border: 1px solid %1;"_s.arg(red.name()),
                   rgba(disabledText, 0.7), u"border: 1px solid %1;"_s.arg(rgba(disabledText, 0.35)))
            + u"QPushButton:hover:!disabled { background: %1; }"_s.arg(rgba(red, 0.08));
    }
    return {};
}

} // namespace

QPushButton* button(const QString& text, ButtonKind kind, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setProperty(kKindProperty, static_cast<int>(kind));
    made->setCursor(Qt::PointingHandCursor);
    made->setFont(WidgetTheme::font(600, 14));
    made->setStyleSheet(buttonSheet(kind, WidgetTheme::of(parent)));
    return made;
}

QLabel* label(const QString& text, int weight, double size, QWidget* parent)
{
    QLabel* made = aiscreen::label(text, weight, size, parent);
    made->setWordWrap(true);
    return made;
}

QLabel* box(const QString& text, const char* tone, QWidget* parent, bool withSymbol)
{
    QString symbol = u"ⓘ  "_s;
    if (!withSymbol)
        symbol.clear();
    if (qstrcmp(tone, "error") == 0 || qstrcmp(tone, "warning") == 0)
        symbol = withSymbol ? u"⚠  "_s : QString();
    QLabel* made = label(symbol + text, 500, 13.5, parent);
    made->setProperty(kToneProperty, QString::fromLatin1(tone));
    made->setObjectName(u"face_box_"_s + QString::fromLatin1(tone));
    return made;
}

void restyle(QWidget* root, const AppThemeData& theme)
{
    for (QPushButton* made : root->findChildren<QPushButton*>()) {
        const QVariant kind = made->property(kKindProperty);
        if (kind.isValid())
            made->setStyleSheet(buttonSheet(static_cast<ButtonKind>(kind.toInt()), theme));
    }
    for (QLabel* made : root->findChildren<QLabel*>()) {
        const QString tone = made->property(kToneProperty).toString();
        if (tone.isEmpty())
            continue;
        QColor color = AppColors::primaryOf(theme);
        if (tone == u"error"_s)
            color = QColor::fromRgb(kRed);
        else if (tone == u"warning"_s)
            color = QColor::fromRgb(kAmber);
        const QColor textColor = theme.isDark() ? color.lighter(135) : color.darker(210);
        made->setStyleSheet(u"QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
                            u"padding: 10px 12px; }"_s.arg(rgba(color, 0.12), textColor.name(), rgba(color, 0.45)));
    }
}

QString withoutExceptionPrefix(QString text)
{
    const qsizetype at = text.indexOf(u"Exception: "_s);
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

QString failureText(const std::exception& error)
{
    if (const auto* directory = dynamic_cast<const FaceDirectoryException*>(&error))
        return directory->message();
    if (const auto* engine = dynamic_cast<const FaceEngineException*>(&error))
        return engine->message();
    return withoutExceptionPrefix(QString::fromUtf8(error.what()));
}

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return failureText(error);
    } catch (...) {
        return u"Lỗi không xác định"_s;
    }
}

} // namespace zv::facetags
