#pragma once

#include "features/chat_room/composer_text/composer_text_controller.h"

#include <QString>

#include <optional>
#include <vector>

namespace zv {

// One emoticon or shortcode and the emoji it becomes.
struct EmoticonEntry
{
    QString key;
    QString emoji;

    // Begins and ends with a colon (":fire:"): converted wherever it stands, not only between blanks.
    bool isShortcode() const;
};

// The keys in the order both conversions try them; the first key that applies wins.
const std::vector<EmoticonEntry>& emoticonTable();

// The send-time conversion of a whole text: a shortcode becomes its emoji wherever it stands; any other key only
// where it stands alone between blanks (or the text's ends), the blanks kept. Keys separated by one blank all
// convert (":) :)" gives two emoji).
QString processAllEmoticons(const QString& text);

// The live conversion after a change of the composer: only a text that now ends with a space, a colon or a line
// break is looked at. When the text before the caret ends with a key and one space, the key becomes its emoji (the
// space stays; letters right before the key do not stop it); when it ends with a shortcode, the shortcode becomes
// its emoji. The caret stands right after the replacement; the text after the caret stays. None when nothing
// applies (or the caret is at the start or outside the text).
std::optional<ComposerValue> emoticonAutoReplace(const ComposerValue& value);

} // namespace zv
