#include "features/discover/discover_widgets.h"

#include "core/theme/icon_glyph.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zv::discover {

namespace {

QFont iconFont(int pixelSize)
{
    return iconGlyphFont(pixelSize);
}

} // namespace

QLabel* glyphLabel(const QString& ligature, int pixelSize, const QColor& color, QWidget* parent)
{
    return textLabel(ligature, iconFont(pixelSize), color, parent);
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QAbstractButton* textButton(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton { border: none; background: transparent; color: %1; padding: 6px 8px; }"
                          "QToolButton:hover { text-decoration: underline; }"_s.arg(color.name()));
    return button;
}

ClampedLabel::ClampedLabel(const QString& text, const QFont& font, const QColor& color, int maxLines,
                           QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , color_(color)
    , maxLines_(maxLines)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString& text)
{
    text_ = text;
    updateGeometry();
    update();
}

void ClampedLabel::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QStringList ClampedLabel::linesFor(int width) const
{
    QStringList lines;
    if (width <= 0)
        return {text_};
    QTextLayout layout(text_, font());
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines_ - 1) {
            const QString rest = text_.mid(line.textStart());
            lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ClampedLabel::shownLines() const
{
    return linesFor(width());
}

int ClampedLabel::heightForWidth(int width) const
{
    return std::max<qsizetype>(1, linesFor(width).size()) * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    return {200, heightForWidth(200)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    return {40, fontMetrics().lineSpacing()};
}

void ClampedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    int y = 0;
    const int step = fontMetrics().lineSpacing();
    for (const QString& line : linesFor(width())) {
        painter.drawText(QRect(0, y, width(), step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
}

MiniAppTile::MiniAppTile(const MiniApp& app, QWidget* parent)
    : QAbstractButton(parent)
    , app_(app)
{
    setCursor(Qt::PointingHandCursor);
    setText(app.label);
    setAccessibleName(app.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MiniAppTile::sizeHint() const
{
    return {72, 60 + QFontMetrics(WidgetTheme::font(500, 12)).height() + 4};
}

void MiniAppTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - 52) / 2.0, 0, 52, 52);
    QColor fill = app_.color;
    fill.setAlphaF(underMouse() ? 0.18f : 0.10f);
    QPainterPath path;
    path.addRoundedRect(square, 16, 16);
    painter.fillPath(path, fill);
    painter.setFont(iconFont(26));
    painter.setPen(app_.color);
    painter.drawText(square, Qt::AlignCenter, app_.icon);

    const QFont labelFont = WidgetTheme::font(500, 12);
    painter.setFont(labelFont);
    painter.setPen(AppColors::textPrimary(WidgetTheme::of(this)));
    const QFontMetrics metrics(labelFont);
    const QRect textBox(0, 60, width(), height() - 60);
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(app_.label, Qt::ElideRight, width()));
}

} // namespace zv::discover
