#pragma once

#include "features/chat_room/composer_text/composer_text_controller.h"

#include <functional>

class QKeyEvent;

namespace zv {

// What the composer's key handler may do besides editing the text.
struct ComposerKeyActions
{
    // The mention box's keys (arrows, Enter, Tab, Escape while it shows candidates); true when it took the key.
    std::function<bool(int key)> mentionKey;
    // A text send is running: Enter sends nothing then.
    std::function<bool()> isSending;
    // The chat preference "ctrl_enter_to_send", read at each press.
    std::function<bool()> ctrlEnterToSend;
    std::function<void()> send;
    // Something besides the text goes with a send (an attachment): Enter on a blank text sends then.
    std::function<bool()> hasAttachment;
    // Escape: true when the host had something to clear with it (then the field does not see the key).
    std::function<bool()> escape;
    // ↑ in an empty composer with the mention box closed.
    std::function<void()> editLastMessage;
};

// The key handler shared by both forms of the composer's text field. Enter sends or breaks the line by the
// modifiers held and the preference; while an input method composes, every key is left alone; Enter on a blank
// composer or during a send does nothing at all.
class ComposerKeyHandler
{
public:
    enum class Outcome
    {
        // Not handled: the text field's own behaviour applies (or, while composing, the input method's).
        ignored,
        // Taken by the mention box, or Enter that had nothing to do.
        handled,
        sent,
        lineBreak,
        editLastMessage,
    };

    ComposerKeyHandler(ComposerTextController& controller, ComposerKeyActions actions);

    // Key presses only; repeats and releases are ignored.
    Outcome handle(const QKeyEvent& event);

private:
    ComposerTextController& controller_;
    ComposerKeyActions actions_;
};

} // namespace zv
