// The composer's text field: its key handler (send, line break or nothing by modifiers, preference, preedit,
// blank text and a running send), ↑ in an empty composer, and its two-way binding to the text controller,
// an input method's preedit included.
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "tests/support/type_text.h"

#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// The field over a real controller; what it asks of the composer is recorded.
struct FieldUnderTest
{
    FieldUnderTest()
    {
        ComposerKeyActions actions;
        actions.mentionKey = [this](int key) {
            if (!mentionBoxShows)
                return false;
            mentionKeys.append(key);
            return true;
        };
        actions.isSending = [this] { return sending; };
        actions.ctrlEnterToSend = [this] { return ctrlEnterToSend; };
        actions.send = [this] { ++sends; };
        actions.editLastMessage = [this] { ++editLast; };
        field = std::make_unique<ComposerTextField>(controller, std::move(actions));
        field->resize(400, 120);
        field->show();
        field->setFocus();
    }

    void startPreedit(const QString& text)
    {
        QInputMethodEvent event(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1)});
        QApplication::sendEvent(field.get(), &event);
    }

    ComposerTextController controller;
    std::unique_ptr<ComposerTextField> field;
    bool mentionBoxShows = false;
    bool sending = false;
    bool ctrlEnterToSend = false;
    int sends = 0;
    int editLast = 0;
    QList<int> mentionKeys;
};

enum class Effect
{
    send,
    lineBreak,
    nothing,
};

struct EnterCase
{
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool ctrlEnterToSend;
    const char* text;
    bool preedit;
    bool sending;
    Effect effect;
    int key = Qt::Key_Return;
};

class ComposerEnterKey : public ::testing::TestWithParam<EnterCase> {};

TEST_P(ComposerEnterKey, SendsBreaksTheLineOrDoesNothing)
{
    const EnterCase& c = GetParam();
    FieldUnderTest t;
    t.ctrlEnterToSend = c.ctrlEnterToSend;
    t.sending = c.sending;
    t.controller.setText(QString::fromUtf8(c.text));
    const QString before = t.controller.text();
    if (c.preedit)
        t.startPreedit(u"xin"_s);
    const ComposerValue typed = t.controller.value();

    QTest::keyClick(t.field.get(), Qt::Key(c.key), c.modifiers);

    switch (c.effect) {
    case Effect::send:
        EXPECT_EQ(t.sends, 1);
        EXPECT_EQ(t.controller.text(), before);
        break;
    case Effect::lineBreak:
        EXPECT_EQ(t.sends, 0);
        EXPECT_EQ(t.controller.text(), before + u"\n"_s);
        EXPECT_EQ(t.field->toPlainText(), before + u"\n"_s);
        EXPECT_EQ(t.controller.value().selectionExtent, before.size() + 1);
        break;
    case Effect::nothing:
        EXPECT_EQ(t.sends, 0);
        EXPECT_EQ(t.controller.value(), typed);
        break;
    }
}

constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kMeta = Qt::MetaModifier;

