#pragma once

#include "features/chat_room/composer_surface/composer_key_handler.h"
#include "features/chat_room/composer_text/composer_text_controller.h"

#include <QColor>
#include <QPlainTextEdit>

namespace zv {

// The composer's text field: a plain-text editor bound both ways to the composer's text controller (text,
// selection and an input method's preedit as the composing range) with the composer key handler in front of the
// editor's own keys. It grows with its lines between a minimum and a maximum, then scrolls. Used by both forms of
// the composer; the footer moves the one field between them, so focus, undo and the caret survive a form change.
class ComposerTextField final : public QPlainTextEdit
{
    Q_OBJECT

public:
    ComposerTextField(ComposerTextController& controller, ComposerKeyActions actions, QWidget* parent = nullptr);

    // Lines shown before the field scrolls (the compact form 1..5, the wide one 1..6).
    void setLineRange(int minimum, int maximum);
    int maximumLines() const { return maxLines_; }
    // Lines the field shows now (its height), wrapped lines included.
    int shownLines() const { return shownLines_; }

    // The value the field holds now, the preedit spliced in as the composing range.
    ComposerValue fieldValue() const;

signals:
    // After each key the handler decided on (tests and the benchmark follow the key to its effect).
    void keyHandled(zv::ComposerKeyHandler::Outcome outcome);
    // The field took the keyboard focus or a key or input method event arrived, before the field acts on it:
    // the user is about to type here.
    void aboutToEdit();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void pushToController();
    void applyController();
    void updateHeight();

    ComposerTextController& controller_;
    ComposerKeyHandler keys_;
    QString preedit_;
    int preeditCaret_ = 0;
    bool applying_ = false;
    int minLines_ = 1;
    int maxLines_ = 5;
    int shownLines_ = 0;
    // The placeholder's colour as the palette gave it (the palette's own is kept transparent), and a guard while
    // the field changes its palette itself.
    QColor hintColour_;
    bool hidingHint_ = false;
};

} // namespace zv
