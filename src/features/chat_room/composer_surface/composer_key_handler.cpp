#include "features/chat_room/composer_surface/composer_key_handler.h"

#include "features/chat_room/composer_text/composer_enter.h"

#include <QEvent>
#include <QKeyEvent>

namespace zv {

ComposerKeyHandler::ComposerKeyHandler(ComposerTextController& controller, ComposerKeyActions actions)
    : controller_(controller), actions_(std::move(actions))
{
}

ComposerKeyHandler::Outcome ComposerKeyHandler::handle(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return Outcome::ignored;
    // The input method owns every key while it composes.
    if (controller_.value().isComposing())
        return Outcome::ignored;
    const int key = event.key();
    if (actions_.mentionKey && actions_.mentionKey(key))
        return Outcome::handled;
    // ↑ in an empty composer edits the user's last message (the mention box had its chance above).
    if (key == Qt::Key_Up && controller_.text().isEmpty()
        && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (actions_.editLastMessage)
            actions_.editLastMessage();
        return Outcome::editLastMessage;
    }
    if (key == Qt::Key_Escape && actions_.escape && actions_.escape())
        return Outcome::handled;
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return Outcome::ignored;
    const bool ctrlEnterToSend = actions_.ctrlEnterToSend && actions_.ctrlEnterToSend();
    if (composerEnterAction(event.modifiers(), ctrlEnterToSend) == EnterAction::LineBreak) {
        controller_.setValue(insertLineBreak(controller_.value()));
        return Outcome::lineBreak;
    }
    const bool sending = actions_.isSending && actions_.isSending();
    const bool blank = controller_.text().trimmed().isEmpty() && !(actions_.hasAttachment && actions_.hasAttachment());
    if (blank || sending)
        return Outcome::handled;
    if (actions_.send)
        actions_.send();
    return Outcome::sent;
}

} // namespace zv
