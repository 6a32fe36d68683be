// What is on screen decides the notifications of another user's messages, in the application's shell over a real
// account on the local homeserver: the real room service announces through the real presenter to a recording
// desktop notification server and posts banners on the real banner bus. A room counts as on screen only while its
// conversation is shown in the active window; on another page, in an inactive or a minimised window, its messages
// raise a desktop notification and a banner like any other room's. An incoming call of that room reaches the call
// UI on the same rule.
#include "app/root_view.h"
#include "app/router_view.h"
#include "core/matrix/rooms/incoming_message_notifications.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "core/voip/call_kit_service.h"
#include "features/chat_room/chat_detail_screen.h"
#include "host/services/freedesktop_notifications.h"
#include "platform/services/service_names.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/notification_server/recording_notification_server.h"

#include <QDBusConnection>
#include <QPointer>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

// Where the user is when the message arrives: the conversation of the room opened last, another page of the
// window, or the window out of the user's sight.
enum class Place { conversation, settingsPage, contactsPage, inactiveWindow, minimisedWindow };

const char* nameOf(Place place)
{
    switch (place) {
    case Place::conversation:
        return "Conversation";
    case Place::settingsPage:
        return "SettingsPage";
    case Place::contactsPage:
        return "ContactsPage";
    case Place::inactiveWindow:
        return "InactiveWindow";
    case Place::minimisedWindow:
        return "MinimisedWindow";
    }
    return "";
}

class NotificationVisibility : public test::ShellOverAccountFixture
{
protected:
    void SetUp() override
    {
        test::ShellOverAccountFixture::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(server_.registered());
        registry_.registrarFor(platform::names::localNotifications)
            .provide(std::make_shared<host::FreedesktopNotifications>(QDBusConnection::sessionBus(), serverName_));
        QObject::connect(&InAppNotificationService::instance(), &InAppNotificationService::notificationPosted,
                         &banners_, [this](const InAppNotification& banner) { bannerBodies_.append(banner.body); });
        CallKitService::instance().commandSink = [this](const QString& command, const nlohmann::json& payload) {
            if (command == u"showIncomingCall"_s)
                callRooms_.append(QString::fromStdString(payload.value("roomId", "")));
        };
    }

    void TearDown() override
    {
        CallKitService::instance().commandSink = nullptr;
        other_.reset();
        test::ShellOverAccountFixture::TearDown();
    }

    // Alice in a wide window on the conversation of `opened`, the window active, Bob in both rooms.
    void openConversation()
    {
        alice_ = test::runTask(test::registerUser(u"vis-alice"_s), 60s);
        bob_ = test::runTask(test::registerUser(u"vis-bob"_s), 60s);
        const auto groupWithAlice = [&](const char* name) {
            const QString room = createRoomAs(bob_, {{"name", name}, {"preset", "private_chat"},
                                                     {"invite", nlohmann::json::array({alice_.userId.toStdString()})}});
            join(alice_, room);
            return room;
        };
        opened_ = groupWithAlice("Phòng mở gần nhất");
        other_room_ = groupWithAlice("Phòng khác");
        signIn(alice_);
        show(u"/chats/"_s + opened_, QSize(1100, 760));
        ASSERT_TRUE(test::waitUntil([&] {
            auto* screen = shown<ChatDetailScreen>();
            return screen && screen->roomId() == opened_;
        }, 30s));
        conversation_ = shown<ChatDetailScreen>();
        activate(root_.get());
        ASSERT_TRUE(test::waitUntil([&] { return roomService().notifications().isPrimed(); }, 60s));
        ASSERT_EQ(InAppNotificationService::instance().openRoomId(), std::optional<QString>(opened_));
    }

