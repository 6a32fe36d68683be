#include "features/chat_room/composer_text/composer_text_controller.h"

#include <utility>

namespace zv {

ComposerValue ComposerValue::collapsed(QString text, int caret)
{
    ComposerValue value;
    value.text = std::move(text);
    value.selectionBase = caret;
    value.selectionExtent = caret;
    return value;
}

ComposerValue ComposerValue::atEnd(QString text)
{
    const auto end = static_cast<int>(text.size());
    return collapsed(std::move(text), end);
}

ComposerTextController::ComposerTextController(QObject* parent)
    : QObject(parent)
    , value_(ComposerValue::collapsed({}, 0))
{
}

void ComposerTextController::setValue(ComposerValue value)
{
    if (value == value_)
        return;
    value_ = std::move(value);
    emit changed();
}

void ComposerTextController::setText(const QString& text)
{
    setValue(ComposerValue::atEnd(text));
}

void ComposerTextController::clear()
{
    setValue(ComposerValue::collapsed({}, 0));
}

} // namespace zv
