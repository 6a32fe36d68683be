// The forward screen as its route opens it, over a real account on the local homeserver: the message found by its
// id in what the client keeps, the conversations to choose, the forwards one after the other (one of them refused
// by the server) and the count the user is told.
#include "features/forward_message/forward_message_screen.h"
#include "features/forward_message/forward_room_list.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_toast.h"
#include "tests/app/shell_over_account.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class ForwardOverAccount : public test::ShellOverAccountFixture
{
protected:
    ForwardMessageScreen* screen() const { return shown<ForwardMessageScreen>(); }

    void openForward(const QString& eventId)
    {
        router().push(u"/forward-message/"_s + QString::fromLatin1(QUrl::toPercentEncoding(eventId)));
        settle();
    }

    static int rowOf(ForwardMessageScreen& screen, const QString& roomId)
    {
        ForwardRoomModel* model = screen.roomModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->roomAt(row).roomId == roomId)
                return row;
        }
        return -1;
    }

    static void clickRoom(ForwardMessageScreen& screen, const QString& roomId)
    {
        const int row = rowOf(screen, roomId);
        ASSERT_GE(row, 0) << roomId.toStdString();
        QListView* view = screen.roomView();
        const QRect rect = view->visualRect(screen.roomModel()->index(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // The text bodies of the room's newest messages, as `user` reads them from the server.
    static QStringList bodiesIn(const test::TestUser& user, const QString& roomId)
    {
        auto api = apiFor(user);
        const nlohmann::json page = test::runTask(api->request(
            "GET", matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}),
            {{u"dir"_s, u"b"_s}, {u"limit"_s, u"30"_s}}));
        QStringList bodies;
        for (const auto& event : page.value("chunk", nlohmann::json::array())) {
            if (event.value("type", "") == "m.room.message")
                bodies.append(QString::fromStdString(event["content"].value("body", "")));
        }
        return bodies;
    }

    // Bob's room in which he says something to Alice; the event id.
    struct Conversation
    {
        QString source;
        QString eventId;
    };

    test::TestUser alice;
    test::TestUser bob;
};

TEST_F(ForwardOverAccount, ForwardsToTheChosenRoomsInTurnAndCountsOnlyWhatWentThrough)
{
    alice = test::runTask(test::registerUser(u"fwd-alice"_s), 60s);
    bob = test::runTask(test::registerUser(u"fwd-bob"_s), 60s);
    setDisplayName(bob, u"Lan"_s);
    const QString source = createRoomAs(bob, {{"name", "Nguồn"}, {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, source);
    const QString eventId = platform::json::readString(
        call(bob, "PUT", {u"rooms"_s, source, u"send"_s, u"m.room.message"_s, u"t1"_s},
             nlohmann::json{{"msgtype", "m.text"}, {"body", "Hẹn 3h"}}),
        "event_id");
    ASSERT_FALSE(eventId.isEmpty());
    const QString open = createRoomAs(alice, {{"name", "Lớp Học"}});
    // A room where only the moderators may speak: Alice's message is refused there.
    const QString readOnly = createRoomAs(
        bob, {{"name", "Thông báo"},
              {"invite", nlohmann::json::array({alice.userId.toStdString()})},
              {"power_level_content_override", {{"events_default", 50}}}});
    join(alice, readOnly);

    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] { return roomService().findLocalMessage(eventId).has_value(); }, 60s));
    ASSERT_TRUE(test::waitUntil([&] { return roomService().getRooms().size() >= 3; }, 60s));
    show(u"/"_s, QSize(700, 900));

    // Every forward refused: nothing went through, and the screen says so as it closes.
    openForward(eventId);
    ForwardMessageScreen* form = screen();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->messageMissing());
    EXPECT_EQ(form->sourceRoomId(), source);
    EXPECT_EQ(form->appBar()->title(), u"Chuyển tiếp tin nhắn"_s);
    EXPECT_EQ(form->sendButton()->text(), u"Gửi (0)"_s);
    EXPECT_FALSE(form->sendButton()->isEnabled());
    clickRoom(*form, readOnly);
    EXPECT_EQ(form->sendButton()->text(), u"Gửi (1)"_s);
    QTest::mouseClick(form->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return location() == u"/"_s; }, 60s)) << location().toStdString();
    EXPECT_EQ(VanuToast::shownLines().join(u' '), u"Không thể chuyển tiếp tin nhắn"_s);

    // Two rooms, the second refusing: one forward counted.
    openForward(eventId);
    form = screen();
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->searchEdit(), u"hoc"_s);
    ASSERT_EQ(form->roomModel()->rowCount(), 1);
    EXPECT_EQ(form->roomModel()->roomAt(0).name, u"Lớp Học"_s);
    QTest::keyClicks(form->searchEdit(), u"zzz"_s);
    EXPECT_EQ(form->emptyLabel()->text(), u"Không tìm thấy cuộc trò chuyện phù hợp"_s);
    form->searchEdit()->clear();
    clickRoom(*form, open);
    clickRoom(*form, readOnly);
    EXPECT_EQ(form->sendButton()->text(), u"Gửi (2)"_s);
    clickRoom(*form, readOnly);
    clickRoom(*form, open);
    EXPECT_EQ(form->sendButton()->text(), u"Gửi (0)"_s);
    EXPECT_FALSE(form->sendButton()->isEnabled());
    clickRoom(*form, open);
    clickRoom(*form, readOnly);
    EXPECT_EQ(form->selectedRoomIds(), (QStringList{open, readOnly}));
    QTest::mouseClick(form->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(form->isSending());
    EXPECT_TRUE(form->sendingSpinner()->isVisible());
    form->send(); // a second press while the forwards run does nothing
    ASSERT_TRUE(test::waitUntil([&] { return location() == u"/"_s; }, 60s)) << location().toStdString();
    EXPECT_EQ(VanuToast::shownLines().join(u' '), u"Đã chuyển tiếp tới 1 cuộc trò chuyện"_s);

    EXPECT_EQ(bodiesIn(alice, open).count(u"📌 [Chuyển tiếp từ Lan]:\nHẹn 3h"_s), 1) << bodiesIn(alice, open).join(u" | "_s).toStdString();
    EXPECT_TRUE(bodiesIn(alice, readOnly).isEmpty());
}