INSTANTIATE_TEST_SUITE_P(Table, ComposerEnterKey, ::testing::Values(
    // Preference off: Enter and Meta+Enter send; Shift, Ctrl and Alt break the line.
    EnterCase{"off_enter", kNone, false, "chào", false, false, Effect::send},
    EnterCase{"off_numpad_enter", Qt::KeypadModifier, false, "chào", false, false, Effect::send, Qt::Key_Enter},
    EnterCase{"off_meta", kMeta, false, "chào", false, false, Effect::send},
    EnterCase{"off_shift", kShift, false, "chào", false, false, Effect::lineBreak},
    EnterCase{"off_ctrl", kCtrl, false, "chào", false, false, Effect::lineBreak},
    EnterCase{"off_alt", kAlt, false, "chào", false, false, Effect::lineBreak},
    EnterCase{"off_meta_shift", kMeta | kShift, false, "chào", false, false, Effect::lineBreak},
    // Preference on: Ctrl or Meta send; Enter alone, Shift or Alt with them break the line.
    EnterCase{"on_enter", kNone, true, "chào", false, false, Effect::lineBreak},
    EnterCase{"on_ctrl", kCtrl, true, "chào", false, false, Effect::send},
    EnterCase{"on_meta", kMeta, true, "chào", false, false, Effect::send},
    EnterCase{"on_ctrl_shift", kCtrl | kShift, true, "chào", false, false, Effect::lineBreak},
    EnterCase{"on_ctrl_alt", kCtrl | kAlt, true, "chào", false, false, Effect::lineBreak},
    EnterCase{"on_shift", kShift, true, "chào", false, false, Effect::lineBreak},
    // Blank or sending: a sending Enter does nothing at all, not even a line break.
    EnterCase{"off_blank", kNone, false, "  \n ", false, false, Effect::nothing},
    EnterCase{"off_empty", kNone, false, "", false, false, Effect::nothing},
    EnterCase{"on_ctrl_blank", kCtrl, true, "   ", false, false, Effect::nothing},
    EnterCase{"off_sending", kNone, false, "chào", false, true, Effect::nothing},
    EnterCase{"on_meta_sending", kMeta, true, "chào", false, true, Effect::nothing},
    // Blank or sending does not stop a line break.
    EnterCase{"off_shift_sending", kShift, false, "chào", false, true, Effect::lineBreak},
    EnterCase{"off_shift_blank", kShift, false, " ", false, false, Effect::lineBreak},
    // An input method composing takes every key: no send, no line break.
    EnterCase{"off_enter_preedit", kNone, false, "chào ", true, false, Effect::nothing},
    EnterCase{"off_shift_preedit", kShift, false, "chào ", true, false, Effect::nothing},
    EnterCase{"on_ctrl_preedit", kCtrl, true, "chào ", true, false, Effect::nothing}),
    [](const ::testing::TestParamInfo<EnterCase>& info) { return std::string(info.param.name); });

// Shift+Enter over a selected range replaces it with one line break and leaves the caret after it.
TEST(ComposerTextField, LineBreakReplacesTheSelection)
{
    FieldUnderTest t;
    t.controller.setValue(ComposerValue{.text = u"xin chào bạn"_s, .selectionBase = 3, .selectionExtent = 9});
    EXPECT_EQ(t.field->textCursor().selectedText(), u" chào "_s);

    QTest::keyClick(t.field.get(), Qt::Key_Return, Qt::ShiftModifier);

    EXPECT_EQ(t.controller.text(), u"xin\nbạn"_s);
    EXPECT_EQ(t.controller.value().selectionBase, 4);
    EXPECT_EQ(t.controller.value().selectionExtent, 4);
    EXPECT_EQ(t.field->textCursor().position(), 4);
    EXPECT_FALSE(t.field->textCursor().hasSelection());
}

// The mention box takes its keys first; ↑ edits the last message only from an empty composer.
TEST(ComposerTextField, MentionBoxFirstThenUpInAnEmptyComposerEditsTheLastMessage)
{
    FieldUnderTest t;
    t.mentionBoxShows = true;
    t.controller.setText(u"@an"_s);
    QTest::keyClick(t.field.get(), Qt::Key_Return);
    QTest::keyClick(t.field.get(), Qt::Key_Up);
    EXPECT_EQ(t.mentionKeys, (QList<int>{Qt::Key_Return, Qt::Key_Up}));
    EXPECT_EQ(t.sends, 0);
    EXPECT_EQ(t.editLast, 0);

    t.mentionBoxShows = false;
    t.controller.setText(u"dòng một\ndòng hai"_s);
    QTest::keyClick(t.field.get(), Qt::Key_Up);
    EXPECT_EQ(t.editLast, 0);
    // The caret went up a line as in any text field.
    EXPECT_LT(t.controller.value().selectionExtent, 9);

    t.controller.clear();
    QTest::keyClick(t.field.get(), Qt::Key_Up);
    EXPECT_EQ(t.editLast, 1);
}

