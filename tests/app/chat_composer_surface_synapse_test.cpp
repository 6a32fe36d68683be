// The room composer in the application's full screen over a real account on the local homeserver: Enter sends
// what was typed and the other member reads it from the server, the form follows the window's width, a typed
// draft survives a restart of the application (sealed in the preferences, its key in the keyring), and
// screenshots of both forms with their banners, the typing row and the mention box in both themes.
#include "core/storage/encrypted_draft_store.h"
#include "features/chat_room/chat_detail_screen.h"
#include "features/chat_room/composer/chat_composer.h"
#include "features/chat_room/drafts/composer_draft_session.h"
#include "features/chat_room/composer_sheets/mention_suggestion_box.h"
#include "features/chat_room/composer_surface/chat_composer_footer.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "features/chat_room/typing/typing_indicator_row.h"
#include "platform/prefs/preferences.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/type_text.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class ComposerScreenOverAccount : public test::ShellOverAccountFixture
{
protected:
    static QString send(const test::TestUser& user, const QString& roomId, const QString& txn, nlohmann::json content)
    {
        return platform::json::readString(
            call(user, "PUT", {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, txn}, std::move(content)),
            "event_id");
    }

    // The room's newest events as `reader` reads them from the server, newest first.
    static nlohmann::json newestEvents(const test::TestUser& reader, const QString& roomId)
    {
        auto api = apiFor(reader);
        matrix::Query query{{u"dir"_s, u"b"_s}, {u"limit"_s, u"10"_s}};
        QString path = matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s});
        return test::runTask(api->request("GET", std::move(path), std::move(query)));
    }

    // The bodies of the room's newest text messages as `reader` reads them from the server, newest first.
    static QStringList newestBodies(const test::TestUser& reader, const QString& roomId)
    {
        QStringList bodies;
        const nlohmann::json page = newestEvents(reader, roomId);
        for (const nlohmann::json& event : page.value("chunk", nlohmann::json::array())) {
            if (event.value("type", "") == "m.room.message")
                bodies.append(QString::fromStdString(event["content"].value("body", "")));
        }
        return bodies;
    }

    // A room of `owner` with the others joined.
    QString groupOf(const test::TestUser& owner, const std::vector<test::TestUser>& others, const char* name)
    {
        nlohmann::json invites = nlohmann::json::array();
        for (const auto& other : others)
            invites.push_back(other.userId.toStdString());
        const QString room = createRoomAs(owner, {{"name", name}, {"preset", "private_chat"}, {"invite", invites}});
        for (const auto& other : others)
            join(other, room);
        return room;
    }

    ChatDetailScreen* openRoom(const QString& roomId, QSize size)
    {
        show(u"/chats/"_s + roomId, size);
        EXPECT_TRUE(test::waitUntil([&] {
            auto* screen = shown<ChatDetailScreen>();
            return screen && screen->composerFooter() != nullptr;
        }, 30s));
        return shown<ChatDetailScreen>();
    }

    // The composer of the room's screen on display now (the shell may build the screen anew while it settles),
    // null while none is shown.
    ChatComposerFooter* shownFooter() const
    {
        auto* current = shown<ChatDetailScreen>();
        return current ? current->composerFooter() : nullptr;
    }

    // Takes the application's window down, as quitting does: every screen unmounts.
    void closeWindow()
    {
        unmount();
        settle();
    }
};

