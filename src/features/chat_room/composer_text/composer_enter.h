#pragma once

#include "features/chat_room/composer_text/composer_text_controller.h"

#include <Qt>

namespace zv {

// What Enter does in the composer.
enum class EnterAction
{
    Send,
    LineBreak,
};

// The choice by the modifiers held with Enter. With `ctrlEnterToSend` off: send unless Shift, Ctrl or Alt is held
// (Meta is not looked at, so Meta+Enter sends too). With it on: send when Ctrl or Meta is held without Shift and
// without Alt; anything else breaks the line. The keypad flag of the numpad Enter plays no part.
EnterAction composerEnterAction(Qt::KeyboardModifiers modifiers, bool ctrlEnterToSend);

// Replaces the selection (its ends clamped into the text) with one line break and collapses the caret after it.
ComposerValue insertLineBreak(const ComposerValue& value);

} // namespace zv
