#include "features/chat_room/message_list/vault_filter_bar.h"

#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

class FilterChip final : public QAbstractButton
{
public:
    FilterChip(const QString& label, QWidget* parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
    }
    void setTheme(const AppThemeData& theme)
    {
        theme_ = theme;
        update();
    }
    QSize sizeHint() const override { return {QFontMetrics(labelFont()).horizontalAdvance(text()) + 28, 30}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        const QColor primary = theme_.accent;
        p.fillPath(path, isChecked() ? primary : theme_.surface);
        p.setPen(QPen(isChecked() ? primary : theme_.border, 1));
        p.drawPath(path);
        p.setPen(isChecked() ? QColor(Qt::white) : theme_.text);
        p.setFont(labelFont());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QFont labelFont() const
    {
        QFont font;
        font.setPixelSize(12);
        font.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
        return font;
    }
    AppThemeData theme_ = AppTheme::light();
};

} // namespace

VaultFilterBar::VaultFilterBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"vaultFilterBar"_s);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    const QString labels[] = {u"Tất cả"_s, u"Ảnh"_s, u"File"_s, u"Link"_s, u"Văn bản"_s};
    for (int i = 0; i < 5; ++i) {
        auto* chip = new FilterChip(labels[i], this);
        chip->setChecked(i == 0);
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            setSelected(i);
            emit selectedChanged(i);
        });
        chips_.push_back(chip);
        row->addWidget(chip);
    }
    row->addStretch();
    applyTheme();
    auto* watcher = new ThemeChangeWatcher(this, [this] { applyTheme(); });
    watcher->markApplied();
}

void VaultFilterBar::setSelected(int index)
{
    selected_ = index;
    for (int i = 0; i < int(chips_.size()); ++i)
        chips_[size_t(i)]->setChecked(i == index);
}

QAbstractButton* VaultFilterBar::chip(int index) const
{
    return chips_.at(size_t(index));
}

void VaultFilterBar::applyTheme()
{
    theme_ = WidgetTheme::of(this);
    for (QAbstractButton* chip : chips_)
        static_cast<FilterChip*>(chip)->setTheme(theme_);
    update();
}

void VaultFilterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), theme_.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme_.border);
}

} // namespace zv
