#include "shared/widgets/draggable_sheet.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

constexpr int kDraggableHandleStrip = 24;
constexpr QSize kDraggableHandleBar{40, 4};

// The panel: its colour with the top corners rounded.
class DraggableSheetPanel : public QWidget
{
public:
    explicit DraggableSheetPanel(QWidget* parent) : QWidget(parent) {}

    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal r = DraggableSheet::kRadius;
        QPainterPath path;
        const QRectF box = rect();
        path.moveTo(box.left(), box.bottom() + 1);
        path.lineTo(box.left(), box.top() + r);
        path.quadTo(box.left(), box.top(), box.left() + r, box.top());
        path.lineTo(box.right() + 1 - r, box.top());
        path.quadTo(box.right() + 1, box.top(), box.right() + 1, box.top() + r);
        path.lineTo(box.right() + 1, box.bottom() + 1);
        path.closeSubpath();
        painter.fillPath(path, color);
    }
};

// The grab handle: a 40 x 4 px rounded bar centred in its strip.
class DraggableSheetHandle : public QWidget
{
public:
    explicit DraggableSheetHandle(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(kDraggableHandleStrip);
        setCursor(Qt::SizeVerCursor);
        setObjectName(u"draggable_sheet_handle"_s);
    }

    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(QPointF((width() - kDraggableHandleBar.width()) / 2.0, (height() - kDraggableHandleBar.height()) / 2.0),
            QSizeF(kDraggableHandleBar));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(bar, 2, 2);
    }
};

QColor draggableHandleColorOn(const QColor& panel)
{
    return panel.lightnessF() < 0.5 ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 45);
}

} // namespace

DraggableSheet::DraggableSheet(QWidget* context, DraggableSheetSize size, QColor panelColor)
    : QWidget(context->window())
    , size_(size)
    , extent_(std::clamp(size.initial, size.min, size.max))
    , panelColor_(panelColor)
{
    setObjectName(u"draggable_sheet"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    auto* panel = new DraggableSheetPanel(this);
    panel->setObjectName(u"draggable_sheet_panel"_s);
    panel_ = panel;
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    handle_ = new DraggableSheetHandle(panel_);
    column->addWidget(handle_);
    content_ = new QWidget(panel_);
    content_->setObjectName(u"draggable_sheet_content"_s);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);
    column->addWidget(content_, 1);
    setPanelColor(panelColor);

    handle_->installEventFilter(this);
    parentWidget()->installEventFilter(this);
    place();
    raise();
    show();
    setFocus(Qt::PopupFocusReason);
}

void DraggableSheet::setContent(QWidget* widget)
{
    contentLayout_->addWidget(widget);
    widget->show();
    panel_->layout()->activate();
    contentLayout_->activate();
    if (fitsContent_)
        place();
}

void DraggableSheet::setPanelHeight(int pixels)
{
    fixedPanelHeight_ = pixels;
    fitsContent_ = false;
    hideHandle();
    place();
}

void DraggableSheet::fitPanelToContent(Handle handle)
{
    fixedPanelHeight_.reset();
    fitsContent_ = true;
    if (handle == Handle::hidden)
        hideHandle();
    place();
}

void DraggableSheet::hideHandle()
{
    handle_->hide();
    // The rounded corners still need a little room above the content.
    static_cast<QVBoxLayout*>(panel_->layout())->setContentsMargins(0, kRadius / 2, 0, 0);
}

void DraggableSheet::setPanelColor(const QColor& color)
{
    panelColor_ = color;
    static_cast<DraggableSheetPanel*>(panel_)->color = color;
    static_cast<DraggableSheetHandle*>(handle_)->color = draggableHandleColorOn(color);
    panel_->update();
}

void DraggableSheet::setExtent(double extent)
{
    extent_ = std::clamp(extent, size_.min, size_.max);
    place();
}

void DraggableSheet::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    hide();
    emit closed();
    close();
}

void DraggableSheet::setDismissGuard(std::function<bool()> mayDismiss)
{
    mayDismiss_ = std::move(mayDismiss);
}

void DraggableSheet::dismissByUser()
{
    if (mayDismiss_ && !mayDismiss_())
        return;
    dismiss();
}

void DraggableSheet::setMaxPanelWidth(int pixels)
{
    maxPanelWidth_ = pixels;
    if (parentWidget())
        place();
}

void DraggableSheet::place()
{
    QWidget* page = parentWidget();
    setGeometry(page->rect());
    const int panelWidth = std::min(page->width(), maxPanelWidth_);
    const int panelHeight = std::min(page->height(), panelHeightFor(panelWidth));
    panel_->setGeometry((width() - panelWidth) / 2, height() - panelHeight, panelWidth, panelHeight);
}

int DraggableSheet::panelHeightFor(int panelWidth) const
{
    if (fixedPanelHeight_)
        return *fixedPanelHeight_;
    if (fitsContent_) {
        QLayout* column = panel_->layout();
        return column->hasHeightForWidth() ? column->totalHeightForWidth(panelWidth) : column->totalSizeHint().height();
    }
    return std::max(kDraggableHandleStrip, int(parentWidget()->height() * extent_));
}

bool DraggableSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == handle_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            dragStartY_ = int(press->globalPosition().y());
            dragStartExtent_ = extent_;
            return true;
        }
        case QEvent::MouseMove:
            if (dragStartY_ && height() > 0) {
                auto* move = static_cast<QMouseEvent*>(event);
                const double moved = (int(move->globalPosition().y()) - *dragStartY_) / double(height());
                const double wanted = dragStartExtent_ - moved;
                // Pulled well below the smallest height: the sheet goes.
                if (wanted < size_.min - 0.1) {
                    dragStartY_.reset();
                    dismissByUser();
                    return true;
                }
                setExtent(wanted);
            }
            return true;
        case QEvent::MouseButtonRelease:
            dragStartY_.reset();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DraggableSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

void DraggableSheet::mousePressEvent(QMouseEvent* event)
{
    if (!panel_->geometry().contains(event->position().toPoint()))
        dismissByUser();
}

void DraggableSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismissByUser();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zv
