#include "features/settings/widgets/snack_bar_overlay.h"

#include "core/theme/app_theme.h"
#include "features/settings/widgets/settings_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zv::settings {

SnackBarOverlay* SnackBarOverlay::show(QWidget* host, const QString& text, const QColor& background, int duration,
                                       const QFont& font)
{
    if (SnackBarOverlay* previous = current(host))
        previous->deleteLater();
    auto* bar = new SnackBarOverlay(host, text, background, duration, font);
    bar->place();
    bar->QWidget::show();
    bar->raise();
    return bar;
}

SnackBarOverlay* SnackBarOverlay::current(QWidget* host)
{
    const QList<SnackBarOverlay*> bars = host->findChildren<SnackBarOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        if (!(*it)->property("zvClosing").toBool())
            return *it;
    }
    return nullptr;
}

SnackBarOverlay::SnackBarOverlay(QWidget* host, const QString& text, const QColor& background, int duration,
                                 const QFont& font)
    : QWidget(host)
    , label_(new QLabel(text, this))
    , background_(background)
    , duration_(duration)
{
    setAttribute(Qt::WA_DeleteOnClose);
    label_->setWordWrap(true);
    label_->setFont(font);
    label_->setStyleSheet(u"color: white; background: transparent;"_s);
    auto* close = new QToolButton(this);
    close->setText(QString(QChar(icon::close)));
    close->setFont(iconFont(18));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(u"QToolButton { color: white; background: transparent; border: none; }"_s);
    close->setToolTip(u"Đóng"_s);
    connect(close, &QToolButton::clicked, this, [this] {
        setProperty("zvClosing", true);
        QWidget::close();
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(8);
    row->addWidget(label_, 1);
    row->addWidget(close, 0, Qt::AlignVCenter);
    host->installEventFilter(this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        setProperty("zvClosing", true);
        QWidget::close();
    });
    timer_.start(duration);
}

void SnackBarOverlay::place()
{
    QWidget* host = parentWidget();
    const double windowWidth = host->window() ? host->window()->width() : host->width();
    const std::optional<double> wide = ResponsiveSnackBarTheme::widthFor(windowWidth);
    const int width = static_cast<int>(wide.value_or(host->width() - 32.0));
    const int clamped = std::min(width, host->width() - 32);
    const int height = layout()->heightForWidth(clamped) > 0 ? layout()->heightForWidth(clamped) : sizeHint().height();
    setGeometry((host->width() - clamped) / 2, host->height() - height - 16, clamped, height);
}

bool SnackBarOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBarOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), 12, 12);
    painter.setBrush(background_);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 12, 12);
}

} // namespace zv::settings
