// The composer's text tools as pure functions over the composer value: emoticons at send time and while typing,
// Markdown formatting and emoji insertion, the Enter key's choice, and mention detection and insertion.
#include "features/chat_room/composer_text/composer_enter.h"
#include "features/chat_room/composer_text/composer_formatting.h"
#include "features/chat_room/composer_text/emoticons.h"
#include "features/chat_room/composer_text/mention_suggestions.h"
#include "tests/features/chat_room/composer_text/composer_test_values.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// --- emoticons at send time ---

struct TextCase
{
    const char* input;
    const char* output;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

class SendTimeEmoticons : public ::testing::TestWithParam<TextCase> {};

TEST_P(SendTimeEmoticons, ConvertKeysStandingAloneAndShortcodesAnywhere)
{
    EXPECT_EQ(processAllEmoticons(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().output));
}

INSTANTIATE_TEST_SUITE_P(Table, SendTimeEmoticons, ::testing::Values(
    TextCase{"", ""},
    TextCase{":)", "😊"},
    TextCase{"chào :) bạn", "chào 😊 bạn"},
    // Two keys one blank apart both convert; the blank between them serves both.
    TextCase{":) :)", "😊 😊"},
    TextCase{"(y) (Y) (like)", "👍 👍 👍"},
    TextCase{":D\n:P\t;)", "😀\n😛\t😉"},
    // Glued to letters on either side, or to another key, an emoticon stays.
    TextCase{"chào:)", "chào:)"},
    TextCase{":)bạn", ":)bạn"},
    TextCase{":):)", ":):)"},
    // The longer key of a pair is tried first.
    TextCase{":-) :-(", "😊 🙁"},
    TextCase{"<3 (heart) :heart:", "\u2764\uFE0F \u2764\uFE0F \u2764\uFE0F"},
    // Shortcodes convert wherever they stand, also followed by letters; a shorter emoticon inside one stays out
    // of the way.
    TextCase{":fire:abc", "🔥abc"},
    TextCase{"x:clap:y", "x👏y"},
    TextCase{":ok: :party: :100:", "👌 🥳 💯"},
    TextCase{"8) 8-)", "😎 😎"},
    TextCase{"số 8)9", "số 8)9"},
    TextCase{":fire", ":fire"}));

// --- emoticons while typing ---

struct LiveCase
{
    const char* before;
    // Empty: nothing is replaced.
    const char* after;
};

void PrintTo(const LiveCase& c, std::ostream* os)
{
    *os << '"' << c.before << '"';
}

class LiveEmoticons : public ::testing::TestWithParam<LiveCase> {};

TEST_P(LiveEmoticons, ReplaceTheKeyBeforeTheCaretAndPutTheCaretAfterTheEmoji)
{
    const std::optional<ComposerValue> replaced = emoticonAutoReplace(markedValue(GetParam().before));
    if (std::string_view(GetParam().after).empty()) {
        EXPECT_FALSE(replaced.has_value());
        return;
    }
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*replaced, markedValue(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(Table, LiveEmoticons, ::testing::Values(
    LiveCase{":) ‸", "😊 ‸"},
    LiveCase{":-) ‸", "😊 ‸"},
    // Unlike at send time, letters right before the key do not stop it.
    LiveCase{"chào:) ‸", "chào😊 ‸"},
    LiveCase{"😊 :) ‸", "😊 😊 ‸"},
    LiveCase{"<3 ‸", "\u2764\uFE0F ‸"},
    // A shortcode converts as its closing colon is typed.
    LiveCase{"trời:fire:‸", "trời🔥‸"},
    // The text after the caret stays (the whole text ends with a blank).
    LiveCase{"a :) ‸b c ", "a 😊 ‸b c "},
    // Only a key followed by exactly one space at the caret.
    LiveCase{":)‸", ""},
    LiveCase{":)  ‸", ""},
    LiveCase{"xin chào ‸", ""},
    // A space typed in the middle of a text that ends otherwise replaces nothing.
    LiveCase{":) ‸abc", ""},
    LiveCase{"‸:) ", ""},
    LiveCase{":fire:\n‸", ""}));

TEST(LiveEmoticons, CaretOutsideTheTextReplacesNothing)
{
    ComposerValue value = ComposerValue::collapsed(u":) "_s, 7);
    EXPECT_FALSE(emoticonAutoReplace(value).has_value());
    value.selectionBase = value.selectionExtent = -1;
    EXPECT_FALSE(emoticonAutoReplace(value).has_value());
}

// --- formatting ---

struct EditCase
{
    const char* name;
    const char* before;
    FormattingStyle style;
    const char* after;
};

class Formatting : public ::testing::TestWithParam<EditCase> {};

const FormattingOption& option(FormattingStyle style)
{
    for (const FormattingOption& option : formattingOptions()) {
        if (option.style == style)
            return option;
    }
    throw std::logic_error("no such option");
}

TEST_P(Formatting, WritesTheMarkersAndPlacesTheSelection)
{
    EXPECT_EQ(option(GetParam().style).apply(markedValue(GetParam().before)), markedValue(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(Table, Formatting, ::testing::Values(
    EditCase{"BoldSecondWord", "xin ‹chào›", FormattingStyle::Bold, "xin **‹chào›**"},
    EditCase{"BoldNothingSelected", "ch‸ào", FormattingStyle::Bold, "chào**‸**"},
    EditCase{"BoldNoSelectionAtAll", "chào", FormattingStyle::Bold, "chào**‸**"},
    EditCase{"ItalicSelectedBackwards", "a›bc‹d", FormattingStyle::Italic, "a*‹bc›*d"},
    EditCase{"Strike", "‹cũ›", FormattingStyle::Strikethrough, "~~‹cũ›~~"},
    EditCase{"Code", "gọi ‹run()›", FormattingStyle::Code, "gọi `‹run()›`"},
    EditCase{"CodeBlockOneCharacter", "a‹b›c", FormattingStyle::CodeBlock, "a```\n‹b›\n```c"},
    EditCase{"LinkWordSelected", "xem ‹web›", FormattingStyle::Link, "xem [‹web›](https://)"},
    EditCase{"LinkNothingSelected", "xem‸", FormattingStyle::Link, "xem[‸](https://)"},
    EditCase{"ListOneLineCaretAtEnd", "việc‸", FormattingStyle::List, "việc\n- ‸"},
    EditCase{"ListCaretAtLineStart", "‸việc", FormattingStyle::List, "- ‸việc"},
    EditCase{"ListCaretInsideLine", "vi‸ệc", FormattingStyle::List, "- vi‸ệc"},
    EditCase{"QuoteSecondLine", "a\nb‸c", FormattingStyle::Quote, "a\n> b‸c"},
    EditCase{"QuoteEndOfSecondLine", "a\nbc‸", FormattingStyle::Quote, "a\n> bc‸"},
    EditCase{"ListEmpty", "‸", FormattingStyle::List, "- ‸"},
    EditCase{"ListBlankLineCaretAtEnd", "   ‸", FormattingStyle::List, "-    ‸"},
    // Only the selection's start counts for a line prefix.
    EditCase{"QuoteRangeOnSecondLine", "a\n‹bc›", FormattingStyle::Quote, "a\n> ‸bc"},
    // Without a selection the caret counts as at the end.
    EditCase{"ListNoSelectionTwoLines", "a\nb", FormattingStyle::List, "a\n- b‸"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormattingOptions, AreTheEightOfTheSheetInOrder)
{
    QStringList labels;
    for (const FormattingOption& option : formattingOptions())
        labels.append(option.label + u' ' + option.preview);
    EXPECT_EQ(labels, (QStringList{u"In đậm **văn bản**"_s, u"In nghiêng *văn bản*"_s,
        u"Gạch ngang ~~văn bản~~"_s, u"Mã lệnh `code`"_s, u"Khối mã ```khối code```"_s,
        u"Trích dẫn > trích dẫn"_s, u"Danh sách - mục danh sách"_s, u"Liên kết [nhãn](https://...)"_s}));
}

struct EmojiCase
{
    const char* before;
    const char* after;
};

class EmojiInsertion : public ::testing::TestWithParam<EmojiCase> {};

TEST_P(EmojiInsertion, ReplacesTheSelectionOrAppends)
{
    EXPECT_EQ(insertEmoji(markedValue(GetParam().before), u"😀"_s), markedValue(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(Table, EmojiInsertion, ::testing::Values(
    EmojiCase{"a‹bc›d", "a😀‸d"},
    EmojiCase{"ab‸c", "ab😀‸c"},
    EmojiCase{"abc", "abc😀‸"},
    EmojiCase{"‸", "😀‸"}));

TEST(EmojiInsertion, ClampsASelectionBeyondTheText)
{
    ComposerValue value;
    value.text = u"ab"_s;
    value.selectionBase = 1;
    value.selectionExtent = 9;
    EXPECT_EQ(insertEmoji(value, u"🔥"_s), markedValue("a🔥‸"));
}

TEST(ComposerEmoji, HoldsTheSheetsEmojiWithTheirVariationSelectors)
{
    const QStringList& emoji = composerEmoji();
    ASSERT_EQ(emoji.size(), 109);
    EXPECT_EQ(emoji.first(), u"😀"_s);
    EXPECT_EQ(emoji.last(), u"💯"_s);
    EXPECT_EQ(emoji.filter(QChar(0xFE0F)), (QStringList{u"\u270C\uFE0F"_s, u"\u261D\uFE0F"_s,
        u"\U0001F590\uFE0F"_s, u"\u2764\uFE0F"_s}));
    EXPECT_EQ(emoji.indexOf(u"\u2764\uFE0F"_s), 98);
    EXPECT_EQ(QSet<QString>(emoji.begin(), emoji.end()).size(), 109);
    EXPECT_EQ(quickMessageTexts().size(), 7);
    EXPECT_EQ(quickMessageTexts()[2], u"OK bạn nhé! 👍"_s);
}

// --- Enter ---

struct EnterCase
{
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool ctrlEnterToSend;
    EnterAction action;
};

class EnterKey : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EnterKey, ChoosesBetweenSendingAndALineBreak)
{
    EXPECT_EQ(composerEnterAction(GetParam().modifiers, GetParam().ctrlEnterToSend), GetParam().action);
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kMeta = Qt::MetaModifier;
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;

INSTANTIATE_TEST_SUITE_P(Table, EnterKey, ::testing::Values(
    EnterCase{"OffPlain", kNone, false, EnterAction::Send},
    EnterCase{"OffKeypad", kKeypad, false, EnterAction::Send},
    EnterCase{"OffMeta", kMeta, false, EnterAction::Send},
    EnterCase{"OffShift", kShift, false, EnterAction::LineBreak},
    EnterCase{"OffCtrl", kCtrl, false, EnterAction::LineBreak},
    EnterCase{"OffAlt", kAlt, false, EnterAction::LineBreak},
    EnterCase{"OffMetaShift", kMeta | kShift, false, EnterAction::LineBreak},
    EnterCase{"OnPlain", kNone, true, EnterAction::LineBreak},
    EnterCase{"OnCtrl", kCtrl, true, EnterAction::Send},
    EnterCase{"OnMeta", kMeta, true, EnterAction::Send},
    EnterCase{"OnCtrlKeypad", kCtrl | kKeypad, true, EnterAction::Send},
    EnterCase{"OnCtrlMeta", kCtrl | kMeta, true, EnterAction::Send},
    EnterCase{"OnCtrlShift", kCtrl | kShift, true, EnterAction::LineBreak},
    EnterCase{"OnMetaAlt", kMeta | kAlt, true, EnterAction::LineBreak},
    EnterCase{"OnShift", kShift, true, EnterAction::LineBreak},
    EnterCase{"OnAlt", kAlt, true, EnterAction::LineBreak}),
    [](const auto& info) { return std::string(info.param.name); });

class LineBreak : public ::testing::TestWithParam<EmojiCase> {};

TEST_P(LineBreak, ReplacesTheSelectionWithOneBreak)
{
    EXPECT_EQ(insertLineBreak(markedValue(GetParam().before)), markedValue(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(Table, LineBreak, ::testing::Values(
    EmojiCase{"a‹bc›d", "a\n‸d"},
    EmojiCase{"a›bc‹d", "a\n‸d"},
    EmojiCase{"ab‸", "ab\n‸"},
    EmojiCase{"‸ab", "\n‸ab"}));

TEST(LineBreak, ClampsTheSelectionIntoTheText)
{
    ComposerValue value;
    value.text = u"ab"_s;
    value.selectionBase = 1;
    value.selectionExtent = 5;
    EXPECT_EQ(insertLineBreak(value), markedValue("a\n‸"));
}

// --- mentions ---

ComposerParticipant participant(const char* userId, const char* name, const char* membership = "join")
{
    return {.userId = QString::fromUtf8(userId), .displayName = QString::fromUtf8(name),
        .avatarUrl = u"mxc://vanu.example/"_s + QString::fromUtf8(userId).mid(1, 3),
        .membership = QString::fromUtf8(membership)};
}

// The library's list of a room, in its order: the own account, two members, an invited one, one who left and one
// banned (the library may still list them while their events arrive); or the own account and one member.
std::vector<ComposerParticipant> roomOf(int joined)
{
    std::vector<ComposerParticipant> all{participant("@me:vanu.example", "Trần Mai"),
        participant("@long:vanu.example", "Nguyễn Văn Long"), participant("@ngoc:vanu.example", "Hoàng Ngọc"),
        participant("@tuan:vanu.example", "Tuấn", "invite"), participant("@ngan:vanu.example", "Ngân", "leave"),
        participant("@nga:vanu.example", "Nga", "ban")};
    if (joined == 2)
        return {all[0], all[1]};
    return all;
}

struct DetectCase
{
    const char* name;
    const char* text;
    // Participants of the room: 2 or 6 (the fixture above), 0 for a room the service does not know.
    int room;
    // The candidates' user ids in order, "all" for the group entry.
    std::vector<const char*> candidates;
    const char* query;
    int startIndex;
};

class MentionDetection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(MentionDetection, FindsTheQueryAtTheCaretAndItsCandidates)
{
    const DetectCase& c = GetParam();
    std::optional<std::vector<ComposerParticipant>> participants;
    if (c.room)
        participants = roomOf(c.room);
    const MentionSuggestionState state = detectMention(markedValue(c.text), participants);
    std::vector<std::string> ids;
    for (const MentionBoxCandidate& candidate : state.candidates)
        ids.push_back(candidate.isSpecial ? "all" : candidate.userId.toStdString());
    EXPECT_EQ(ids, std::vector<std::string>(c.candidates.begin(), c.candidates.end()));
    EXPECT_EQ(state.visible, !c.candidates.empty());
    EXPECT_EQ(state.selectedIndex, 0);
    EXPECT_EQ(state.query, QString::fromUtf8(c.query));
    EXPECT_EQ(state.startIndex, c.startIndex);
}

INSTANTIATE_TEST_SUITE_P(Table, MentionDetection, ::testing::Values(
    DetectCase{"AtSignFirstListsEveryoneAfterTheGroup", "@‸", 6,
        {"all", "@me:vanu.example", "@long:vanu.example", "@ngoc:vanu.example", "@tuan:vanu.example"}, "", 0},
    DetectCase{"TwoParticipantsGetNoGroupEntry", "@‸", 2, {"@me:vanu.example", "@long:vanu.example"}, "", 0},
    DetectCase{"NameOrIdInAnyCase", "chào @NG‸", 6, {"@long:vanu.example", "@ngoc:vanu.example"}, "NG", 5},
    DetectCase{"GroupPrefixAl", "@al‸", 6, {"all"}, "al", 0},
    DetectCase{"GroupPrefixTat", "@tat‸", 6, {"all"}, "tat", 0},
    DetectCase{"GroupPrefixMoi", "@moi‸", 6, {"all"}, "moi", 0},
    DetectCase{"GroupPrefixTwoParticipants", "@al‸", 2, {}, "al", 0},
    DetectCase{"AfterALineBreak", "dòng 1\n@ngo‸", 6, {"@ngoc:vanu.example"}, "ngo", 7},
    DetectCase{"CaretInsideTheText", "@lo‸ng nhé", 6, {"@long:vanu.example"}, "lo", 0},
    DetectCase{"LeftAndBannedAreSkipped", "@nga‸", 6, {}, "nga", 0},
    DetectCase{"ALineBreakDoesNotEndTheQuery", "@ng\nx‸", 6, {}, "ng\nx", 0},
    DetectCase{"UnknownRoom", "@‸", 0, {}, "", 0},
    DetectCase{"AtSignInsideAWord", "mail@ng‸", 6, {}, "", -1},
    DetectCase{"ASpaceEndsTheQuery", "@Nguyễn V‸", 6, {}, "", -1},
    DetectCase{"NoAtSign", "chào‸", 6, {}, "", -1},
    DetectCase{"CaretBeforeTheAtSign", "‸@ng", 6, {}, "", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MentionDetection, ClosingKeepsTheLastCandidatesAndEscapeThenALetterReopens)
{
    const auto room = roomOf(6);
    const MentionSuggestionState open = detectMention(markedValue("@n‸"), room).moveSelection(1);
    ASSERT_TRUE(open.hasCandidates());
    ASSERT_EQ(open.selectedIndex, 1);

    // Escape.
    const MentionSuggestionState escaped = open.closed();
    EXPECT_FALSE(escaped.visible);
    EXPECT_FALSE(escaped.hasCandidates());
    EXPECT_EQ(escaped.selectedIndex, 0);
    EXPECT_EQ(escaped.candidates, open.candidates);
    EXPECT_EQ(escaped.query, u"n"_s);
    EXPECT_EQ(escaped.closed(), escaped);

    // A detection that finds no query closes what was there and keeps it.
    EXPECT_EQ(detectMention(markedValue("@n ‸"), room, open), escaped);

    // One more letter: open again with the first row highlighted.
    const MentionSuggestionState reopened = detectMention(markedValue("@ng‸"), room, escaped);
    EXPECT_TRUE(reopened.hasCandidates());
    EXPECT_EQ(reopened.selectedIndex, 0);
    EXPECT_EQ(reopened.query, u"ng"_s);

    // Detecting the same query again gives an equal state, so nothing is redrawn.
    EXPECT_EQ(detectMention(markedValue("@ng‸"), room, reopened), reopened);
    EXPECT_NE(reopened, reopened.moveSelection(1));
}

TEST(MentionDetection, ArrowKeysWrapAroundTheCandidates)
{
    const MentionSuggestionState state = detectMention(markedValue("@‸"), roomOf(6));
    ASSERT_EQ(state.candidates.size(), 5u);
    EXPECT_EQ(state.moveSelection(-1).selectedIndex, 4);
    EXPECT_EQ(state.moveSelection(-1).moveSelection(1).selectedIndex, 0);
    EXPECT_EQ(state.moveSelection(4).moveSelection(1).selectedIndex, 0);
    EXPECT_EQ(state.moveSelection(7).selectedIndex, 2);
    const MentionSuggestionState none = detectMention(markedValue("@zz‸"), roomOf(6));
    EXPECT_EQ(none.moveSelection(1), none);
}

struct InsertCase
{
    const char* name;
    const char* text;
    // The user id of the candidate taken, or "all".
    const char* pick;
    const char* after;
};

class MentionInsertion : public ::testing::TestWithParam<InsertCase> {};

TEST_P(MentionInsertion, ReplacesTheAtSignAndQueryWithTheName)
{
    const InsertCase& c = GetParam();
    const ComposerValue value = markedValue(c.text);
    const MentionSuggestionState state = detectMention(value, roomOf(6));
    const auto picked = std::find_if(state.candidates.begin(), state.candidates.end(), [&](const auto& candidate) {
        return candidate.isSpecial ? std::string_view(c.pick) == "all" : candidate.userId == QString::fromUtf8(c.pick);
    });
    ASSERT_NE(picked, state.candidates.end());
    const ComposerValue inserted = insertMention(value, state, mentionCandidateName(*picked));
    EXPECT_EQ(inserted, markedValue(c.after));
    // The next detection sees the space and keeps the box closed.
    EXPECT_FALSE(detectMention(inserted, roomOf(6), state).visible);
}

INSTANTIATE_TEST_SUITE_P(Table, MentionInsertion, ::testing::Values(
    InsertCase{"Member", "@ng‸", "@long:vanu.example", "@Nguyễn Văn Long ‸"},
    InsertCase{"GroupEntryFromTat", "họp @tat‸", "all", "họp @all ‸"},
    InsertCase{"TextAfterTheCaretStays", "chào @lo‸ nhé", "@long:vanu.example", "chào @Nguyễn Văn Long ‸ nhé"},
    InsertCase{"QueryGluedToText", "@ho‸àng", "@ngoc:vanu.example", "@Hoàng Ngọc ‸àng"},
    InsertCase{"AfterALineBreak", "a\n@ngo‸", "@ngoc:vanu.example", "a\n@Hoàng Ngọc ‸"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MentionInsertion, AnEmptyNameOrAVanishedPositionChangesNothing)
{
    const ComposerValue value = markedValue("@ng‸");
    const MentionSuggestionState state = detectMention(value, roomOf(6));
    EXPECT_EQ(insertMention(value, state, QString()), value);
    const ComposerValue shorter = markedValue("‸");
    EXPECT_EQ(insertMention(shorter, state, u"Long"_s), shorter);
}

TEST(MentionNames, KeyboardTrimsAndFallsBackTapTakesTheRowAsShown)
{
    MentionBoxCandidate padded = MentionBoxCandidate::member(participant("@lan:vanu.example", "  Lan  "));
    EXPECT_EQ(mentionCandidateName(padded), u"Lan"_s);
    EXPECT_EQ(mentionRowName(padded), u"  Lan  "_s);
    MentionBoxCandidate blank = MentionBoxCandidate::member(participant("@an:vanu.example", "  "));
    EXPECT_EQ(mentionCandidateName(blank), u"@an:vanu.example"_s);
    MentionBoxCandidate group = MentionBoxCandidate::groupEntry();
    EXPECT_EQ(mentionCandidateName(group), u"all"_s);
    EXPECT_EQ(mentionRowName(group), u"all"_s);
    group.name.clear();
    EXPECT_EQ(mentionCandidateName(group), u"all"_s);
}

struct SubtitleCase
{
    const char* userId;
    const char* name;
    const char* subtitle;
};

class MentionSubtitle : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(MentionSubtitle, ShowsTheIdUnlessItIsOpaqueOrTheName)
{
    const auto candidate = MentionBoxCandidate::member(participant(GetParam().userId, GetParam().name));
    EXPECT_EQ(mentionRowSubtitle(candidate), QString::fromUtf8(GetParam().subtitle));
}

INSTANTIATE_TEST_SUITE_P(Table, MentionSubtitle, ::testing::Values(
    SubtitleCase{"@lan:vanu.example", "Lan", "@lan:vanu.example"},
    SubtitleCase{"@lan=3d:vanu.example", "Lan", ""},
    SubtitleCase{"@bridge/lan:vanu.example", "Lan", ""},
    SubtitleCase{"@lan:vanu.example", "@lan:vanu.example", ""}));

TEST(MentionSubtitle, TheGroupEntryShowsItsDescription)
{
    const MentionBoxCandidate group = MentionBoxCandidate::groupEntry();
    EXPECT_EQ(group.displayName, u"Tất cả mọi người (@all)"_s);
    EXPECT_EQ(mentionRowSubtitle(group), u"Gửi thông báo đến toàn bộ thành viên trong nhóm"_s);
}

} // namespace
} // namespace zv::test