TEST_F(ComposerScreenOverAccount, EnterSendsWhatWasTypedAndTheFormFollowsTheWindowWidth)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"composer-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"composer-bob"_s), 60s);
    const QString room = groupOf(bob, {alice}, "Kế hoạch tuần");

    signIn(alice);
    ChatDetailScreen* screen = openRoom(room, QSize(699, 800));
    ASSERT_TRUE(screen);
    ChatComposerFooter* footer = screen->composerFooter();
    EXPECT_FALSE(footer->isWide());
    EXPECT_EQ(footer->textField()->placeholderText(), u"Nhập @, tin nhắn..."_s);
    // Opening the room put the keyboard focus in the composer.
    EXPECT_TRUE(test::waitUntil([&] { return footer->textField()->hasFocus(); }, 5s));

    root_->resize(1100, 800);
    settle();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* current = shown<ChatDetailScreen>();
        return current && current->composerFooter() && current->composerFooter()->isWide();
    }, 10s));
    // The wide form names the room once its name is known.
    EXPECT_TRUE(test::waitUntil([&] {
        return shownFooter() && shownFooter()->textField()->placeholderText()
            == u"Nhập @ để nhắc tên, tin nhắn tới Kế hoạch tuần..."_s;
    }, 30s)) << (shownFooter() ? shownFooter()->textField()->placeholderText().toStdString() : std::string());
    footer = shownFooter();
    ASSERT_TRUE(footer);

    footer->focusComposer();
    test::typeText(footer->textField(), u"Xin chào cả nhóm"_s);
    QTest::keyClick(footer->textField(), Qt::Key_Return, Qt::ShiftModifier);
    test::typeText(footer->textField(), u"hẹn 9 giờ"_s);
    QTest::keyClick(footer->textField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] {
        return newestBodies(bob, room).value(0) == u"Xin chào cả nhóm\nhẹn 9 giờ"_s;
    }, 30s)) << newestBodies(bob, room).join(u" | "_s).toStdString();
    // The echo cleared the untouched composer.
    EXPECT_TRUE(test::waitUntil([&] { return shownFooter() && shownFooter()->textField()->toPlainText().isEmpty(); }, 10s));
    // Enter on the empty composer sends nothing.
    ASSERT_TRUE(shownFooter());
    QTest::keyClick(shownFooter()->textField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(newestBodies(bob, room).count(u"Xin chào cả nhóm\nhẹn 9 giờ"_s), 1);
}

// Dragging Bob's bubble sideways past the threshold puts the composer into reply mode for it; Enter sends the
// reply, which the server holds with its reference to Bob's message.
TEST_F(ComposerScreenOverAccount, SwipingABubbleRepliesToIt)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"swipe-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"swipe-bob"_s), 60s);
    setDisplayName(bob, u"Bảo"_s);
    const QString room = groupOf(bob, {alice}, "Trả lời nhanh");
    const QString question = send(bob, room, u"q1"_s, {{"msgtype", "m.text"}, {"body", "Mai họp mấy giờ?"}});

    signIn(alice);
    ChatDetailScreen* screen = openRoom(room, QSize(480, 860));
    ASSERT_TRUE(screen);
    auto* view = static_cast<ChatMessageView*>(screen->messageList()->view());
    auto* model = static_cast<ChatMessageModel*>(view->model());
    ASSERT_TRUE(test::waitUntil([&] { return model->rowOf(question) >= 0; }, 30s));
    settle();
    const QRect row = view->rowRect(model->rowOf(question));
    QPoint at(row.left() + 60, row.bottom() - 24);
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 0; step < 4; ++step) {
        at += QPoint(20, 0);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);

    ChatComposerFooter* footer = screen->composerFooter();
    ASSERT_TRUE(screen->composer()->replyTo().has_value());
    EXPECT_EQ(screen->composer()->replyTo()->eventId, question);
    auto* banner = footer->findChild<QWidget*>(u"composer_reply_banner"_s);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel*>(u"composer_banner_title"_s)->text(), u"Trả lời Bảo"_s);
    EXPECT_TRUE(footer->textField()->hasFocus());

    test::typeText(footer->textField(), u"9 giờ nhé"_s);
    QTest::keyClick(footer->textField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return newestBodies(bob, room).value(0).endsWith(u"9 giờ nhé"_s); }, 30s));
    nlohmann::json reply;
    const nlohmann::json page = newestEvents(bob, room);
    for (const nlohmann::json& event : page["chunk"]) {
        if (event.value("type", "") == "m.room.message") {
            reply = event;
            break;
        }
    }
    ASSERT_TRUE(reply.is_object());
    EXPECT_EQ(reply["content"].value("/m.relates_to/m.in_reply_to/event_id"_json_pointer, std::string()),
        question.toStdString()) << reply.dump();
    EXPECT_TRUE(test::waitUntil([&] { return !banner->isVisible(); }, 10s));
}

