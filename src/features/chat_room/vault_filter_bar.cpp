#include "features/chat_room/vault_filter_bar.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zv {

VaultFilterBar::VaultFilterBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"chat_vault_filter_bar"_s);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 7);
    row->setSpacing(8);
    const QStringList labels{u"Tất cả"_s, u"Ảnh"_s, u"File"_s, u"Link"_s, u"Văn bản"_s};
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new QPushButton(labels.at(i), this);
        chip->setObjectName(u"vault_filter_chip_"_s + QString::number(i));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(30);
        connect(chip, &QPushButton::clicked, this, [this, i] { setSelected(i); });
        row->addWidget(chip);
        chips_.append(chip);
    }
    row->addStretch(1);
    applyColors();
}

void VaultFilterBar::setSelected(int index)
{
    if (index == selected_ || index < 0 || index >= chips_.size())
        return;
    selected_ = index;
    applyColors();
    emit selectedChanged(index);
}

void VaultFilterBar::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor neutral = AppColors::border(theme);
    const QColor text = AppColors::textPrimary(theme);
    for (int i = 0; i < chips_.size(); ++i) {
        const bool on = i == selected_;
        chips_[i]->setStyleSheet(
            on ? u"QPushButton { color: white; background: %1; border: 1px solid %1; border-radius: 15px; "
                 "font-size: 12px; font-weight: 700; padding: 0 14px; }"_s.arg(primary.name())
               : u"QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 15px; "
                 "font-size: 12px; font-weight: 500; padding: 0 14px; }"_s.arg(text.name(), neutral.name()));
    }
    update();
}

void VaultFilterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.fillRect(rect(), AppColors::surface(theme));
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::border(theme));
}

void VaultFilterBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

} // namespace zv
