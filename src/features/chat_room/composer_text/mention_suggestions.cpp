#include "features/chat_room/composer_text/mention_suggestions.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// Room-wide keywords the group entry answers to while the query begins one of them.
bool beginsGroupKeyword(const QString& lowerQuery)
{
    static const QStringList keywords{u"all"_s, u"tatca"_s, u"room"_s, u"here"_s, u"moinguoi"_s};
    if (lowerQuery.isEmpty())
        return true;
    for (const QString& keyword : keywords) {
        if (keyword.startsWith(lowerQuery))
            return true;
    }
    return false;
}

// `text` in lower case contains `lowerQuery`. Most user ids are lower case already and are searched as they are.
bool containsLowered(const QString& text, const QString& lowerQuery)
{
    if (lowerQuery.isEmpty())
        return true;
    return text.isLower() ? text.contains(lowerQuery) : text.toLower().contains(lowerQuery);
}

// Members with at least this many participants (the own account included) get the group entry.
constexpr std::size_t kGroupEntryParticipants = 3;

} // namespace

MentionBoxCandidate MentionBoxCandidate::groupEntry()
{
    MentionBoxCandidate entry;
    entry.isSpecial = true;
    entry.name = u"all"_s;
    entry.displayName = u"Tất cả mọi người (@all)"_s;
    entry.description = u"Gửi thông báo đến toàn bộ thành viên trong nhóm"_s;
    return entry;
}

MentionBoxCandidate MentionBoxCandidate::member(const ComposerParticipant& participant)
{
    MentionBoxCandidate member;
    member.displayName = participant.displayName;
    member.userId = participant.userId;
    member.avatarUrl = participant.avatarUrl;
    return member;
}

MentionSuggestionState MentionSuggestionState::closed() const
{
    if (!visible && selectedIndex == 0)
        return *this;
    MentionSuggestionState state = *this;
    state.visible = false;
    state.selectedIndex = 0;
    return state;
}

MentionSuggestionState MentionSuggestionState::moveSelection(int delta) const
{
    const int count = int(candidates.size());
    if (count == 0)
        return *this;
    const int index = ((selectedIndex + delta) % count + count) % count;
    if (index == selectedIndex)
        return *this;
    MentionSuggestionState state = *this;
    state.selectedIndex = index;
    return state;
}

MentionSuggestionState detectMention(const ComposerValue& value,
    const std::optional<std::vector<ComposerParticipant>>& participants, const MentionSuggestionState& current)
{
    const QString& text = value.text;
    const int caret = value.selectionBase;
    if (caret < 0 || caret > text.size())
        return current.closed();
    const int at = int(text.lastIndexOf(u'@', caret - 1 < 0 ? 0 : caret - 1));
    if (at < 0 || at >= caret)
        return current.closed();
    const QString query = text.mid(at + 1, caret - at - 1);
    if (query.contains(u' '))
        return current.closed();
    // An at sign inside a word (an e-mail address) is no mention.
    if (at > 0 && text[at - 1] != u' ' && text[at - 1] != u'\n')
        return current.closed();

    const QString lowerQuery = query.toLower();
    MentionSuggestionState state;
    state.query = query;
    state.startIndex = at;
    if (participants) {
        state.candidates.reserve(participants->size() + 1);
        if (participants->size() >= kGroupEntryParticipants && beginsGroupKeyword(lowerQuery))
            state.candidates.push_back(MentionBoxCandidate::groupEntry());
        for (const ComposerParticipant& participant : *participants) {
            if (participant.membership == u"leave"_s || participant.membership == u"ban"_s)
                continue;
            if (containsLowered(participant.displayName, lowerQuery) || containsLowered(participant.userId, lowerQuery))
                state.candidates.push_back(MentionBoxCandidate::member(participant));
        }
    }
    state.visible = !state.candidates.empty();
    return state;
}

QString mentionCandidateName(const MentionBoxCandidate& candidate)
{
    if (candidate.isSpecial)
        return candidate.name.isEmpty() ? u"all"_s : candidate.name;
    const QString trimmed = candidate.displayName.trimmed();
    return trimmed.isEmpty() ? candidate.userId : trimmed;
}

QString mentionRowName(const MentionBoxCandidate& candidate)
{
    return candidate.isSpecial ? candidate.name : candidate.displayName;
}

QString mentionRowSubtitle(const MentionBoxCandidate& candidate)
{
    if (candidate.isSpecial)
        return candidate.description;
    const QString& id = candidate.userId;
    if (id.contains(u'=') || id.contains(u'/') || id == candidate.displayName)
        return {};
    return id;
}

ComposerValue insertMention(const ComposerValue& value, const MentionSuggestionState& state, const QString& name)
{
    const QString& text = value.text;
    if (name.isEmpty() || state.startIndex < 0 || state.startIndex >= text.size())
        return value;
    const int start = state.startIndex;
    const int replacedEnd = start + int(state.query.size()) + 1;
    const QString inserted = u"@"_s + name + u' ';
    return ComposerValue::collapsed(text.left(start) + inserted + text.mid(replacedEnd),
        start + int(inserted.size()));
}

} // namespace zv
