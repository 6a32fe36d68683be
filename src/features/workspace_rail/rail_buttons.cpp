#include "features/workspace_rail/rail_buttons.h"

#include "core/theme/app_colors.h"
#include "features/workspace_rail/rail_look.h"
#include "features/workspace_rail/rail_badges.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kRailWidth = 68;
constexpr int kTileRadius = 14;
constexpr int kIconSize = 22;
constexpr int kSpaceTile = 44;
constexpr int kAvatar = 38;
const QColor kBadgeRed(0xEF, 0x44, 0x44);
const QColor kBadgeBorder(0x0F, 0x17, 0x2A);
const QColor kPresenceGreen(0x10, 0xB9, 0x81);

namespace rail_glyph {
constexpr char16_t switchAccount = 0xe8d4;
constexpr char16_t dropDown = 0xe5c5;
constexpr char16_t add = 0xe145;
} // namespace glyph


// The red count at a tile's top right corner, `outside` pixels beyond it (negative: inside).
void paintCountBadge(QPainter& painter, const QRectF& tile, int count, double outside)
{
    const QString text = railCountText(count);
    const QFont font = WidgetTheme::font(QFont::ExtraBold, 9.5, 0);
    const double inset = count < 10 ? 4 : 4.5;
    const double width = std::max(18.0, QFontMetricsF(font).horizontalAdvance(text) + 2 * inset + 3);
    const QRectF pill(tile.right() + outside - width, tile.top() - outside, width, 18);
    painter.setPen(QPen(kBadgeBorder, 1.5));
    painter.setBrush(kBadgeRed);
    painter.drawRoundedRect(pill, 9, 9);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(pill, Qt::AlignCenter, text);
}

} // namespace

void RailHoverButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void RailHoverButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

RailItemButton::RailItemButton(char16_t glyph, QWidget* parent) : RailHoverButton(parent), glyph_(glyph)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    fillAnimation_ = new QVariantAnimation(this);
    fillAnimation_->setDuration(200);
    connect(fillAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fill_ = value.toDouble();
        update();
    });
}

void RailItemButton::setLabel(const QString& label, const QString& badgeSuffix)
{
    label_ = label;
    badgeSuffix_ = badgeSuffix;
    setAccessibleName(label);
    refreshToolTip();
}

void RailItemButton::setBadge(int count, std::optional<QColor> color, const QString& badgeSuffix)
{
    badge_ = count;
    badgeColor_ = color;
    badgeSuffix_ = badgeSuffix;
    refreshToolTip();
    update();
}

void RailItemButton::setSelectedLook(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    fillAnimation_->stop();
    if (!isVisible()) {
        fill_ = selected ? 1 : 0;
        update();
        return;
    }
    fillAnimation_->setStartValue(fill_);
    fillAnimation_->setEndValue(selected ? 1.0 : 0.0);
    fillAnimation_->start();
}

void RailItemButton::refreshToolTip()
{
    setToolTip(badge_ > 0 ? u"%1 (%2%3)"_s.arg(label_).arg(badge_).arg(badgeSuffix_) : label_);
}

QSize RailItemButton::sizeHint() const
{
    return {kRailWidth, kTile + 6};
}


void RailItemButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF tile((width() - kTile) / 2.0, (height() - kTile) / 2.0, kTile, kTile);
    const QColor primary = AppColors::primaryOf(theme);
    const double hover = (underMouse() || hasFocus()) ? 0.22 : 0.0;
    const double amount = std::max(fill_, hover);
    if (amount > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(rail_look::withAlpha(primary, amount));
        painter.drawRoundedRect(tile, kTileRadius, kTileRadius);
        if (selected_ && !WidgetTheme::isDark(this)) {
            // The light rail is itself a shade of the primary colour: a ring keeps the selection visible.
            painter.setPen(QPen(rail_look::withAlpha(Qt::white, 0.85 * fill_), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), kTileRadius - 1, kTileRadius - 1);
        }
    }
    drawMaterialGlyph(painter, tile, glyph_, rail_look::withAlpha(Qt::white, selected_ ? 1.0 : 0.7), kIconSize);

    if (badge_ > 0) {
        paintCountBadge(painter, tile, badge_, -3);
    } else if (showsDot()) {
        const QRectF dot(tile.right() - 7 - 8, tile.top() + 7, 8, 8);
        painter.setPen(QPen(kBadgeBorder, 1.5));
        painter.setBrush(*badgeColor_);
        painter.drawEllipse(dot);
    }
}

