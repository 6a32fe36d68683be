#include "shared/widgets/connection_status_banner_wrapper.h"

#include "core/connectivity/connectivity_service.h"
#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace cc = component_colors;

constexpr qreal kBannerPaddingX = 16;
constexpr qreal kBannerPaddingY = 8;
constexpr qreal kBannerIcon = 16;
constexpr qreal kBannerGap = 8;
constexpr qreal kSpinner = 12;
constexpr qreal kSpinnerStroke = 2;
constexpr qreal kBannerBorder = 1;
constexpr int kMaxLines = 2;
// Room below the bar for its elevation shadow.
constexpr int kBannerShadow = 6;

// The amber tones of the bar, all opaque.
QColor barBackground(bool dark) { return cc::pick(dark, 0xFF78350F, 0xFFFEF3C7); }
QColor barBorder(bool dark) { return cc::pick(dark, 0xFFD97706, 0xFFFCD34D); }
QColor barContent(bool dark) { return cc::pick(dark, 0xFFFDE68A, 0xFF92400E); }

// `text` broken into lines of `width`; when it needs more than `maxLines`, the last one shown ends with "…".
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    QStringList lines;
    for (int i = 0; i < spans.size() && i < maxLines; ++i) {
        const bool last = i == maxLines - 1 && spans.size() > maxLines;
        const QString part = last ? text.mid(spans[i].first) : text.mid(spans[i].first, spans[i].second);
        lines << (last ? QFontMetricsF(font).elidedText(part.simplified(), Qt::ElideRight, width) : part.trimmed());
    }
    return lines;
}

// A cloud with a slash through it, stroked in `color` inside `box`.
void drawCloudOff(QPainter& painter, const QRectF& box, const QColor& color)
{
    const qreal s = box.width() / 24.0;
    const auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    QPainterPath cloud;
    cloud.moveTo(at(6.5, 19));
    cloud.arcTo(QRectF(at(2, 10), QSizeF(9 * s, 9 * s)), 270, -180);
    cloud.arcTo(QRectF(at(6, 4), QSizeF(12 * s, 12 * s)), 160, -150);
    cloud.arcTo(QRectF(at(14, 10), QSizeF(8 * s, 9 * s)), 90, -180);
    cloud.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 1.8 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(cloud);
    painter.drawLine(at(3, 3), at(21, 21));
    painter.restore();
}

