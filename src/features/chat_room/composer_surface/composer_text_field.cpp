#include "features/chat_room/composer_surface/composer_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>

namespace zv {

namespace {

// The document's text with its block and line separators as line breaks (non-breaking spaces kept).
QString committedText(const QTextDocument& document)
{
    QString text = document.toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}

} // namespace

ComposerTextField::ComposerTextField(ComposerTextController& controller, ComposerKeyActions actions, QWidget* parent)
    : QPlainTextEdit(parent), controller_(controller), keys_(controller, std::move(actions))
{
    setObjectName(QStringLiteral("composer_text_field"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(4);
    // The field sits in the form's pill: no fill, frame or padding of its own (the application's style sheet
    // leaves them out for this field by its object name).
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QEvent palette(QEvent::PaletteChange);
    changeEvent(&palette);

    connect(this, &QPlainTextEdit::textChanged, this, &ComposerTextField::pushToController);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ComposerTextField::pushToController);
    connect(this, &QPlainTextEdit::selectionChanged, this, &ComposerTextField::pushToController);
    connect(&controller_, &ComposerTextController::changed, this, &ComposerTextField::applyController);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &ComposerTextField::updateHeight);
    applyController();
    updateHeight();
}

void ComposerTextField::setLineRange(int minimum, int maximum)
{
    minLines_ = qMax(1, minimum);
    maxLines_ = qMax(minLines_, maximum);
    shownLines_ = 0;
    updateHeight();
}

ComposerValue ComposerTextField::fieldValue() const
{
    ComposerValue value;
    const QString committed = committedText(*document());
    const QTextCursor cursor = textCursor();
    if (preedit_.isEmpty()) {
        value.text = committed;
        value.selectionBase = cursor.anchor();
        value.selectionExtent = cursor.position();
        return value;
    }
    // The preedit is shown at the caret without being part of the document: the controller sees it in place.
    const int at = qBound(0, cursor.position(), int(committed.size()));
    value.text = committed.left(at) + preedit_ + committed.mid(at);
    value.composingStart = at;
    value.composingEnd = at + int(preedit_.size());
    value.selectionBase = value.selectionExtent = at + qBound(0, preeditCaret_, int(preedit_.size()));
    return value;
}

void ComposerTextField::pushToController()
{
    if (applying_)
        return;
    controller_.setValue(fieldValue());
}

void ComposerTextField::applyController()
{
    if (applying_)
        return;
    const ComposerValue wanted = controller_.value();
    if (wanted == fieldValue())
        return;
    applying_ = true;
    QString target = wanted.text;
    int base = wanted.selectionBase;
    int extent = wanted.selectionExtent;
    if (wanted.isComposing() && !preedit_.isEmpty()
        && wanted.text.mid(wanted.composingStart, wanted.composingEnd - wanted.composingStart) == preedit_) {
        // The composition stays with the input method; only the committed text around it is the document's.
        target = wanted.text.left(wanted.composingStart) + wanted.text.mid(wanted.composingEnd);
        base = extent = wanted.composingStart;
    } else if (!preedit_.isEmpty()) {
        // The text was replaced from outside (sent, cleared, a draft restored): the composition ends.
        preedit_.clear();
        preeditCaret_ = 0;
        if (QInputMethod* method = QGuiApplication::inputMethod())
            method->reset();
    }

    // Only the changed middle is replaced, so the undo history stays per edit and long texts stay cheap.
    const QString current = committedText(*document());
    int prefix = 0;
    const int common = int(qMin(current.size(), target.size()));
    while (prefix < common && current.at(prefix) == target.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < common - prefix
        && current.at(current.size() - 1 - suffix) == target.at(target.size() - 1 - suffix))
        ++suffix;
    QTextCursor cursor(document());
    if (prefix != current.size() || prefix != target.size()) {
        cursor.setPosition(prefix);
        cursor.setPosition(int(current.size()) - suffix, QTextCursor::KeepAnchor);
        cursor.insertText(target.mid(prefix, target.size() - prefix - suffix));
    }
    const int length = int(target.size());
    if (base < 0 || extent < 0)
        base = extent = length;
    cursor.setPosition(qBound(0, base, length));
    cursor.setPosition(qBound(0, extent, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    applying_ = false;
}

void ComposerTextField::keyPressEvent(QKeyEvent* event)
{
    emit aboutToEdit();
    const ComposerKeyHandler::Outcome outcome = keys_.handle(*event);
    if (outcome != ComposerKeyHandler::Outcome::ignored) {
        event->accept();
    } else if (controller_.value().isComposing()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Past the input method, Enter belongs to its composition: the field neither sends nor breaks the line.
        event->accept();
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
    emit keyHandled(outcome);
}

bool ComposerTextField::event(QEvent* event)
{
    // Enter with any modifiers is the composer's, before any window shortcut takes it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ComposerTextField::inputMethodEvent(QInputMethodEvent* event)
{
    emit aboutToEdit();
    applying_ = true;
    QPlainTextEdit::inputMethodEvent(event);
    applying_ = false;
    preedit_ = event->preeditString();
    preeditCaret_ = int(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            preeditCaret_ = attribute.start;
    }
    pushToController();
}

void ComposerTextField::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    emit aboutToEdit();
}

void ComposerTextField::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // The base class draws the placeholder in the palette's placeholder colour, wrapped onto lines the field may
    // not have: that colour is kept for paintEvent, which draws the placeholder on one line, and the palette's is
    // made transparent.
    if (event->type() == QEvent::PaletteChange && !hidingHint_) {
        const QColor colour = palette().color(QPalette::PlaceholderText);
        if (colour.alpha() != 0) {
            hintColour_ = colour;
            hidingHint_ = true;
            QPalette hidden = palette();
            hidden.setColor(QPalette::PlaceholderText, Qt::transparent);
            setPalette(hidden);
            hidingHint_ = false;
        }
    }
    // Another font gives other line heights.
    if (event->type() == QEvent::FontChange) {
        shownLines_ = 0;
        updateHeight();
    }
}

void ComposerTextField::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    const QString hint = placeholderText();
    if (hint.isEmpty() || !document()->isEmpty() || !preedit_.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(hintColour_.isValid() ? hintColour_ : palette().color(QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    const int margin = int(document()->documentMargin());
    const QRect line = viewport()->rect().adjusted(margin, margin, -margin, 0);
    painter.drawText(line, Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(hint, Qt::ElideRight, line.width()));
}

void ComposerTextField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    updateHeight();
}

void ComposerTextField::updateHeight()
{
    // The plain-text layout measures the document in lines, wrapped lines included.
    const qreal lines = document()->documentLayout()->documentSize().height();
    const int wanted = qBound(minLines_, int(std::ceil(lines)), maxLines_);
    // The bar shows only once the text outgrows the field.
    setVerticalScrollBarPolicy(std::ceil(lines) > maxLines_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (wanted == shownLines_)
        return;
    shownLines_ = wanted;
    const QMargins margins = contentsMargins();
    const int height = wanted * fontMetrics().lineSpacing() + int(2 * document()->documentMargin())
        + margins.top() + margins.bottom() + 2 * frameWidth();
    setFixedHeight(height);
}

} // namespace zv
