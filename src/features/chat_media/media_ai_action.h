#pragma once

#include <QString>

namespace zv {

// What the user can ask the AI to do with one file, in the order the action sheet offers them.
enum class MediaAiAction { describeImage, ocrDocument, summarizeContent, askQuestion };

inline constexpr MediaAiAction kMediaAiActions[] = {MediaAiAction::describeImage, MediaAiAction::ocrDocument,
                                                    MediaAiAction::summarizeContent, MediaAiAction::askQuestion};

// The texts and icon of an action: its tile in the action sheet and the result sheet's title.
struct MediaAiActionInfo
{
    QString name;      // the value's name: "describeImage"...
    QString title;
    QString subtitle;
    char16_t glyph = 0;
};

MediaAiActionInfo mediaAiActionInfo(MediaAiAction action);

} // namespace zv