// The draft outlives the window: closing it writes the draft, sealed, to the preferences file with its key in the
// keyring, where a store of its own finds it; the room opened in a new window shows it again.
TEST_F(ComposerScreenOverAccount, ATypedDraftSurvivesClosingTheWindow)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"draft-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"draft-bob"_s), 60s);
    const QString room = groupOf(bob, {alice}, "Bản nháp");
    const QString draft = u"Bản nháp chưa gửi: họp lúc 9 giờ"_s;

    signIn(alice);
    ChatDetailScreen* screen = openRoom(room, QSize(480, 860));
    ASSERT_TRUE(screen);
    // The room's stored draft (none) has been looked up.
    ASSERT_TRUE(test::waitUntil([&] {
        return screen->composer()->draftSession() && screen->composer()->draftSession()->isLoaded();
    }, 10s));
    screen->composerFooter()->focusComposer();
    test::typeText(screen->composerFooter()->textField(), draft);
    ASSERT_EQ(screen->composer()->controller().text(), draft);
    const DraftScope scope = screen->composer()->draftSession()->scope();
    EXPECT_EQ(scope.owner.userId(), alice.userId);
    EXPECT_EQ(scope.roomId, room);

    // Closing takes the screen down, which writes the draft: sealed in the preferences file, its key in the
    // keyring. A store of its own reads it back from there, not from this run's memory.
    closeWindow();
    EncryptedDraftStore durable{PreferenceDraftStorage(), SecureDraftKeys()};
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<TextDraft> stored = test::runTask(durable.load(scope), 10s);
        return stored && stored->text == draft;
    }, 15s));
    // Nothing of the text is in the preferences in the clear.
    platform::prefs::Preferences preferences;
    const QStringList keys = preferences.keys({}, platform::prefs::Preferences::Read::Fresh);
    ASSERT_FALSE(keys.isEmpty());
    for (const QString& key : keys)
        EXPECT_FALSE(QString::fromStdString(preferences.getRawString(key)).contains(u"9 giờ"_s)) << key.toStdString();

    screen = openRoom(room, QSize(480, 860));
    ASSERT_TRUE(screen);
    ComposerTextField* field = screen->composerFooter()->textField();
    ASSERT_TRUE(test::waitUntil([&] { return field->toPlainText() == draft; }, 15s)) << field->toPlainText().toStdString();
    // Restored with the caret at its end.
    EXPECT_EQ(screen->composer()->controller().value(), ComposerValue::atEnd(draft));
}

