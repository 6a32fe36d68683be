#pragma once

#include <QString>

#include <optional>

namespace zv {

// The preferred tone and length of AI answers; the order is fixed (stored by name).
enum class AITone { autoTone, friendly, professional, formal, casual };
enum class AILength { autoLength, shortLength, medium, detailed };

// The stored names: "auto", "friendly", ...; "auto", "short", "medium", "detailed".
QString toString(AITone tone);
QString toString(AILength length);

// What the style sentence and the smart compose prompt tell the model of a tone or a length ("giọng điệu thân
// thiện, ấm áp, gần gũi", "trả lời ngắn gọn, khoảng 2–4 câu", ...); empty for the automatic ones.
QString instructionPhrase(AITone tone);
QString instructionPhrase(AILength length);

// The preferred answer style, kept as a trailing block of the system prompt: a marker line
// "[vanu-style tone=<tone> length=<length>]" and one Vietnamese sentence telling the model the default style.
// The automatic tone and length together have no block.
struct AIResponseStyle
{
    AITone tone = AITone::autoTone;
    AILength length = AILength::autoLength;

    // The style of the block at the end of `prompt`; the default without one, and the automatic part for a
    // name that is no tone or length.
    static AIResponseStyle parse(const QString& prompt);
    // `prompt` without its style block and without trailing white space.
    static QString strip(const QString& prompt);
    // `prompt` with this style's block in place of any earlier one.
    QString applyTo(const QString& prompt) const;
    AIResponseStyle copyWith(std::optional<AITone> tone = std::nullopt,
                             std::optional<AILength> length = std::nullopt) const;

    bool operator==(const AIResponseStyle&) const = default;
};

} // namespace zv