// The bar itself: it paints the status it was given and lets every pointer event through.
class BannerStrip : public QWidget
{
public:
    explicit BannerStrip(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(u"connection-status-banner"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        spin_ = new QVariantAnimation(this);
        spin_->setStartValue(0.0);
        spin_->setEndValue(360.0);
        spin_->setDuration(900);
        spin_->setLoopCount(-1);
        connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            angle_ = value.toDouble();
            update(spinnerBox().toAlignedRect().adjusted(-2, -2, 2, 2));
        });
    }

    void setContent(const ConnectionStatus& status, bool dark, int width)
    {
        text_ = ConnectionStatusBannerWrapper::bannerText(status);
        dark_ = dark;
        setAccessibleName(text_);
        font_ = WidgetTheme::font(500, 12.5, 0.1);
        const qreal textWidth = std::max<qreal>(1, width - 2 * kBannerPaddingX - kBannerIcon - 2 * kBannerGap - kSpinner);
        lines_ = text_.isEmpty() ? QStringList() : wrappedLines(text_, font_, textWidth, kMaxLines);
        const QFontMetricsF metrics(font_);
        barHeight_ = std::ceil(2 * kBannerPaddingY + std::max<qreal>(kBannerIcon, lines_.size() * metrics.height())) + kBannerBorder;
        resize(width, int(barHeight_) + kBannerShadow);
        update();
    }

    int barHeight() const { return int(barHeight_); }

    void setSpinning(bool on)
    {
        if (on && spin_->state() != QAbstractAnimation::Running)
            spin_->start();
        else if (!on)
            spin_->stop();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (text_.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(0, 0, width(), barHeight_);
        // Elevation 4: a soft shadow fading out below the bar.
        for (int i = 0; i < kBannerShadow; ++i)
            painter.fillRect(QRectF(0, bar.bottom() + i, width(), 1), cc::shadow(48 * (kBannerShadow - i) / kBannerShadow / 2));
        painter.fillRect(bar, barBackground(dark_));
        painter.fillRect(QRectF(0, bar.bottom() - kBannerBorder, width(), kBannerBorder), barBorder(dark_));

        const QColor content = barContent(dark_);
        const qreal middle = (bar.height() - kBannerBorder) / 2;
        drawCloudOff(painter, QRectF(kBannerPaddingX, middle - kBannerIcon / 2, kBannerIcon, kBannerIcon), content);

        painter.setFont(font_);
        painter.setPen(content);
        const QFontMetricsF metrics(font_);
        qreal y = middle - lines_.size() * metrics.height() / 2;
        qreal widest = 0;
        for (const QString& line : lines_) {
            painter.drawText(QPointF(kBannerPaddingX + kBannerIcon + kBannerGap, y + metrics.ascent()), line);
            widest = std::max(widest, metrics.horizontalAdvance(line));
            y += metrics.height();
        }
        textRight_ = kBannerPaddingX + kBannerIcon + kBannerGap + widest;

        painter.setPen(QPen(content, kSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
        const QRectF spinner = spinnerBox().adjusted(kSpinnerStroke / 2, kSpinnerStroke / 2, -kSpinnerStroke / 2,
            -kSpinnerStroke / 2);
        painter.drawArc(spinner, int(-angle_ * 16), 270 * 16);
    }

private:
    QRectF spinnerBox() const
    {
        const qreal middle = (barHeight_ - kBannerBorder) / 2;
        return QRectF(textRight_ + kBannerGap, middle - kSpinner / 2, kSpinner, kSpinner);
    }

    QString text_;
    QStringList lines_;
    QFont font_;
    bool dark_ = false;
    qreal barHeight_ = 0;
    qreal textRight_ = kBannerPaddingX + kBannerIcon + kBannerGap;
    qreal angle_ = 0;
    QVariantAnimation* spin_ = nullptr;
};

BannerStrip* stripOf(QWidget* strip)
{
    return static_cast<BannerStrip*>(strip);
}

} // namespace

ConnectionStatusBannerWrapper::ConnectionStatusBannerWrapper(QWidget* child, QWidget* parent,
    ConnectivityService* service)
    : QWidget(parent)
    , child_(child)
{
    ConnectivityService& source = service ? *service : ConnectivityService::instance();
    shown_ = source.status();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_)
        layout->addWidget(child_);

    strip_ = new BannerStrip(this);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(kAnimationMs);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        placeStrip();
    });
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        if (shown_.quality == ConnectionQuality::online) {
            stripOf(strip_)->setContent(shown_, WidgetTheme::isDark(this), width());
            stripOf(strip_)->setSpinning(false);
            strip_->hide();
        }
    });
    progress_ = shown_.quality == ConnectionQuality::online ? 0.0 : 1.0;
    stripOf(strip_)->setContent(shown_, WidgetTheme::isDark(this), width());
    strip_->setVisible(progress_ > 0);
    stripOf(strip_)->setSpinning(progress_ > 0);
    placeStrip();

    source.listen(this, [this](const ConnectionStatus& status) {
        if (status != shown_)
            showStatus(status);
    });
}

ConnectionStatusBannerWrapper::~ConnectionStatusBannerWrapper() = default;

QString ConnectionStatusBannerWrapper::bannerText(const ConnectionStatus& status)
{
    if (status.quality == ConnectionQuality::online)
        return {};
    return status.message() + u" • "_s + status.hint();
}

QWidget* ConnectionStatusBannerWrapper::bannerStrip() const
{
    return strip_;
}

QRect ConnectionStatusBannerWrapper::barGeometry() const
{
    if (shown_.quality == ConnectionQuality::online)
        return {};
    return QRect(0, 0, width(), stripOf(strip_)->barHeight());
}

void ConnectionStatusBannerWrapper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // While sliding out the bar keeps the text it had; otherwise it follows the status shown.
    if (shown_.quality != ConnectionQuality::online)
        stripOf(strip_)->setContent(shown_, WidgetTheme::isDark(this), width());
    else
        strip_->resize(width(), strip_->height());
    placeStrip();
}

void ConnectionStatusBannerWrapper::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && shown_.quality != ConnectionQuality::online)
        stripOf(strip_)->setContent(shown_, WidgetTheme::isDark(this), width());
}

void ConnectionStatusBannerWrapper::showStatus(const ConnectionStatus& status)
{
    const bool wasOnline = shown_.quality == ConnectionQuality::online;
    const bool nowOnline = status.quality == ConnectionQuality::online;
    shown_ = status;
    if (!nowOnline)
        stripOf(strip_)->setContent(shown_, WidgetTheme::isDark(this), width());
    if (wasOnline == nowOnline) {
        placeStrip();
        return;
    }
    slide_->stop();
    if (nowOnline) {
        slide_->setStartValue(progress_);
        slide_->setEndValue(0.0);
        slide_->setEasingCurve(QEasingCurve::InCubic);
    } else {
        strip_->show();
        strip_->raise();
        stripOf(strip_)->setSpinning(true);
        slide_->setStartValue(progress_);
        slide_->setEndValue(1.0);
        slide_->setEasingCurve(QEasingCurve::OutCubic);
    }
    slide_->start();
}

void ConnectionStatusBannerWrapper::placeStrip()
{
    strip_->move(0, int(std::round(-(1.0 - progress_) * strip_->height())));
    strip_->raise();
}

} // namespace zv
