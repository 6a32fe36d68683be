// The pinned and starred messages screen as its route opens it, over real accounts on the local homeserver: pins
// resolved from the room state, unpinning by a moderator and the refusal a plain member gets, the stars of this
// room alone, and a card that takes the conversation to its message.
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/room_stars_and_pins.h"
#include "features/room_tools/message_card_list.h"
#include "features/room_tools/pinned_messages_screen.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/shell_over_account.h"

#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const std::pair<ThemeMode, QString> kThemes[] = {{ThemeMode::dark, u"dark"_s}, {ThemeMode::light, u"light"_s}};

class PinnedOverAccount : public test::ShellOverAccountFixture
{
protected:
    PinnedMessagesScreen* screen() const { return shown<PinnedMessagesScreen>(); }

    void openPinned(const QString& roomId)
    {
        router().push(u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(roomId)) + u"/pinned"_s);
        settle();
    }

    static QString send(const test::TestUser& user, const QString& roomId, const QString& txn, const QString& body)
    {
        return platform::json::readString(
            call(user, "PUT", {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, txn},
                 nlohmann::json{{"msgtype", "m.text"}, {"body", body.toStdString()}}),
            "event_id");
    }

    static void pin(const test::TestUser& user, const QString& roomId, const QStringList& ids)
    {
        nlohmann::json pinned = nlohmann::json::array();
        for (const QString& id : ids)
            pinned.push_back(id.toStdString());
        call(user, "PUT", {u"rooms"_s, roomId, u"state"_s, u"m.room.pinned_events"_s, QString()},
             nlohmann::json{{"pinned", pinned}});
    }

    static QStringList pinnedOnServer(const test::TestUser& user, const QString& roomId)
    {
        QStringList ids;
        const nlohmann::json state = stateOf(user, roomId, u"m.room.pinned_events"_s);
        if (state.is_object())
            for (const auto& id : state.value("pinned", nlohmann::json::array()))
                ids.append(QString::fromStdString(id.get<std::string>()));
        return ids;
    }

    static QStringList cardIds(const PinnedMessagesScreen& screen)
    {
        QStringList ids;
        for (const TimelineMessage& message : screen.pinnedCards())
            ids.append(message.eventId);
        return ids;
    }

    // The visible card list showing `eventId` and the card's place in its viewport.
    struct ShownCard
    {
        QListView* list = nullptr;
        QRect rect;
    };

    std::optional<ShownCard> cardOf(const QString& eventId) const
    {
        for (QListView* list : screen()->findChildren<QListView*>())
            for (int row = 0; list->isVisible() && row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                if (index.data(Qt::UserRole).toString() != eventId)
                    continue;
                list->doItemsLayout();
                list->scrollTo(index);
                return ShownCard{list, list->visualRect(index)};
            }
        return std::nullopt;
    }

    // The note under the pinned cards, as the last row of their list shows it.
    static QString pinnedNote(const PinnedMessagesScreen& screen)
    {
        auto* list = screen.pinnedPage()->findChild<QListView*>(u"pinnedList"_s);
        const auto* model = list ? static_cast<const MessageCardModel*>(list->model()) : nullptr;
        if (!model || model->rowCount() == static_cast<int>(model->rows().size()))
            return {};
        return model->index(model->rowCount() - 1).data().toString();
    }

    static void pressAction(const ShownCard& card)
    {
        QTest::mouseClick(card.list->viewport(), Qt::LeftButton, {},
                          MessageCardDelegate::actionRect(card.rect).center());
    }

    // The titles of the empty states of the pinned tab, then the starred tab.
    static QStringList emptyTitles(const PinnedMessagesScreen& screen)
    {
        QStringList titles;
        for (QWidget* page : {screen.pinnedPage(), screen.starredPage()})
            for (QLabel* title : page->findChildren<QLabel*>(u"emptyTitle"_s))
                if (!title->parentWidget()->isHidden())
                    titles.append(title->text());
        return titles;
    }

    QString snackText() const
    {
        SnackBarOverlay* overlay = SnackBarOverlay::current(screen());
        return overlay ? overlay->text() : QString();
    }

    // Presses the card's unpin button and answers the dialog.
    void unpinThroughDialog(const QString& eventId, bool confirm)
    {
        const std::optional<ShownCard> card = cardOf(eventId);
        ASSERT_TRUE(card) << eventId.toStdString();
        pressAction(*card);
        settle();
        auto* dialog = screen()->findChild<QDialog*>(u"unpinDialog"_s);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        QTest::mouseClick(dialog->findChild<QPushButton*>(confirm ? u"unpinConfirm"_s : u"unpinCancel"_s),
                          Qt::LeftButton);
        settle();
    }

    test::TestUser alice;
    test::TestUser bob;
};

