#include "shared/widgets/ai_markdown_message.h"

#include "shared/widgets/snack_bar_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

AIMarkdownMessage::AIMarkdownMessage(const QString& text, bool isStreaming, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"ai_markdown_message"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    spinner_.setInterval(40);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        spinnerAngle_ = (spinnerAngle_ + 12) % 360;
        update();
    });
    restyle();
    layout_.setText(text, isStreaming);
    contentChanged();
}

void AIMarkdownMessage::setText(const QString& text)
{
    setContent(text, isStreaming());
}

void AIMarkdownMessage::setStreaming(bool isStreaming)
{
    setContent(text(), isStreaming);
}

void AIMarkdownMessage::setContent(const QString& text, bool isStreaming)
{
    if (text == this->text() && isStreaming == this->isStreaming())
        return;
    layout_.setText(text, isStreaming);
    contentChanged();
}

const AIMarkdownLayout& AIMarkdownMessage::view() const
{
    layout_.layout(width());
    return layout_;
}

void AIMarkdownMessage::selectAll()
{
    layout_.selectAll();
    update();
}

void AIMarkdownMessage::copyCode(int codeBlock)
{
    QApplication::clipboard()->setText(layout_.codeOf(codeBlock));
    SnackBarOverlay::show(window(), u"Đã sao chép đoạn mã!"_s, 1000);
}

int AIMarkdownMessage::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(layout_.layout(width)));
}

QSize AIMarkdownMessage::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 360;
    return {width, heightForWidth(width)};
}

QSize AIMarkdownMessage::minimumSizeHint() const
{
    return {60, 0};
}

void AIMarkdownMessage::contentChanged()
{
    const bool thinking = layout_.showsPlaceholder();
    // What a screen reader reads: the shown text, or the placeholder's.
    setAccessibleName(thinking ? u"Đang suy nghĩ..."_s : layout_.plainText());
    if (thinking && isVisible())
        spinner_.start();
    else if (!thinking)
        spinner_.stop();
    updateGeometry();
    update();
}

void AIMarkdownMessage::restyle()
{
    layout_.setStyle(AIMarkdownStyle::of(this));
    updateGeometry();
    update();
}

void AIMarkdownMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    view().paint(painter, QPointF(0, 0), spinnerAngle_);
}

void AIMarkdownMessage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int wanted = heightForWidth(width());
    // Inside a plain (not height-for-width) layout the widget asks for its height itself.
    if (wanted != minimumHeight())
        setMinimumHeight(wanted);
}

void AIMarkdownMessage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange)
        restyle();
}

void AIMarkdownMessage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (const auto block = view().copyActionAt(event->position())) {
        copyCode(*block);
        return;
    }
    anchor_ = view().positionAt(event->position());
    layout_.setSelection(anchor_, anchor_);
    selecting_ = true;
    update();
}

void AIMarkdownMessage::mouseMoveEvent(QMouseEvent* event)
{
    if (selecting_) {
        layout_.setSelection(anchor_, view().positionAt(event->position()));
        update();
        return;
    }
    setCursor(view().copyActionAt(event->position()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void AIMarkdownMessage::mouseReleaseEvent(QMouseEvent* event)
{
    if (selecting_ && event->button() == Qt::LeftButton) {
        selecting_ = false;
        layout_.setSelection(anchor_, view().positionAt(event->position()));
        if (layout_.hasSelection())
            QApplication::clipboard()->setText(layout_.selectedText(), QClipboard::Selection);
        update();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AIMarkdownMessage::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && layout_.hasSelection()) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AIMarkdownMessage::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(u"Sao chép"_s, this, &AIMarkdownMessage::copySelection);
    copy->setEnabled(layout_.hasSelection());
    menu.addAction(u"Chọn tất cả"_s, this, &AIMarkdownMessage::selectAll);
    menu.exec(event->globalPos());
}

void AIMarkdownMessage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (layout_.showsPlaceholder())
        spinner_.start();
}

void AIMarkdownMessage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    spinner_.stop();
}

void AIMarkdownMessage::copySelection()
{
    if (layout_.hasSelection())
        QApplication::clipboard()->setText(layout_.selectedText());
}

} // namespace zv