SpaceButton::SpaceButton(const QString& spaceId, const QString& name, QWidget* parent)
    : RailHoverButton(parent), spaceId_(spaceId), name_(name)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(name);
}

QString SpaceButton::letter() const
{
    const QString trimmed = name_.trimmed();
    if (trimmed.isEmpty())
        return u"S"_s;
    // The first character as the user sees it, a surrogate pair kept whole.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QSize SpaceButton::sizeHint() const
{
    return {kRailWidth, kSpaceTile + 10};
}

void SpaceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF tile((width() - kSpaceTile) / 2.0, (height() - kSpaceTile) / 2.0, kSpaceTile, kSpaceTile);
    if (selected_) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(AppColors::primaryOf(theme));
        painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 12, 12);
    } else {
        painter.setPen(QPen(rail_look::withAlpha(Qt::white, 0.2), 1));
        painter.setBrush(rail_look::withAlpha(Qt::white, underMouse() ? 0.2 : 0.12));
        painter.drawEllipse(tile.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.setPen(Qt::white);
    painter.setFont(WidgetTheme::font(QFont::Bold, 16, 0));
    painter.drawText(tile, Qt::AlignCenter, letter());
    if (badge_ > 0)
        paintCountBadge(painter, tile, badge_, 3);
}

RailAvatarButton::RailAvatarButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    avatar_ = new VanuAvatar(kAvatar, this);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dot_ = rail_look::dot(this, 10, kPresenceGreen, kBadgeBorder, 1.5);
    dot_->raise();
}

void RailAvatarButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    const QRect box((width() - kAvatar) / 2, (height() - kAvatar) / 2, kAvatar, kAvatar);
    avatar_->setGeometry(box);
    dot_->move(box.right() - dot_->width() + 3, box.bottom() - dot_->height() + 3);
}

QSize RailAvatarButton::sizeHint() const
{
    return {kRailWidth, kAvatar + 12};
}

void RailAvatarButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        emit secondaryClicked();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void RailAvatarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF box((width() - kAvatar) / 2.0, (height() - kAvatar) / 2.0, kAvatar, kAvatar);
    const QRectF ring = box.adjusted(-3, -3, 3, 3);
    painter.setPen(QPen(ringActive_ ? QColor(Qt::white) : rail_look::withAlpha(AppColors::primaryOf(theme), 0.6), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
}

RailGlyphButton::RailGlyphButton(Shape shape, QWidget* parent) : RailHoverButton(parent), shape_(shape)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize RailGlyphButton::sizeHint() const
{
    return shape_ == Shape::chip ? QSize(kRailWidth, 30) : QSize(kRailWidth, 48);
}


void RailGlyphButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (shape_ == Shape::chip) {
        const QRectF chip((width() - 44) / 2.0, (height() - 24) / 2.0, 44, 24);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rail_look::withAlpha(Qt::white, underMouse() ? 0.16 : 0.08));
        painter.drawRoundedRect(chip, 8, 8);
        drawMaterialGlyph(painter, QRectF(chip.left() + 3, chip.top(), 22, chip.height()), rail_glyph::switchAccount,
                          rail_look::withAlpha(Qt::white, 0.85), 16);
        drawMaterialGlyph(painter, QRectF(chip.left() + 22, chip.top(), 20, chip.height()), rail_glyph::dropDown,
                          rail_look::withAlpha(Qt::white, 0.85), 16);
        return;
    }
    const QRectF circle((width() - 40) / 2.0, (height() - 40) / 2.0, 40, 40);
    painter.setPen(QPen(rail_look::withAlpha(Qt::white, 0.35), 1.5));
    painter.setBrush(underMouse() ? rail_look::withAlpha(Qt::white, 0.12) : QColor(Qt::transparent));
    painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    drawMaterialGlyph(painter, circle, rail_glyph::add, Qt::white, 22);
}

} // namespace zv