TEST_F(ForwardOverAccount, AMessageNoRoomHoldsCannotBeSent)
{
    alice = test::runTask(test::registerUser(u"missing-alice"_s), 60s);
    const QString room = createRoomAs(alice, {{"name", "Kế toán"}});
    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] { return !roomService().getRooms().empty(); }, 60s));
    show(u"/"_s, QSize(700, 900));

    openForward(u"$not-a-message-of-this-account"_s);
    ForwardMessageScreen* form = screen();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->messageMissing());
    EXPECT_TRUE(form->missingNotice()->isVisible());
    EXPECT_EQ(form->missingNotice()->text(), u"Không tìm thấy tin nhắn cần chuyển tiếp"_s);
    clickRoom(*form, room);
    EXPECT_EQ(form->sendButton()->text(), u"Gửi (1)"_s);
    EXPECT_FALSE(form->sendButton()->isEnabled());
    form->send();
    settle();
    EXPECT_FALSE(form->isSending());
    EXPECT_EQ(screen(), form);
    EXPECT_TRUE(location().startsWith(u"/forward-message/"_s));
    EXPECT_TRUE(bodiesIn(alice, room).isEmpty());
    // Back closes it without sending.
    QTest::mouseClick(form->appBar()->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(location(), u"/"_s);
}

TEST_F(ForwardOverAccount, ScreenshotsEmptyChosenSearchingAndMissingInBothThemes)
{
    alice = test::runTask(test::registerUser(u"fwdshot-alice"_s), 60s);
    signIn(alice);
    show(u"/"_s, QSize(700, 900));
    const std::pair<ThemeMode, QString> themes[] = {{ThemeMode::dark, u"dark"_s}, {ThemeMode::light, u"light"_s}};
    const auto reopen = [&](ThemeMode mode, const QString& eventId) {
        setMode(mode);
        router().go(u"/"_s);
        settle();
        openForward(eventId);
        return screen();
    };
    for (const auto& [mode, suffix] : themes) {
        ForwardMessageScreen* form = reopen(mode, u"$nothing"_s);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->emptyLabel()->text(), u"Chưa có cuộc trò chuyện nào"_s);
        EXPECT_TRUE(shoot(u"forward-empty-"_s + suffix));
    }

    const QString study = createRoomAs(alice, {{"name", "Lớp Học"}});
    const QString accounts = createRoomAs(alice, {{"name", "Kế toán <i>nội bộ</i>"}});
    createRoomAs(alice, {{"name", "Dự án Logistics"}});
    const QString eventId = platform::json::readString(
        call(alice, "PUT", {u"rooms"_s, study, u"send"_s, u"m.room.message"_s, u"s1"_s},
             nlohmann::json{{"msgtype", "m.text"}, {"body", "Tài liệu buổi học"}}),
        "event_id");
    ASSERT_TRUE(test::waitUntil([&] { return roomService().findLocalMessage(eventId).has_value(); }, 60s));
    ASSERT_TRUE(test::waitUntil([&] { return roomService().getRooms().size() >= 3; }, 60s));
    for (const auto& [mode, suffix] : themes) {
        ForwardMessageScreen* form = reopen(mode, eventId);
        ASSERT_NE(form, nullptr);
        clickRoom(*form, study);
        clickRoom(*form, accounts);
        EXPECT_TRUE(shoot(u"forward-chosen-"_s + suffix));
        QTest::keyClicks(form->searchEdit(), u"hoc"_s);
        EXPECT_TRUE(shoot(u"forward-searching-"_s + suffix));
        QTest::keyClicks(form->searchEdit(), u"xyz"_s);
        EXPECT_TRUE(shoot(u"forward-no-match-"_s + suffix));
        form = reopen(mode, u"$gone"_s);
        ASSERT_NE(form, nullptr);
        clickRoom(*form, accounts);
        EXPECT_TRUE(shoot(u"forward-missing-"_s + suffix));
    }
}

} // namespace
} // namespace zv
