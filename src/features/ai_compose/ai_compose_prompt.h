#pragma once

#include "core/ai/ai_response_style.h"

#include <QString>

#include <array>

namespace zv {

// The kinds of text the smart compose screen writes, in the order its chips show them.
enum class ComposeKind { email, announcement, report, message, proposal, minutes };

inline constexpr std::array<ComposeKind, 6> kComposeKinds{ComposeKind::email, ComposeKind::announcement,
    ComposeKind::report, ComposeKind::message, ComposeKind::proposal, ComposeKind::minutes};

// The value name ("email", ..., "minutes"); the chips' keys are "compose-kind-" followed by it.
QString composeKindName(ComposeKind kind);
// "ComposeKind." followed by the value name.
QString toString(ComposeKind kind);
// The chip's label ("Email", "Thông báo", ...).
QString composeKindLabel(ComposeKind kind);
// The sample shown in the empty main-points field while this kind is chosen.
QString composeKindHint(ComposeKind kind);
// What the prompt asks the model to write for this kind.
QString composeKindInstruction(ComposeKind kind);

// What the user asked the writer for: the kind, the tone and length (automatic ones add no line), the main
// points (trimmed by the screen) and the recipient as typed.
struct ComposeRequest
{
    ComposeKind kind = ComposeKind::email;
    AITone tone = AITone::autoTone;
    AILength length = AILength::autoLength;
    QString points;
    QString recipient;

    // The one Vietnamese prompt of the request, its lines joined with line feeds: the instruction, the language
    // line, the tone, length and recipient lines where they apply, the rules against invented facts and
    // commentary, an empty line, "Ý chính cần truyền đạt:" and the trimmed main points.
    QString buildPrompt() const;
};

} // namespace zv
