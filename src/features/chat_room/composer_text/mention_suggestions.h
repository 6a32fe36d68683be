#pragma once

#include "features/chat_room/composer_text/composer_access.h"
#include "features/chat_room/composer_text/composer_text_controller.h"

#include <QString>

#include <optional>
#include <vector>

namespace zv {

// One entry of the mention box: the group entry (everybody in the room) or a room member.
struct MentionBoxCandidate
{
    bool isSpecial = false;
    // The group entry's inserted name ("all"); empty for members.
    QString name;
    // The group entry's title, or the member's display name as the client library computes it.
    QString displayName;
    // The group entry's subtitle; empty for members.
    QString description;
    QString userId;
    QString avatarUrl;

    static MentionBoxCandidate groupEntry();
    static MentionBoxCandidate member(const ComposerParticipant& participant);

    bool operator==(const MentionBoxCandidate&) const = default;
};

// The mention box's state: an immutable value, replaced whole on every change. Two states are equal when all five
// fields are, so a detection that finds the same query and candidates changes nothing.
struct MentionSuggestionState
{
    bool visible = false;
    // In display order: the group entry first when present, then members in the library's order.
    std::vector<MentionBoxCandidate> candidates;
    int selectedIndex = 0;
    // What was typed between the at sign and the caret, as typed.
    QString query;
    // The at sign's position in the composer text; -1 when there is none.
    int startIndex = -1;

    // Not visible and the first entry highlighted; candidates, query and position kept.
    MentionSuggestionState closed() const;
    // The highlight moved by `delta`, wrapping around the candidates; unchanged without candidates.
    MentionSuggestionState moveSelection(int delta) const;
    bool hasCandidates() const { return visible && !candidates.empty(); }

    bool operator==(const MentionSuggestionState&) const = default;
};

// The mention query at the caret and its candidates. The query runs from the last at sign before the caret to
// the caret; it counts when the at sign starts the text or follows a space or a line break and the query holds
// no space. Members match when their display name or user id contains the query in any case; members who left
// or were banned are skipped. In rooms of three or more participants the group entry comes first while the
// query is empty or begins one of "all", "tatca", "room", "here", "moinguoi". Without a query the result is
// `current` closed. `participants` is none when the room is unknown.
MentionSuggestionState detectMention(const ComposerValue& value,
    const std::optional<std::vector<ComposerParticipant>>& participants, const MentionSuggestionState& current = {});

// The name the keyboard inserts for a candidate: the group entry's name ("all" without one); a member's trimmed
// display name, else its user id.
QString mentionCandidateName(const MentionBoxCandidate& candidate);

// The name a tap on a row inserts: the group entry's name; a member's display name exactly as the row shows it.
QString mentionRowName(const MentionBoxCandidate& candidate);

// The row's subtitle: the group entry's description; a member's user id unless it holds "=" or "/" or equals the
// display name (then none).
QString mentionRowSubtitle(const MentionBoxCandidate& candidate);

// Replaces the at sign and the query the detection saw with an at sign, `name` and one space; the text after
// them stays and the caret lands right after the space. An empty name, or a position the text no longer has,
// leaves the value as it is.
ComposerValue insertMention(const ComposerValue& value, const MentionSuggestionState& state, const QString& name);

} // namespace zv
