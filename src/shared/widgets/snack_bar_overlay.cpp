#include "shared/widgets/snack_bar_overlay.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kSuccessBlue(0x00, 0x6A, 0xFD);
const QColor kErrorRed(0xEF, 0x44, 0x44);

// The host the media saver talks to; it lives and dies with the overlay.
class OverlayHost final : public SnackBarHost
{
public:
    explicit OverlayHost(SnackBarOverlay* overlay) : SnackBarHost(overlay), overlay_(overlay) {}

    void hideCurrent() override { overlay_->hideCurrent(); }
    void show(const SnackBar& snackBar) override { overlay_->showSnackBar(snackBar); }

private:
    SnackBarOverlay* overlay_;
};

// The theme's snack-bar colour for the brightness the widget is drawn in.
QColor themeSnackBarColor(const QWidget* widget)
{
    static const QColor light = AppTheme::light().snackBar.background;
    static const QColor dark = AppTheme::dark().snackBar.background;
    return WidgetTheme::isDark(widget) ? dark : light;
}

void makeWhite(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    widget->setPalette(palette);
}

} // namespace

SnackBarOverlay::SnackBarOverlay(QWidget* page)
    : QWidget(page)
    , page_(page)
    , host_(new OverlayHost(this))
    , text_(new QLabel(this))
    , spinner_(new BusySpinner(16, Qt::white, this))
    , errorIcon_(new ErrorIcon(20, Qt::white, this))
    , icon_(new QLabel(this))
    , action_(new QToolButton(this))
    , close_(new QToolButton(this))
{
    setObjectName(u"snack_bar"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->addWidget(spinner_);
    row->addWidget(errorIcon_);
    errorIcon_->hide();
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    icon_->setObjectName(u"snack_bar_icon"_s);
    icon_->setFixedSize(20, 20);
    icon_->hide();
    row->addWidget(text_, 1);
    row->addWidget(action_);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    text_->setTextFormat(Qt::PlainText);
    text_->setStyleSheet(u"color: white; background: transparent;"_s);
    makeWhite(text_);
    action_->setCursor(Qt::PointingHandCursor);
    action_->setAutoRaise(true);
    action_->setFont(WidgetTheme::font(700, 14));
    makeWhite(action_);
    // The app's style sheet gives tool buttons the theme's text colour, which is dark on light themes: the bar
    // is dark in every theme, so its action stays white.
    action_->setStyleSheet(u"QToolButton { color: white; background: transparent; border: none; }"
                           u"QToolButton:hover { background: rgba(255, 255, 255, 30); }"_s);
    close_->setIcon(glyphIcon(glyph::close, Qt::white, 18));
    close_->setIconSize(QSize(18, 18));
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(u"QToolButton { background: transparent; border: none; }"_s);
    close_->setToolTip(u"Đóng"_s);
    close_->setAccessibleName(u"Đóng"_s);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SnackBarOverlay::hideCurrent);
    connect(close_, &QToolButton::clicked, this, &SnackBarOverlay::hideCurrent);
    connect(action_, &QToolButton::clicked, this, [this] {
        const auto action = current_ ? current_->action : std::function<void()>();
        hideCurrent();
        if (action)
            action();
    });
    page_->installEventFilter(this);
    hide();
}

SnackBarOverlay* SnackBarOverlay::show(QWidget* page, const SnackBar& snackBar, const SnackBarLook& look)
{
    if (!page)
        return nullptr;
    auto* overlay = page->findChild<SnackBarOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    if (!overlay)
        overlay = new SnackBarOverlay(page);
    overlay->showSnackBar(snackBar, look);
    return overlay;
}

SnackBarOverlay* SnackBarOverlay::show(QWidget* page, const QString& text, int durationMs, const SnackBarLook& look)
{
    SnackBar snackBar;
    snackBar.text = text;
    snackBar.duration = std::chrono::milliseconds(durationMs);
    return show(page, snackBar, look);
}

SnackBarOverlay* SnackBarOverlay::current(const QWidget* page)
{
    if (!page)
        return nullptr;
    auto* overlay = page->findChild<SnackBarOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    return overlay && overlay->current_ ? overlay : nullptr;
}

SnackBarHost* SnackBarOverlay::hostFor(const QWidget* widget)
{
    for (const QWidget* page = widget; page; page = page->parentWidget()) {
        if (auto* overlay = page->findChild<SnackBarOverlay*>(QString(), Qt::FindDirectChildrenOnly))
            return overlay->host();
    }
    return nullptr;
}

