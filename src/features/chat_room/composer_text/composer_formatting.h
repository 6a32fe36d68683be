#pragma once

#include "features/chat_room/composer_text/composer_text_controller.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zv {

// Wraps the selection in `prefix` and `suffix`, keeping the same characters selected inside the markers. With no
// selection or a collapsed one, both markers go at the end of the text with the caret between them.
ComposerValue applyMarkdownFormatting(const ComposerValue& value, const QString& prefix, const QString& suffix);

// Puts `prefix` at the start of the caret's line (the selection's start counts). A one-line, non-blank text with
// the caret at its end gets a new last line that starts with the prefix instead. The caret stays on its character.
ComposerValue applyLinePrefix(const ComposerValue& value, const QString& prefix);

// Replaces the selected range with `emoji`, or appends it when there is no selection; the caret goes right after.
ComposerValue insertEmoji(const ComposerValue& value, const QString& emoji);

// The entries of the text formatting sheet.
enum class FormattingStyle
{
    Bold,
    Italic,
    Strikethrough,
    Code,
    CodeBlock,
    Quote,
    List,
    Link,
};

struct FormattingOption
{
    FormattingStyle style;
    QString label;
    // Shown in a monospace font under the label.
    QString preview;
    // Wrapping styles put `prefix` before and `suffix` after the selection; line styles put `prefix` in front of
    // the caret's line and leave `suffix` empty.
    QString prefix;
    QString suffix;
    bool linePrefix = false;

    // The option's edit of the composer value.
    ComposerValue apply(const ComposerValue& value) const;
};

// The eight options in the sheet's order.
const std::vector<FormattingOption>& formattingOptions();

// The emoji sheet's 109 emoji in order, variation selectors included.
const QStringList& composerEmoji();

// The quick messages sheet's seven texts in order.
const QStringList& quickMessageTexts();

} // namespace zv
