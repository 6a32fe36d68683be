#include "features/sign_in/widgets/sign_in_snack_bar.h"

#include "core/theme/app_theme.h"
#include "features/sign_in/widgets/login_style.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zv::sign_in {

SignInSnackBar* SignInSnackBar::show(QWidget* page, const QString& text, const QColor& background)
{
    if (!page)
        return nullptr;
    if (SignInSnackBar* previous = current(page)) {
        previous->timer_.stop();
        previous->hide();
        previous->deleteLater();
    }
    auto* bar = new SignInSnackBar(page, text, background);
    bar->place();
    bar->QWidget::show();
    bar->raise();
    return bar;
}

SignInSnackBar* SignInSnackBar::current(QWidget* page)
{
    if (!page)
        return nullptr;
    const auto bars = page->findChildren<SignInSnackBar*>(Qt::FindDirectChildrenOnly);
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        if (!(*it)->timer_.isActive())
            continue;
        return *it;
    }
    return nullptr;
}

SignInSnackBar::SignInSnackBar(QWidget* page, const QString& text, const QColor& background)
    : QWidget(page)
    , page_(page)
    , background_(background)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    label_ = new QLabel(text, this);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(WidgetTheme::font(500, 14));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, palette::white);
    label_->setPalette(palette);
    row->addWidget(label_);
    page->installEventFilter(this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QObject::deleteLater);
    timer_.start(kDisplayMs);
}

QString SignInSnackBar::text() const
{
    return label_->text();
}

void SignInSnackBar::place()
{
    if (!page_)
        return;
    const std::optional<double> wide = ResponsiveSnackBarTheme::widthFor(page_->window()->width());
    const int width = wide ? std::min(int(*wide), page_->width() - 32) : page_->width() - 32;
    setFixedWidth(std::max(200, width));
    adjustSize();
    move((page_->width() - this->width()) / 2, page_->height() - height() - 20);
}

bool SignInSnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == page_ && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SignInSnackBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

void SignInSnackBar::mousePressEvent(QMouseEvent*)
{
    timer_.stop();
    deleteLater();
}

} // namespace zv::sign_in