    static void activate(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // The workspace the conversation is the centre pane of.
    WebDesktopScaffold* workspace() const
    {
        for (QWidget* at = conversation_; at; at = at->parentWidget()) {
            if (auto* scaffold = qobject_cast<WebDesktopScaffold*>(at))
                return scaffold;
        }
        return nullptr;
    }

    void goTo(Place place)
    {
        ASSERT_NE(workspace(), nullptr);
        switch (place) {
        case Place::conversation:
            break;
        case Place::settingsPage:
            // What the rail's settings entry does.
            workspace()->controller().onSectionChanged(WebNavSection::settings);
            break;
        case Place::contactsPage:
            // What the new-chat shortcut does: the contacts page over the workspace.
            router().push(u"/contacts"_s);
            break;
        case Place::inactiveWindow:
            // Another application's window takes the focus.
            other_ = std::make_unique<QWidget>();
            other_->resize(300, 200);
            other_->show();
            activate(other_.get());
            break;
        case Place::minimisedWindow:
            root_->showMinimized();
            break;
        }
        // Whatever the move left to be deleted goes now, as it would in the next turn of the app's event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    QString send(const QString& roomId, const QString& body)
    {
        return platform::json::readString(
            call(bob_, "PUT", {u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, QUuid::createUuid().toString()},
                 nlohmann::json{{"msgtype", "m.text"}, {"body", body.toStdString()}}),
            "event_id");
    }

    bool desktopShows(const QString& text) const
    {
        return std::any_of(server_.shown.begin(), server_.shown.end(),
                           [&](const auto& shown) { return shown.body.contains(text); });
    }
    bool bannerShows(const QString& text) const
    {
        return std::any_of(bannerBodies_.begin(), bannerBodies_.end(),
                           [&](const QString& body) { return body.contains(text); });
    }

    // Waits until the room service has decided on the event, then until a later message of the other room has
    // alerted, so that nothing of the first one is still on its way.
    void settleDecisionOn(const QString& eventId)
    {
        ASSERT_TRUE(test::waitUntil([&] { return roomService().notifications().hasHandled(eventId); }, 30s));
        const QString marker = u"Tin đánh dấu "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        send(other_room_, marker);
        ASSERT_TRUE(test::waitUntil([&] { return desktopShows(marker) && bannerShows(marker); }, 30s));
    }

    const QString serverName_ = u"org.zentrivo.test.NotificationVisibility.p%1"_s.arg(QCoreApplication::applicationPid());
    test::RecordingNotificationServer server_{serverName_};
    QObject banners_;
    QStringList bannerBodies_;
    QStringList callRooms_;
    std::unique_ptr<QWidget> other_;
    QPointer<ChatDetailScreen> conversation_;
    test::TestUser alice_;
    test::TestUser bob_;
    QString opened_;
    QString other_room_;
};

struct VisibilityCase
{
    Place place;
    bool inOpenedRoom;
    bool alerts;
};

class MessageVisibility : public NotificationVisibility, public ::testing::WithParamInterface<VisibilityCase>
{
};

TEST_P(MessageVisibility, AMessageAlertsUnlessItsConversationIsOnScreenInTheActiveWindow)
{
    const VisibilityCase& c = GetParam();
    openConversation();
    goTo(c.place);
    const QString text = u"Tin nhắn "_s + QString::fromLatin1(nameOf(c.place)) + u' '
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString eventId = send(c.inOpenedRoom ? opened_ : other_room_, text);

    if (c.alerts) {
        EXPECT_TRUE(test::waitUntil([&] { return desktopShows(text); }, 30s)) << "no desktop notification";
        EXPECT_TRUE(test::waitUntil([&] { return bannerShows(text); }, 30s)) << "no banner";
    } else {
        settleDecisionOn(eventId);
        EXPECT_FALSE(desktopShows(text)) << "a desktop notification for the conversation on screen";
        EXPECT_FALSE(bannerShows(text)) << "a banner for the conversation on screen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageVisibility,
    ::testing::Values(VisibilityCase{Place::conversation, true, false},
                      VisibilityCase{Place::conversation, false, true},
                      VisibilityCase{Place::settingsPage, true, true},
                      VisibilityCase{Place::settingsPage, false, true},
                      VisibilityCase{Place::contactsPage, true, true},
                      VisibilityCase{Place::inactiveWindow, true, true},
                      VisibilityCase{Place::inactiveWindow, false, true},
                      VisibilityCase{Place::minimisedWindow, true, true}),
    [](const auto& info) {
        return std::string(nameOf(info.param.place)) + (info.param.inOpenedRoom ? "OpenedRoom" : "OtherRoom");
    });

// The conversation comes back on screen: its room's messages are held back again.
TEST_F(NotificationVisibility, BackOnTheConversationItsMessagesAreHeldBackAgain)
{
    openConversation();
    goTo(Place::settingsPage);
    const QString away = u"Khi ở trang cài đặt "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    send(opened_, away);
    ASSERT_TRUE(test::waitUntil([&] { return desktopShows(away) && bannerShows(away); }, 30s));

    workspace()->controller().onSectionChanged(WebNavSection::allChats);
    settle();
    ASSERT_TRUE(test::waitUntil([&] {
        return InAppNotificationService::instance().openRoomId() == std::optional<QString>(opened_);
    }, 10s));
    const QString back = u"Khi đã quay lại "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    settleDecisionOn(send(opened_, back));
    EXPECT_FALSE(desktopShows(back));
    EXPECT_FALSE(bannerShows(back));
}

// An incoming call of the room opened last reaches the call UI while the user is on another page; while its
// conversation is on screen it is left to the call screens of the window.
TEST_F(NotificationVisibility, ACallOfTheRoomOpenedLastReachesTheCallUiFromAnotherPage)
{
    openConversation();
    const auto invite = [&](const char* callId) {
        return platform::json::readString(
            call(bob_, "PUT", {u"rooms"_s, opened_, u"send"_s, u"m.call.invite"_s, QUuid::createUuid().toString()},
                 nlohmann::json{{"call_id", callId}, {"version", "1"}, {"lifetime", 60000},
                  {"offer", {{"type", "offer"}, {"sdp", "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"}}}}),
            "event_id");
    };
    settleDecisionOn(invite("call-on-screen"));
    EXPECT_TRUE(callRooms_.isEmpty()) << "the conversation on screen has its own call screen";

    goTo(Place::settingsPage);
    invite("call-from-settings");
    EXPECT_TRUE(test::waitUntil([&] { return callRooms_ == QStringList{opened_}; }, 30s))
        << callRooms_.join(u' ').toStdString();
}

} // namespace
} // namespace zv