void SnackBarOverlay::hideCurrent()
{
    timer_.stop();
    current_.reset();
    hide();
}

void SnackBarOverlay::showSnackBar(const SnackBar& snackBar, const SnackBarLook& look)
{
    current_ = snackBar;
    look_ = look;
    const bool progress = snackBar.style == SnackBar::Style::progress;
    spinner_->setVisible(progress);
    errorIcon_->setVisible(look.errorIcon && !progress);
    icon_->setVisible(look.iconGlyph.has_value() && !progress);
    if (look.iconGlyph)
        icon_->setPixmap(glyphIcon(*look.iconGlyph, Qt::white, 20).pixmap(20, 20));
    text_->setFont(look.font.value_or(WidgetTheme::font(500, 14)));
    // A progress line is one line, cut with an ellipsis; the others wrap.
    text_->setWordWrap(!progress);
    text_->setText(snackBar.text);
    setAccessibleName(snackBar.text);
    action_->setVisible(snackBar.actionLabel.has_value());
    action_->setText(snackBar.actionLabel.value_or(QString()));
    close_->setVisible(look.closeButton);
    const bool trailing = look.closeButton || snackBar.actionLabel.has_value();
    layout()->setContentsMargins(16, 12, trailing ? 8 : 16, 12);
    setCursor(look.dismissOnTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    place();
    if (progress)
        text_->setText(text_->fontMetrics().elidedText(snackBar.text, Qt::ElideRight, std::max(40, text_->width())));
    QWidget::show();
    raise();
    update();
    timer_.stop();
    if (snackBar.duration.count() > 0)
        timer_.start(snackBar.duration);
}

QString SnackBarOverlay::currentText() const
{
    return current_ ? current_->text : QString();
}

QString SnackBarOverlay::displayedText() const
{
    return text_->text();
}

std::optional<SnackBar::Style> SnackBarOverlay::currentStyle() const
{
    return current_ ? std::optional<SnackBar::Style>(current_->style) : std::nullopt;
}

QColor SnackBarOverlay::background() const
{
    if (look_.background)
        return *look_.background;
    switch (current_ ? current_->style : SnackBar::Style::plain) {
    case SnackBar::Style::success:
        return kSuccessBlue;
    case SnackBar::Style::error:
        return kErrorRed;
    case SnackBar::Style::plain:
    case SnackBar::Style::progress:
        break;
    }
    return themeSnackBarColor(page_);
}

int SnackBarOverlay::duration() const
{
    return current_ ? int(current_->duration.count()) : 0;
}

bool SnackBarOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == page_ && event->type() == QEvent::Resize && current_)
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBarOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow under the bar, then the bar.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), 12, 12);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 12, 12);
}

void SnackBarOverlay::mousePressEvent(QMouseEvent* event)
{
    if (look_.dismissOnTap && event->button() == Qt::LeftButton) {
        hideCurrent();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

QString SnackBarOverlay::shownText(int barWidth) const
{
    const QString& text = current_->text;
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    int lineWidth = barWidth - margins.left() - margins.right();
    const std::initializer_list<const QWidget*> besides{spinner_, errorIcon_, icon_, action_, close_};
    for (const QWidget* beside : besides) {
        if (!beside->isHidden())
            lineWidth -= beside->sizeHint().width() + spacing;
    }
    lineWidth = std::max(1, lineWidth);
    QTextLayout lines(text, text_->font());
    lines.beginLayout();
    QList<QTextLine> laid;
    for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
        line.setLineWidth(lineWidth);
        laid.append(line);
    }
    lines.endLayout();
    if (laid.size() <= *look_.maxLines)
        return text;
    const QTextLine last = laid.at(*look_.maxLines - 1);
    const QString kept = text.left(last.textStart());
    return kept + QFontMetrics(text_->font()).elidedText(text.mid(last.textStart()), Qt::ElideRight, lineWidth);
}

void SnackBarOverlay::place()
{
    const int pageWidth = page_->width();
    const QWidget* window = page_->window();
    const bool wide = (window ? window->width() : pageWidth) >= kWideWindow;
    const int width = std::max(1, wide ? std::min(kWideWidth, pageWidth - 32) : pageWidth - 32);
    if (current_ && look_.maxLines)
        text_->setText(shownText(width));
    layout()->activate();
    const int height = std::max(48, layout()->hasHeightForWidth() ? layout()->heightForWidth(width)
                                                                   : layout()->sizeHint().height());
    setGeometry((pageWidth - width) / 2, page_->height() - height - 16, width, height);
}

} // namespace zv