// Screenshots of the compact form (480 px) and the wide form (1100 px), each in the light and the dark theme: the
// reply banner, the edit banner, and the typing row under the mention box.
TEST_F(ComposerScreenOverAccount, ScreenshotsOfBothFormsWithTheirBannersTypingRowAndMentionBox)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"shot-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"shot-bob"_s), 60s);
    const test::TestUser lan = test::runTask(test::registerUser(u"shot-lan"_s), 60s);
    setDisplayName(bob, u"Bảo Nguyễn"_s);
    setDisplayName(lan, u"Lan Trần"_s);
    const QString room = groupOf(bob, {alice, lan}, "Dự án Mùa thu");
    send(bob, room, u"b1"_s, {{"msgtype", "m.text"}, {"body", "Chiều nay mình chốt bản thiết kế nhé, mọi người xem trước giúp"}});

    signIn(alice);
    ChatDetailScreen* screen = openRoom(room, QSize(480, 760));
    ASSERT_TRUE(screen);
    ChatComposerFooter* footer = screen->composerFooter();
    footer->focusComposer();
    test::typeText(footer->textField(), u"Mình gửi bản sửa lúc 3 giờ"_s);
    QTest::keyClick(footer->textField(), Qt::Key_Return);
    const bool cleared = test::waitUntil([&] {
        auto* current = shown<ChatDetailScreen>();
        return current && !current->composer()->isSending()
            && current->composerFooter()->textField()->toPlainText().isEmpty();
    }, 30s);
    screen = shown<ChatDetailScreen>();
    ASSERT_TRUE(cleared) << "the composer still shows \""
                         << (screen ? screen->composerFooter()->textField()->toPlainText().toStdString() : "")
                         << "\", sending: " << (screen && screen->composer()->isSending());
    footer = screen->composerFooter();

    struct Look
    {
        const char* name;
        ThemeMode mode;
        int width;
    };
    for (const Look& look : {Look{"composer_compact_light", ThemeMode::light, 480},
             Look{"composer_compact_dark", ThemeMode::dark, 480}, Look{"composer_wide_light", ThemeMode::light, 1100},
             Look{"composer_wide_dark", ThemeMode::dark, 1100}}) {
        SCOPED_TRACE(look.name);
        setMode(look.mode);
        root_->resize(look.width, 760);
        settle();
        ASSERT_TRUE(test::waitUntil([&] {
            auto* current = shown<ChatDetailScreen>();
            return current && current->composerFooter() && current->composerFooter()->isWide() == (look.width >= 700);
        }, 10s));
        screen = shown<ChatDetailScreen>();
        ChatComposer* composer = screen->composer();
        footer = screen->composerFooter();

        // The reply banner on Bảo's message and the edit banner on the user's own.
        std::optional<TimelineMessage> theirs;
        std::optional<TimelineMessage> mine;
        ASSERT_TRUE(test::waitUntil([&] {
            for (const TimelineMessage& message : screen->messageList()->visibleMessages()) {
                if (!theirs && !message.isMe && message.body.startsWith(u"Chiều nay"_s))
                    theirs = message;
                if (!mine && message.isMe && message.body.startsWith(u"Mình gửi"_s) && message.eventId.startsWith(u'$'))
                    mine = message;
            }
            return theirs && mine;
        }, 30s));
        composer->setReply(*theirs);
        settle();
        EXPECT_TRUE(footer->findChild<QWidget*>(u"composer_reply_banner"_s)->isVisible());
        ASSERT_TRUE(shoot(QString::fromLatin1(look.name) + u"_reply"_s));
        composer->setEdit(*mine);
        settle();
        EXPECT_TRUE(footer->findChild<QWidget*>(u"composer_edit_banner"_s)->isVisible());
        ASSERT_TRUE(shoot(QString::fromLatin1(look.name) + u"_edit"_s));
        composer->clearEdit();

        // Bảo types: the row shows above the composer.
        call(bob, "PUT", {u"rooms"_s, room, u"typing"_s, bob.userId}, nlohmann::json{{"typing", true}, {"timeout", 30000}});
        ASSERT_TRUE(test::waitUntil([&] { return footer->typingRow()->isVisible(); }, 30s));
        EXPECT_EQ(footer->typingRow()->text(), u"Bảo Nguyễn đang nhập..."_s);

        // "@" lists the members, the group entry first with three participants.
        footer->focusComposer();
        test::typeText(footer->textField(), u"@"_s);
        ASSERT_TRUE(test::waitUntil([&] { return footer->mentionBox()->isVisible(); }, 10s));
        ASSERT_TRUE(shoot(QString::fromLatin1(look.name) + u"_typing_mention"_s));
        composer->controller().clear();
        ASSERT_TRUE(test::waitUntil([&] { return !footer->mentionBox()->isVisible(); }, 10s));
    }
}

} // namespace
} // namespace zv
