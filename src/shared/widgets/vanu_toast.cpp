#include "shared/widgets/vanu_toast.h"

#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/wrapped_lines.h"

#include <QEasingCurve>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace cc = component_colors;

constexpr qreal kMaxWidth = 440;
constexpr qreal kSideMargin = 16;
constexpr qreal kToastPaddingX = 16;
constexpr qreal kToastPaddingY = 8.5;
constexpr qreal kToastIcon = 16;
constexpr qreal kIconGap = 8;
constexpr qreal kToastRadius = 24;
constexpr qreal kToastBorder = 0.8;
// Room around the box for its shadow (blur 14, offset 4 down).
constexpr int kShadowSide = 14;
constexpr int kShadowTop = 10;
constexpr int kShadowBottom = 18;

class ToastWidget : public QWidget
{
public:
    ToastWidget(QWidget* window, const QString& text, const QIcon& icon, bool dark)
        : QWidget(window)
        , text_(text)
        , icon_(icon)
        , dark_(dark)
    {
        setObjectName(u"vanu-toast"_s);
        setAccessibleName(text);
        setAttribute(Qt::WA_TranslucentBackground);
        window->installEventFilter(this);
        layoutContent();
        animation_ = new QVariantAnimation(this);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        animation_->setDuration(VanuToast::kEntranceMs);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            progress_ = value.toDouble();
            place();
            update();
        });
        place();
        show();
        raise();
        animation_->start();
    }

    const QStringList& lines() const { return lines_; }
    QRect boxGeometry() const { return box_.translated(pos()).toAlignedRect(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            layoutContent();
            place();
        }
        return QWidget::eventFilter(watched, event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && box_.contains(event->position()))
            VanuToast::show(nullptr, {});
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(QEasingCurve(QEasingCurve::OutQuad).valueForProgress(progress_));
        // Shadow: black at 25 %, offset (0, 4), blur 14, spread over a few soft layers.
        for (int i = 7; i >= 1; --i) {
            const qreal grow = i * 2.0;
            QPainterPath layer;
            layer.addRoundedRect(box_.translated(0, 4).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                 kToastRadius + grow / 2, kToastRadius + grow / 2);
            painter.fillPath(layer, cc::shadow(int(64 * (8 - i) / 28.0)));
        }
        painter.setPen(QPen(cc::toastBorder(dark_), kToastBorder));
        painter.setBrush(cc::toastBackground(dark_));
        painter.drawRoundedRect(box_, kToastRadius, kToastRadius);

        qreal x = box_.left() + kToastPaddingX;
        const QColor content = cc::toastContent();
        if (!icon_.isNull()) {
            const QRectF iconBox(x, box_.center().y() - kToastIcon / 2, kToastIcon, kToastIcon);
            QPixmap pixmap = icon_.pixmap(QSize(int(kToastIcon), int(kToastIcon)), devicePixelRatioF());
            QPainter tint(&pixmap);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(pixmap.rect(), content);
            tint.end();
            painter.drawPixmap(iconBox.toRect(), pixmap);
            x += kToastIcon + kIconGap;
        }
        painter.setFont(font_);
        painter.setPen(content);
        const QFontMetricsF metrics(font_);
        qreal y = box_.center().y() - lines_.size() * metrics.height() / 2;
        for (const QString& line : lines_) {
            painter.drawText(QPointF(x, y + metrics.ascent()), line);
            y += metrics.height();
        }
    }

private:
    void layoutContent()
    {
        font_ = WidgetTheme::font(500, 13, 0.1);
        const QWidget* window = parentWidget();
        const qreal available = std::max<qreal>(0, std::min(kMaxWidth, window->width() - 2 * kSideMargin));
        const qreal iconPart = icon_.isNull() ? 0 : kToastIcon + kIconGap;
        const qreal textWidth = std::max<qreal>(1, available - 2 * kToastPaddingX - iconPart);
        lines_ = wrappedLines(text_, font_, textWidth, 2);
        const QFontMetricsF metrics(font_);
        qreal widest = 0;
        for (const QString& line : lines_)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const qreal contentHeight = std::max(icon_.isNull() ? 0 : kToastIcon, lines_.size() * metrics.height());
        const QSizeF box(std::ceil(std::min(available, 2 * kToastPaddingX + iconPart + widest)),
                         std::ceil(2 * kToastPaddingY + contentHeight));
        box_ = QRectF(QPointF(kShadowSide, kShadowTop), box);
        resize(int(box.width()) + 2 * kShadowSide, int(box.height()) + kShadowTop + kShadowBottom);
    }

    void place()
    {
        const QWidget* window = parentWidget();
        const int top = VanuToast::topOffsetFor(window->contentsMargins().top());
        const qreal slide = (1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress_)) * 0.3 * box_.height();
        move((window->width() - width()) / 2, int(top - kShadowTop - slide));
    }

    QString text_;
    QIcon icon_;
    bool dark_;
    QFont font_;
    QStringList lines_;
    QRectF box_;
    qreal progress_ = 0.0;
    QVariantAnimation* animation_ = nullptr;
};

QPointer<QWidget>& shownToast()
{
    static QPointer<QWidget> toast;
    return toast;
}

QPointer<QTimer>& dismissalTimer()
{
    static QPointer<QTimer> timer;
    return timer;
}

} // namespace

int VanuToast::topOffsetFor(int topInset)
{
    return topInset > 0 ? topInset + 10 : 24;
}

QWidget* VanuToast::current()
{
    return shownToast();
}

QRect VanuToast::boxGeometry()
{
    const auto* toast = static_cast<ToastWidget*>(shownToast().data());
    return toast ? toast->boxGeometry() : QRect();
}

QStringList VanuToast::shownLines()
{
    const auto* toast = static_cast<ToastWidget*>(shownToast().data());
    return toast ? toast->lines() : QStringList();
}

void VanuToast::show(QWidget* context, const QString& text, const QIcon& icon)
{
    if (QTimer* timer = dismissalTimer()) {
        timer->stop();
        timer->deleteLater();
    }
    dismissalTimer() = nullptr;
    if (QWidget* previous = shownToast()) {
        previous->hide();
        previous->deleteLater();
    }
    shownToast() = nullptr;

    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return;
    auto* toast = new ToastWidget(window, text, icon, WidgetTheme::isDark(context));
    shownToast() = toast;
    auto* timer = new QTimer(toast);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, toast, [toast] {
        if (shownToast() == toast) {
            toast->hide();
            toast->deleteLater();
            shownToast() = nullptr;
            dismissalTimer() = nullptr;
        }
    });
    dismissalTimer() = timer;
    timer->start(kDisplayMs);
}

} // namespace zv