TEST_F(PinnedOverAccount, AModeratorUnpinsAfterConfirmingAndAStarredCardOpensTheMessage)
{
    alice = test::runTask(test::registerUser(u"pin-alice"_s), 60s);
    bob = test::runTask(test::registerUser(u"pin-bob"_s), 60s);
    setDisplayName(bob, u"Bảo"_s);
    const QString room = createRoomAs(alice, {{"name", "Dự án"}, {"invite", nlohmann::json::array({bob.userId.toStdString()})}});
    join(bob, room);
    const QString first = send(bob, room, u"p1"_s, u"Họp lúc 9h"_s);
    const QString second = send(alice, room, u"p2"_s, u"Tài liệu <b>quan trọng</b>"_s);
    const QString removed = send(bob, room, u"p3"_s, u"Sẽ bị thu hồi"_s);
    call(bob, "PUT", {u"rooms"_s, room, u"redact"_s, removed, u"r1"_s}, nlohmann::json::object());
    pin(alice, room, {second, u"$never-seen"_s, removed, first});
    const QString other = createRoomAs(alice, {{"name", "Khác"}});
    const QString elsewhere = send(alice, other, u"o1"_s, u"Ở phòng khác"_s);

    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] { return roomService().findLocalMessage(first).has_value()
                                              && roomService().findLocalMessage(elsewhere).has_value(); }, 60s));
    show(u"/"_s, QSize(700, 900));
    router().push(u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(room)));
    settle();
    openPinned(room);
    PinnedMessagesScreen* pinned = screen();
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pinned->roomId(), room);
    EXPECT_EQ(pinned->currentTab(), 0);
    EXPECT_EQ(pinned->tabBar()->tabText(0), u"Đã ghim trong phòng"_s);
    EXPECT_EQ(pinned->tabBar()->tabText(1), u"Đã đánh dấu sao"_s);
    ASSERT_TRUE(test::waitUntil([&] { return cardIds(*pinned) == QStringList{second, first}; }, 60s))
        << cardIds(*pinned).join(u' ').toStdString();
    EXPECT_EQ(pinned->hiddenPinnedCount(), 2);
    EXPECT_EQ(pinnedNote(*pinned), u"+ 2 tin nhắn ghim cũ hơn chưa được tải về bộ nhớ"_s);
    EXPECT_TRUE(test::waitUntil([&] { return pinned->subtitleLabel()->text() == u"Dự án"_s; }, 30s));
    for (const auto& [mode, suffix] : kThemes) {
        setMode(mode);
        router().pop();
        openPinned(room);
        pinned = screen();
        ASSERT_NE(pinned, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return cardIds(*pinned) == QStringList{second, first}; }, 30s));
        EXPECT_TRUE(shoot(u"pinned-list-"_s + suffix));
    }

    // Cancelling asks nothing of the server.
    unpinThroughDialog(second, false);
    EXPECT_EQ(pinnedOnServer(alice, room).size(), 4);
    unpinThroughDialog(second, true);
    ASSERT_TRUE(test::waitUntil([&] { return !pinnedOnServer(alice, room).contains(second); }, 60s));
    EXPECT_EQ(pinnedOnServer(alice, room), (QStringList{u"$never-seen"_s, removed, first}));
    EXPECT_TRUE(test::waitUntil([&] { return snackText() == u"📌 Đã bỏ ghim tin nhắn."_s; }, 30s)) << snackText().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return cardIds(*pinned) == QStringList{first}; }, 60s));

    // Stars of another room stay out of this one.
    test::runTask(roomService().stars().starMessage(room, roomService().findLocalMessage(first)->message), 60s);
    test::runTask(roomService().stars().starMessage(other, roomService().findLocalMessage(elsewhere)->message), 60s);
    pinned->setCurrentTab(1);
    ASSERT_TRUE(test::waitUntil([&] { return pinned->starredCards().size() == 1; }, 30s));
    EXPECT_EQ(pinned->starredCards().front().eventId, first);
    for (const auto& [mode, suffix] : kThemes) {
        setMode(mode);
        router().pop();
        openPinned(room);
        pinned = screen();
        ASSERT_NE(pinned, nullptr);
        pinned->setCurrentTab(1);
        ASSERT_TRUE(test::waitUntil([&] { return pinned->starredCards().size() == 1; }, 30s));
        EXPECT_TRUE(shoot(u"starred-list-"_s + suffix));
    }

    // A tap on the card hands the message to the conversation beneath and closes the screen.
    const std::optional<ShownCard> card = cardOf(first);
    ASSERT_TRUE(card);
    QTest::mouseClick(card->list->viewport(), Qt::LeftButton, {},
                      QPoint(card->rect.center().x(), card->rect.bottom() - 12));
    settle();
    EXPECT_EQ(location(), u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(room)));
    // The chat screen takes the request and clears it once it scrolled there.
    EXPECT_TRUE(test::waitUntil([&] { return !providers_.read(chatJumpToEventProvider).value().has_value(); }, 30s));

    // Unstarring from the screen empties the tab.
    openPinned(room);
    pinned = screen();
    ASSERT_NE(pinned, nullptr);
    pinned->setCurrentTab(1);
    const std::optional<ShownCard> starred = cardOf(first);
    ASSERT_TRUE(starred);
    pressAction(*starred);
    ASSERT_TRUE(test::waitUntil([&] { return pinned->starredCards().empty(); }, 60s));
    EXPECT_FALSE(roomService().stars().isMessageStarred(first));
    EXPECT_TRUE(roomService().stars().isMessageStarred(elsewhere));
}