// Typing, caret moves and a preedit reach the controller; the controller's changes reach the field.
TEST(ComposerTextField, FollowsTheControllerBothWays)
{
    FieldUnderTest t;
    test::typeText(t.field.get(), u"chào"_s);
    EXPECT_EQ(t.controller.value(), ComposerValue::collapsed(u"chào"_s, 4));
    QTest::keyClick(t.field.get(), Qt::Key_Left);
    EXPECT_EQ(t.controller.value().selectionExtent, 3);

    // An input method's preedit is the composing range at the caret, committed text after.
    t.startPreedit(u"vi"_s);
    EXPECT_EQ(t.controller.text(), u"chàvio"_s);
    EXPECT_EQ(t.controller.value().composingStart, 3);
    EXPECT_EQ(t.controller.value().composingEnd, 5);
    EXPECT_TRUE(t.controller.value().isComposing());
    EXPECT_EQ(t.field->toPlainText(), u"chào"_s);
    QInputMethodEvent commit;
    commit.setCommitString(u"việt"_s);
    QApplication::sendEvent(t.field.get(), &commit);
    EXPECT_EQ(t.controller.value(), ComposerValue::collapsed(u"chàviệto"_s, 7));

    // From the controller: the field shows the text and the selection.
    t.controller.setValue(ComposerValue{.text = u"một\nhai"_s, .selectionBase = 4, .selectionExtent = 7});
    EXPECT_EQ(t.field->toPlainText(), u"một\nhai"_s);
    EXPECT_EQ(t.field->textCursor().selectedText(), u"hai"_s);

    // Replaced from outside while composing (a send's clear), the composition ends.
    t.startPreedit(u"ba"_s);
    ASSERT_TRUE(t.controller.value().isComposing());
    t.controller.clear();
    EXPECT_EQ(t.field->toPlainText(), QString());
    EXPECT_FALSE(t.field->fieldValue().isComposing());
    test::typeText(t.field.get(), u"x"_s);
    EXPECT_EQ(t.controller.text(), u"x"_s);
}

// The field grows with its lines up to its maximum, then scrolls.
TEST(ComposerTextField, GrowsUpToItsMaximumLines)
{
    FieldUnderTest t;
    t.field->setLineRange(1, 5);
    const int oneLine = t.field->height();
    EXPECT_EQ(t.field->shownLines(), 1);
    t.controller.setText(u"1\n2\n3"_s);
    EXPECT_EQ(t.field->shownLines(), 3);
    EXPECT_GT(t.field->height(), oneLine);
    t.controller.setText(u"1\n2\n3\n4\n5\n6\n7\n8"_s);
    EXPECT_EQ(t.field->shownLines(), 5);
    t.field->setLineRange(1, 6);
    EXPECT_EQ(t.field->shownLines(), 6);
    t.controller.clear();
    EXPECT_EQ(t.field->shownLines(), 1);
    EXPECT_EQ(t.field->height(), oneLine);
}

// A placeholder longer than the field reads on its one line, cut with an ellipsis, rather than wrapping onto a
// second line the one-line field has no height for (only its top would show). The field keeps the whole text.
TEST(ComposerTextField, ALongPlaceholderStaysOnItsOneLine)
{
    FieldUnderTest t;
    t.field->setLineRange(1, 5);
    const QString hint = u"Nhập @ để nhắc tên, tin nhắn tới Dự án Logistics miền Bắc và các tỉnh lân cận..."_s;
    t.field->setPlaceholderText(hint);
    t.field->resize(220, t.field->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(t.field->placeholderText(), hint);
    QWidget* viewport = t.field->viewport();
    const QImage picture = viewport->grab().toImage();
    const QColor ground = picture.pixelColor(picture.width() - 1, picture.height() - 1);
    // Rows of the picture with any pixel off the ground colour.
    QList<int> inked;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) != ground) {
                inked.append(y);
                break;
            }
        }
    }
    ASSERT_FALSE(inked.isEmpty()) << "the placeholder is drawn";
    const int line = t.field->fontMetrics().height();
    EXPECT_LE(inked.back() - inked.front(), line) << "one line of text, not two";
}

} // namespace
} // namespace zv
