#include "features/settings/widgets/appearance_cards.h"

#include "core/theme/accent_colors.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv::settings {

QString textSizeLabel(double scale)
{
    if (scale <= 0.95)
        return u"Nhỏ (90%)"_s;
    if (scale <= 1.05)
        return u"Vừa (100%)"_s;
    if (scale <= 1.15)
        return u"Lớn (110%)"_s;
    return u"Rất lớn (120%)"_s;
}

// --- ThemeGalleryCard ----------------------------------------------------------------------------------

ThemeGalleryCard::ThemeGalleryCard(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"Chọn phong cách của bạn"_s);
}

QSize ThemeGalleryCard::sizeHint() const
{
    return {400, 76};
}

void ThemeGalleryCard::refresh(const AppearanceView& view)
{
    view_ = view;
    applied_ = u"Đã áp dụng: "_s + view.preset.nameVi;
    setMinimumHeight(static_cast<int>(std::lround(view.scaler.scale(20) * 2 + 36)));
    update();
}

void ThemeGalleryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient soft(card.topLeft(), card.bottomRight());
    soft.setColorAt(0, QColor(59, 130, 246, view_.dark ? 46 : 26));
    soft.setColorAt(1, QColor(139, 92, 246, view_.dark ? 56 : 34));
    painter.setPen(QPen(QColor(99, 102, 241, view_.dark ? 90 : 60), 1));
    painter.setBrush(view_.page.cardSurface);
    painter.drawRoundedRect(card, 16, 16);
    painter.setBrush(soft);
    painter.drawRoundedRect(card, 16, 16);

    const QRectF tile(card.left() + 16, card.center().y() - 22, 44, 44);
    QLinearGradient tileGradient(tile.topLeft(), tile.bottomRight());
    tileGradient.setColorAt(0, QColor::fromRgba(0xFF3B82F6));
    tileGradient.setColorAt(1, QColor::fromRgba(0xFF8B5CF6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tileGradient);
    painter.drawRoundedRect(tile, 12, 12);
    drawIcon(painter, tile, glyph::palette, Qt::white, 24);

    const QRectF chevron(card.right() - 40, card.center().y() - 12, 24, 24);
    drawIcon(painter, chevron, glyph::chevronRight, view_.page.secondaryText, 24);

    const QFont titleFont = AppTypography::style(700, 15, 1.3, 0).toFont(view_.scaler);
    const QFont lineFont = AppTypography::style(500, 13, 1.3, 0).toFont(view_.scaler);
    const double textLeft = tile.right() + 14;
    const double textWidth = chevron.left() - 8 - textLeft;
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF lineMetrics(lineFont);
    const double block = titleMetrics.height() + 3 + lineMetrics.height();
    const double top = card.center().y() - block / 2;
    painter.setFont(titleFont);
    painter.setPen(view_.page.mainText);
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(u"Chọn phong cách của bạn"_s, Qt::ElideRight, textWidth));
    const QString prefix = u"Đã áp dụng: "_s;
    const double lineTop = top + titleMetrics.height() + 3;
    painter.setFont(lineFont);
    painter.setPen(view_.page.secondaryText);
    painter.drawText(QRectF(textLeft, lineTop, textWidth, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, prefix);
    const double prefixWidth = lineMetrics.horizontalAdvance(prefix);
    QFont nameFont = lineFont;
    nameFont.setWeight(QFont::Bold);
    painter.setFont(nameFont);
    painter.setPen(view_.primary);
    const double nameWidth = textWidth - prefixWidth;
    painter.drawText(QRectF(textLeft + prefixWidth, lineTop, nameWidth, lineMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont).elidedText(view_.preset.emoji + u" "_s + view_.preset.nameVi,
                                                        Qt::ElideRight, nameWidth));
}

// --- TextSizeCard --------------------------------------------------------------------------------------

const QList<double>& TextSizeCard::steps()
{
    static const QList<double> values = {0.9, 1.0, 1.1, 1.2};
    return values;
}

