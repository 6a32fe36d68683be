#include "shared/widgets/vanu_app_bar.h"

#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/shared_icons.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kAppBarHeight = 56;

class BackButton : public QAbstractButton
{
public:
    explicit BackButton(VanuAppBar* bar)
        : QAbstractButton(bar)
        , bar_(bar)
    {
        setObjectName(u"vanu-app-bar-back"_s);
        setAccessibleName(u"Quay lại"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            QColor wash = bar_->titleColor();
            wash.setAlphaF(isDown() ? 0.16 : 0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(wash);
            painter.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
        }
        SharedIcons::chevronLeft(painter, QRectF(12, 12, 24, 24), bar_->titleColor());
    }

private:
    VanuAppBar* bar_;
};

} // namespace

VanuAppBar::VanuAppBar(const QString& title, const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent)
    , title_(title)
{
    setFixedHeight(kAppBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(4);
    back_ = new BackButton(this);
    back_->hide();
    connect(back_, &QAbstractButton::clicked, this, &VanuAppBar::backRequested);
    row->addWidget(back_);
    row->addStretch(1);
    actions_ = actions;
    for (QWidget* action : actions) {
        action->setParent(this);
        row->addWidget(action);
    }
}

void VanuAppBar::setTitle(const QString& title)
{
    title_ = title;
    setAccessibleName(title);
    update();
}

void VanuAppBar::setCanGoBack(bool canGoBack)
{
    back_->setVisible(canGoBack);
}

bool VanuAppBar::canGoBack() const
{
    return !back_->isHidden();
}

QColor VanuAppBar::titleColor() const
{
    return component_colors::appBarTitle(WidgetTheme::isDark(this));
}

QSize VanuAppBar::sizeHint() const
{
    return QSize(320, kAppBarHeight);
}

void VanuAppBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), component_colors::appBarBackground(WidgetTheme::isDark(this)));
    const QFont font = WidgetTheme::font(600, 16, 0.05);
    painter.setFont(font);
    painter.setPen(titleColor());
    // Centred on the bar, kept clear of the back button and the actions.
    int actionsWidth = 0;
    for (const QWidget* action : actions_)
        actionsWidth += action->isVisible() ? action->width() + 4 : 0;
    const int side = std::max(56, actionsWidth + 12);
    const QRect titleBox(side, 0, std::max(0, width() - 2 * side), height());
    const QString shown = QFontMetrics(font).elidedText(title_, Qt::ElideRight, titleBox.width());
    painter.drawText(titleBox, Qt::AlignCenter, shown);
}

} // namespace zv