TEST_F(PinnedOverAccount, APlainMemberIsToldThatTheUnpinWasRefused)
{
    alice = test::runTask(test::registerUser(u"pinref-alice"_s), 60s);
    bob = test::runTask(test::registerUser(u"pinref-bob"_s), 60s);
    const QString room = createRoomAs(alice, {{"name", "Thông báo"}, {"invite", nlohmann::json::array({bob.userId.toStdString()})}});
    join(bob, room);
    const QString notice = send(alice, room, u"n1"_s, u"Lịch nghỉ Tết"_s);
    pin(alice, room, {notice});

    signIn(bob);
    ASSERT_TRUE(test::waitUntil([&] { return roomService().findLocalMessage(notice).has_value(); }, 60s));
    show(u"/"_s, QSize(700, 900));
    openPinned(room);
    PinnedMessagesScreen* pinned = screen();
    ASSERT_NE(pinned, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return cardIds(*pinned) == QStringList{notice}; }, 60s));
    unpinThroughDialog(notice, true);
    ASSERT_TRUE(test::waitUntil([&] { return snackText().startsWith(u"Lỗi: "_s); }, 60s)) << snackText().toStdString();
    EXPECT_GT(snackText().size(), 5);
    EXPECT_EQ(pinnedOnServer(alice, room), QStringList{notice});
    EXPECT_EQ(cardIds(*pinned), QStringList{notice});
}

TEST_F(PinnedOverAccount, EmptyTabsInBothThemesAndPinsThatCannotBeFound)
{
    alice = test::runTask(test::registerUser(u"pinshot-alice"_s), 60s);
    const QString room = createRoomAs(alice, {{"name", "Phòng trống"}});
    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] { return !roomService().getRooms().empty(); }, 60s));
    show(u"/"_s, QSize(700, 900));
    for (const auto& [mode, suffix] : kThemes) {
        setMode(mode);
        router().go(u"/"_s);
        settle();
        openPinned(room);
        PinnedMessagesScreen* pinned = screen();
        ASSERT_NE(pinned, nullptr);
        ASSERT_TRUE(test::waitUntil([&] {
            return emptyTitles(*pinned) == QStringList{u"Chưa có tin nhắn nào được ghim"_s, u"Chưa có tin nhắn đánh dấu sao"_s};
        }, 30s)) << emptyTitles(*pinned).join(u" | "_s).toStdString();
        EXPECT_TRUE(shoot(u"pinned-empty-"_s + suffix));
        pinned->setCurrentTab(1);
        EXPECT_TRUE(shoot(u"starred-empty-"_s + suffix));
    }

    // Pins none of which can be found: the note that they may be gone, and no count.
    pin(alice, room, {u"$gone-one"_s, u"$gone-two"_s});
    PinnedMessagesScreen* pinned = screen();
    ASSERT_NE(pinned, nullptr);
    pinned->setCurrentTab(0);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto bodies = pinned->pinnedPage()->findChildren<QLabel*>(u"emptyBody"_s);
        return std::any_of(bodies.begin(), bodies.end(), [](QLabel* body) {
            return !body->parentWidget()->isHidden()
                   && body->text() == u"Các tin nhắn ghim trước đây có thể đã bị thu hồi hoặc xóa."_s;
        });
    }, 60s));
    EXPECT_EQ(pinned->hiddenPinnedCount(), 2);
    EXPECT_EQ(pinnedNote(*pinned), QString());
}

} // namespace
} // namespace zv
