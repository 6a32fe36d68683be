#include "features/chat_room/composer_text/composer_enter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

EnterAction composerEnterAction(Qt::KeyboardModifiers modifiers, bool ctrlEnterToSend)
{
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool meta = modifiers.testFlag(Qt::MetaModifier);
    if (!ctrlEnterToSend)
        return shift || ctrl || alt ? EnterAction::LineBreak : EnterAction::Send;
    return (ctrl || meta) && !shift && !alt ? EnterAction::Send : EnterAction::LineBreak;
}

ComposerValue insertLineBreak(const ComposerValue& value)
{
    const QString& text = value.text;
    const int length = int(text.size());
    const int start = std::clamp(value.selectionStart(), 0, length);
    const int end = std::clamp(value.selectionEnd(), 0, length);
    return ComposerValue::collapsed(text.left(start) + u'\n' + text.mid(end), start + 1);
}

} // namespace zv