TextSizeCard::TextSizeCard(QWidget* parent)
    : SettingsCard(parent, 16)
    , title_(new QLabel(u"Cỡ chữ hiển thị"_s, this))
    , current_(new QLabel(this))
    , smallA_(new QLabel(u"A"_s, this))
    , largeA_(new QLabel(u"A"_s, this))
    , slider_(new QSlider(Qt::Horizontal, this))
{
    slider_->setRange(0, 3);
    slider_->setPageStep(1);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setCursor(Qt::PointingHandCursor);
    slider_->setAccessibleName(u"Cỡ chữ hiển thị"_s);
    connect(slider_, &QSlider::valueChanged, this, [this](int step) {
        if (!refreshing_)
            emit scaleChosen(steps().value(step));
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->addWidget(title_, 1);
    heading->addWidget(current_);
    column->addLayout(heading);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(12);
    sliderRow->addWidget(smallA_);
    sliderRow->addWidget(slider_, 1);
    sliderRow->addWidget(largeA_);
    column->addLayout(sliderRow);
    auto* labels = new QHBoxLayout;
    labels->setSpacing(4);
    for (double step : steps()) {
        auto* label = new QLabel(textSizeLabel(step), this);
        label->setAlignment(Qt::AlignCenter);
        stepLabels_.append(label);
        labels->addWidget(label, 1);
    }
    column->addLayout(labels);
}

void TextSizeCard::refresh(const AppearanceView& view)
{
    setColors(view.page.cardSurface, view.page.border);
    title_->setFont(AppTypography::style(600, 14, 1.4, 0.05).toFont(view.scaler));
    setTextColor(title_, view.page.mainText);
    current_->setText(textSizeLabel(view.settings.fontSizeScale));
    current_->setFont(AppTypography::style(700, 13, 1.4, 0.05).toFont(view.scaler));
    setTextColor(current_, view.primary);
    QFont small = AppTypography::style(600, 12, 1.2, 0).toFont(AppTextScaler());
    QFont large = AppTypography::style(700, 20, 1.2, 0).toFont(AppTextScaler());
    smallA_->setFont(small);
    largeA_->setFont(large);
    setTextColor(smallA_, view.page.secondaryText);
    setTextColor(largeA_, view.page.mainText);
    for (QLabel* label : stepLabels_) {
        label->setFont(AppTypography::style(500, 11, 1.3, 0).toFont(view.scaler));
        setTextColor(label, view.page.secondaryText);
    }
    // A stored factor between the steps shows at the nearest step.
    const double scale = view.settings.fontSizeScale;
    int nearest = 0;
    for (int i = 1; i < steps().size(); ++i) {
        if (std::abs(steps()[i] - scale) < std::abs(steps()[nearest] - scale))
            nearest = i;
    }
    slider_->setStyleSheet(pageSliderStyle(view));
    refreshing_ = true;
    slider_->setValue(nearest);
    refreshing_ = false;
}

// --- AccentChip / AccentColorCard ----------------------------------------------------------------------

AccentChip::AccentChip(int index, QWidget* parent)
    : QAbstractButton(parent)
    , index_(index)
{
    setCursor(Qt::PointingHandCursor);
    setText(availableAccentColors().value(index).name);
    setAccessibleName(text());
}

QSize AccentChip::sizeHint() const
{
    QFont bold = font_;
    bold.setWeight(QFont::Bold);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(text());
    return {14 + 18 + 8 + textWidth + 16, std::max(40, QFontMetrics(bold).height() + 18)};
}

void AccentChip::refresh(bool selected, const QColor& border, const QColor& text, const QFont& font)
{
    selected_ = selected;
    border_ = border;
    text_ = text;
    font_ = font;
    updateGeometry();
    update();
}

void AccentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = availableAccentColors().value(index_).color;
    const double borderWidth = selected_ ? 1.8 : 1.0;
    const QRectF pill = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QColor tint = color;
    tint.setAlphaF(0.15f);
    painter.setBrush(selected_ ? QBrush(tint) : QBrush(Qt::transparent));
    painter.setPen(QPen(selected_ ? color : border_, borderWidth));
    painter.drawRoundedRect(pill, 24, 24);

    const QRectF dot(pill.left() + 13, pill.center().y() - 9, 18, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(dot);
    if (selected_)
        drawIcon(painter, dot, glyph::check, Qt::white, 14);

    QFont label = font_;
    label.setWeight(selected_ ? QFont::Bold : QFont::Medium);
    painter.setFont(label);
    painter.setPen(selected_ ? color : text_);
    painter.drawText(QRectF(dot.right() + 8, pill.top(), pill.right() - dot.right() - 8, pill.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

AccentColorCard::AccentColorCard(QWidget* parent)
    : SettingsCard(parent, 16)
{
    auto* flow = new FlowLayout(this, 14, 14);
    flow->setContentsMargins(16, 16, 16, 16);
    for (int i = 0; i < availableAccentColors().size(); ++i) {
        auto* chip = new AccentChip(i, this);
        connect(chip, &QAbstractButton::clicked, this, [this, i] { emit accentChosen(i); });
        flow->addWidget(chip);
        chips_.append(chip);
    }
}

void AccentColorCard::refresh(const AppearanceView& view)
{
    setColors(view.page.cardSurface, view.page.border);
    const QFont font = AppTypography::style(500, 13, 1.3, 0).toFont(view.scaler);
    for (AccentChip* chip : chips_)
        chip->refresh(view.settings.accentColorIndex == chip->index(), view.page.border, view.page.mainText, font);
    layout()->invalidate();
}

// --- BubbleCornerOption / BubbleCornerCard -------------------------------------------------------------

BubbleCornerOption::BubbleCornerOption(const QString& label, double radius, QWidget* parent)
    : QAbstractButton(parent)
    , radius_(radius)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
}

QSize BubbleCornerOption::sizeHint() const
{
    return {110, 24 + 14 * 2 + 8 + QFontMetrics(font_).height()};
}

void BubbleCornerOption::refresh(bool selected, const QColor& primary, const QColor& border, const QColor& text,
                                 const QFont& font)
{
    selected_ = selected;
    primary_ = primary;
    border_ = border;
    text_ = text;
    font_ = font;
    setMinimumHeight(sizeHint().height());
    update();
}

void BubbleCornerOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double borderWidth = selected_ ? 2.0 : 1.0;
    const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QColor tint = primary_;
    tint.setAlphaF(0.12f);
    painter.setBrush(selected_ ? QBrush(tint) : QBrush(Qt::transparent));
    painter.setPen(QPen(selected_ ? primary_ : border_, borderWidth));
    painter.drawRoundedRect(box, 12, 12);

    const QRectF bubble(box.center().x() - 19, box.top() + 14, 38, 24);
    const double r = std::min(radius_, bubble.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary_);
    painter.drawRoundedRect(bubble, r, r);

    QFont label = font_;
    label.setWeight(selected_ ? QFont::Bold : QFont::Medium);
    painter.setFont(label);
    painter.setPen(selected_ ? primary_ : text_);
    painter.drawText(QRectF(box.left() + 4, bubble.bottom() + 8, box.width() - 8, box.bottom() - bubble.bottom() - 12),
                     Qt::AlignHCenter | Qt::AlignVCenter, QFontMetricsF(label).elidedText(text(), Qt::ElideRight, box.width() - 8));
}

BubbleCornerCard::BubbleCornerCard(QWidget* parent)
    : SettingsCard(parent, 16)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    const QList<std::pair<QString, double>> choices = {
        {u"Cổ điển (8px)"_s, 8.0}, {u"Chuẩn (16px)"_s, 16.0}, {u"Viên thuốc (22px)"_s, 22.0}};
    for (const auto& [label, radius] : choices) {
        auto* option = new BubbleCornerOption(label, radius, this);
        connect(option, &QAbstractButton::clicked, this, [this, radius = radius] { emit radiusChosen(radius); });
        row->addWidget(option, 1);
        options_.append(option);
    }
}

void BubbleCornerCard::refresh(const AppearanceView& view)
{
    setColors(view.page.cardSurface, view.page.border);
    const QFont font = AppTypography::style(500, 12, 1.3, 0).toFont(view.scaler);
    for (BubbleCornerOption* option : options_)
        option->refresh(view.settings.bubbleRadius == option->radius(), view.primary, view.page.border,
                        view.page.mainText, font);
}

} // namespace zv::settings
