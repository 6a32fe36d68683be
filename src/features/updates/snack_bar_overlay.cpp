#include "features/updates/snack_bar_overlay.h"

#include "features/updates/busy_spinner.h"
#include "features/updates/update_prompt_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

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

QColor backgroundOf(SnackBar::Style style)
{
    switch (style) {
    case SnackBar::Style::success:
        return UpdatePromptStyle::kConfirmBlue;
    case SnackBar::Style::error:
        return UpdatePromptStyle::kErrorRed;
    case SnackBar::Style::plain:
    case SnackBar::Style::progress:
        break;
    }
    return UpdatePromptStyle::kSnackBarGrey;
}

} // namespace

SnackBarOverlay::SnackBarOverlay(QWidget* page)
    : QWidget(page)
    , page_(page)
    , host_(new OverlayHost(this))
    , text_(new QLabel(this))
    , spinner_(new BusySpinner(16, Qt::white, this))
    , action_(new QToolButton(this))
{
    setObjectName(u"snack_bar"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(12);
    row->addWidget(spinner_);
    row->addWidget(text_, 1);
    row->addWidget(action_);
    UpdatePromptStyle::setTextColor(text_, Qt::white);
    text_->setFont(UpdatePromptStyle::font(this, 14));
    action_->setCursor(Qt::PointingHandCursor);
    action_->setAutoRaise(true);
    action_->setFont(UpdatePromptStyle::font(this, 14, QFont::Bold));
    QPalette actionPalette = action_->palette();
    actionPalette.setColor(QPalette::ButtonText, Qt::white);
    action_->setPalette(actionPalette);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SnackBarOverlay::hideCurrent);
    connect(action_, &QToolButton::clicked, this, [this] {
        const auto action = current_ ? current_->action : std::function<void()>();
        hideCurrent();
        if (action)
            action();
    });
    page_->installEventFilter(this);
    hide();
}

SnackBarHost* SnackBarOverlay::hostFor(const QWidget* widget)
{
    for (const QWidget* page = widget; page; page = page->parentWidget()) {
        const auto overlays = page->findChildren<SnackBarOverlay*>(Qt::FindDirectChildrenOnly);
        if (!overlays.isEmpty())
            return overlays.front()->host();
    }
    return nullptr;
}

void SnackBarOverlay::hideCurrent()
{
    timer_.stop();
    current_.reset();
    hide();
}

void SnackBarOverlay::showSnackBar(const SnackBar& snackBar)
{
    current_ = snackBar;
    spinner_->setVisible(snackBar.style == SnackBar::Style::progress);
    // A progress line is one line, cut with an ellipsis; the others wrap.
    text_->setWordWrap(snackBar.style != SnackBar::Style::progress);
    text_->setText(snackBar.text);
    action_->setVisible(snackBar.actionLabel.has_value());
    action_->setText(snackBar.actionLabel.value_or(QString()));
    place();
    if (snackBar.style == SnackBar::Style::progress)
        text_->setText(text_->fontMetrics().elidedText(snackBar.text, Qt::ElideRight, std::max(40, text_->width())));
    show();
    raise();
    if (snackBar.duration.count() > 0)
        timer_.start(snackBar.duration);
}

QString SnackBarOverlay::currentText() const
{
    return current_ ? current_->text : QString();
}

std::optional<SnackBar::Style> SnackBarOverlay::currentStyle() const
{
    return current_ ? std::optional<SnackBar::Style>(current_->style) : std::nullopt;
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
    painter.setBrush(backgroundOf(current_ ? current_->style : SnackBar::Style::plain));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

void SnackBarOverlay::place()
{
    const int pageWidth = page_->width();
    const int width = pageWidth >= kWideWindow ? kWideWidth : std::max(1, pageWidth - 24);
    layout()->activate();
    const int height = std::max(48, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height());
    setGeometry((pageWidth - width) / 2, page_->height() - height - 16, width, height);
}

} // namespace zv
