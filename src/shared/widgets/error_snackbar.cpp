#include "shared/widgets/error_snackbar.h"

#include "core/theme/app_theme.h"
#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/shared_icons.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kSnackbarMargin = 16;

class SnackbarErrorIcon : public QWidget
{
public:
    explicit SnackbarErrorIcon(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SharedIcons::errorOutline(painter, QRectF(rect()), component_colors::toastContent());
    }
};

class SnackbarWidget : public QWidget
{
public:
    SnackbarWidget(QWidget* window, std::function<void()> onClose)
        : QWidget(window)
        , onClose_(std::move(onClose))
    {
        setObjectName(u"error-snackbar"_s);
        setAttribute(Qt::WA_StyledBackground, false);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 8, 6);
        row->setSpacing(12);
        row->addWidget(new SnackbarErrorIcon(this));
        auto* text = new QLabel(u"Không thể xử lý lời mời"_s, this);
        text->setObjectName(u"error-snackbar-text"_s);
        text->setFont(WidgetTheme::font(500, 13));
        QPalette white = text->palette();
        white.setColor(QPalette::WindowText, component_colors::toastContent());
        text->setPalette(white);
        row->addWidget(text, 1);
        auto* close = new QPushButton(u"Đóng"_s, this);
        close->setObjectName(u"error-snackbar-close"_s);
        close->setFlat(true);
        close->setCursor(Qt::PointingHandCursor);
        close->setFont(WidgetTheme::font(500, 14));
        close->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 8px 12px; }"_s
                                 .arg(component_colors::toastContent().name()));
        connect(close, &QPushButton::clicked, this, [this] {
            if (onClose_)
                onClose_();
            hide();
            deleteLater();
        });
        row->addWidget(close);

        window->installEventFilter(this);
        place();
        show();
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(component_colors::errorSnackbarBackground());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    void place()
    {
        const QWidget* window = parentWidget();
        const auto wide = ResponsiveSnackBarTheme::widthFor(window->width());
        const int available = window->width() - 2 * kSnackbarMargin;
        const int w = wide ? std::min(available, int(*wide)) : available;
        const int h = std::max(48, sizeHint().height());
        setGeometry((window->width() - w) / 2, window->height() - kSnackbarMargin - h, w, h);
    }

    std::function<void()> onClose_;
};

QPointer<QWidget>& shown()
{
    static QPointer<QWidget> snackbar;
    return snackbar;
}

} // namespace

QWidget* ErrorSnackbar::current()
{
    return shown();
}

void ErrorSnackbar::show(QWidget* context, std::function<void()> onClose)
{
    if (QWidget* previous = shown()) {
        previous->hide();
        previous->deleteLater();
    }
    shown() = nullptr;
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return;
    auto* snackbar = new SnackbarWidget(window, std::move(onClose));
    shown() = snackbar;
    QTimer::singleShot(kDisplayMs, snackbar, [snackbar] {
        snackbar->hide();
        snackbar->deleteLater();
    });
}

} // namespace zv
