#include "core/notifications/payload/notification_tap_handler.h"

#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zv;

namespace {

class Navigator final : public NotificationNavigator
{
public:
    bool isMounted() const override { return mounted; }
    QSize windowSize() const override { return size; }
    bool isKnownRoute(const QString& location) const override
    {
        return location == u"/settings/devices" || location.startsWith(u"/chats/");
    }
    void go(const QString& location, bool pendingRoom) override { log << u"go "_qs + location + flag(pendingRoom); }
    void push(const QString& location, bool pendingRoom) override { log << u"push "_qs + location + flag(pendingRoom); }
    void setOpenRoom(const QString& roomId) override { openRoom = roomId; }

    static QString flag(bool pending) { return pending ? u" (pending)"_qs : QString(); }

    bool mounted = true;
    QSize size{700, 800};
    QStringList log;
    QString openRoom;
};

class Accounts final : public NotificationAccounts
{
public:
    QString signedInUserId() const override { return active; }
    QCoro::Task<QStringList> savedAccountUserIds() override { co_return saved; }
    QCoro::Task<void> switchAccount(QString userId) override
    {
        switches << userId;
        if (switchTakesEffect)
            active = userId;
        co_return;
    }

    QString active = u"@me:hs"_qs;
    QStringList saved{u"@me:hs"_qs, u"@work:hs"_qs};
    bool switchTakesEffect = true;
    QStringList switches;
};

// Records every call in one log, so that tests read the order of effects.
class Effects final : public NotificationWithdrawal, public NotificationRoomActions
{
public:
    QCoro::Task<void> cancelForEvent(QString eventId, std::optional<QString> roomId) override
    {
        log << u"cancelForEvent "_qs + eventId + u" "_qs + roomId.value_or(u"-"_qs);
        co_return;
    }
    QCoro::Task<void> cancelForRoom(QString roomId) override
    {
        log << u"cancelForRoom "_qs + roomId;
        co_return;
    }
    QCoro::Task<void> refreshDigestAfterRoomRead(QString roomId) override
    {
        log << u"digest "_qs + roomId;
        co_return;
    }
    QCoro::Task<void> sendReadReceipt(QString roomId, QString eventId) override
    {
        log << u"receipt "_qs + roomId + u" "_qs + eventId;
        co_return;
    }
    QCoro::Task<void> markAsRead(QString roomId) override
    {
        log << u"markAsRead "_qs + roomId;
        co_return;
    }
    QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId) override
    {
        log << u"react "_qs + key + u" "_qs + eventId + u" "_qs + roomId;
        co_return;
    }
    QCoro::Task<void> sendReply(QString text, QString eventId, QString roomId) override
    {
        if (failSends)
            throw std::runtime_error("M_FORBIDDEN");
        log << u"reply "_qs + text + u" "_qs + eventId + u" "_qs + roomId;
        co_return;
    }
    QCoro::Task<void> sendTextMessage(QString roomId, QString text) override
    {
        log << u"text "_qs + text + u" "_qs + roomId;
        co_return;
    }

    QStringList log;
    bool failSends = false;
};

// One social room whose posts never resolve in time.
class Social final : public NotificationSocialService
{
public:
    bool isSocialRoomId(const QString& roomId) const override { return roomId == u"!social:hs"; }
    QCoro::Task<std::optional<ResolvedPost>> resolveAndFetchPostById(QString id, QString) override
    {
        if (id == u"$known") {
            co_return ResolvedPost{u"post 7"_qs, u"!social:hs"_qs, u"c2"_qs, std::nullopt};
        }
        QTimer never;
        never.setSingleShot(true);
        never.start(60'000);
        co_await never;
        co_return std::nullopt;
    }
};

struct Fixture
{
    std::shared_ptr<Navigator> navigator = std::make_shared<Navigator>();
    std::shared_ptr<Accounts> accounts = std::make_shared<Accounts>();
    std::shared_ptr<Effects> effects = std::make_shared<Effects>();
    NotificationTapHandler handler{{navigator, accounts, effects, effects, std::make_shared<Social>()}};
};

struct RouteCase
{
    const char* payload;
    const char* expected; // "" when nothing opens
};

class TapRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(TapRoute, OpensTheRouteOfThePayload)
{
    Fixture f;
    test::runTask(f.handler.handlePayloadTap(QString::fromUtf8(GetParam().payload)));
    if (*GetParam().expected == 0)
        EXPECT_TRUE(f.navigator->log.isEmpty()) << f.navigator->log.join(u'|').toStdString();
    else
        EXPECT_EQ(f.navigator->log, QStringList{QString::fromUtf8(GetParam().expected)});
}

INSTANTIATE_TEST_SUITE_P(Table, TapRoute, ::testing::Values(
    RouteCase{"!room:server", "push /chats/!room:server (pending)"},
    // Room ids a server made up with the characters of a location: the room is opened, not a page beside it.
    RouteCase{R"({"room_id":"!a/pinned:evil.example"})", "push /chats/!a%2Fpinned:evil.example (pending)"},
    RouteCase{R"({"room_id":"!a?highlight=$x#y:evil.example"})",
              "push /chats/!a%3Fhighlight%3D$x%23y:evil.example (pending)"},
    RouteCase{R"({"room_id":"!a%41:evil.example"})", "push /chats/!a%2541:evil.example (pending)"},
    RouteCase{R"({"room_id":"security_sessions"})", "push /settings/devices"},
    RouteCase{R"({"social_post_id":"profile_like:@u:server"})", "push /social-profile/%40u%3Aserver"},
    RouteCase{R"({"social_post_id":"profile_like:"})", "go /feed"},
    RouteCase{R"({"social_post_id":"null","room_id":"!r:hs"})", "push /chats/!r:hs (pending)"},
    RouteCase{R"({"social_post_id":"p1","room_id":"!r:hs","social_comment_id":"c1"})",
              "push /posts/p1?roomId=%21r%3Ahs&commentId=c1"},
    RouteCase{R"({"room_id":"social_post:p9"})", "push /posts/p9"},
    RouteCase{R"({"room_id":"social_post:null"})", "go /feed"},
    RouteCase{R"({"room_id":"/settings/devices"})", "push /settings/devices"},
    RouteCase{R"({"room_id":"/not/a/route"})", ""},
    RouteCase{R"({"room_id":"!social:hs"})", "go /feed"},
    RouteCase{R"({"room_id":"!social:hs","event_id":"$known"})", "push /posts/post%207?roomId=%21social%3Ahs&commentId=c2"},
    RouteCase{R"({"route":"/chats/!r:hs","room_id":"!other:hs"})", "push /chats/!r:hs (pending)"},
    RouteCase{R"({"route":"/notifications/system"})", "push /notifications/system"}, // the settings page's test
    RouteCase{R"({"event_id":"$e"})", ""},
    RouteCase{R"({"room_id":"!r:hs","target_user_id":"@stranger:hs"})", ""}));

TEST(TapRoute, AnUnresolvablePostOfASocialRoomOpensTheEventsPostAfterTheTimeLimit)
{
    Fixture f;
    const auto started = std::chrono::steady_clock::now();
    test::runTask(f.handler.handlePayloadTap(QStringLiteral(R"({"room_id":"!social:hs","event_id":"$e"})")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(f.navigator->log, QStringList{QStringLiteral("push /posts/%24e?roomId=%21social%3Ahs")});
}

struct WindowCase
{
    int width, height;
    const char* expected;
};

class TapWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TapWindow, WideWindowsReplaceNarrowOnesPush)
{
    Fixture f;
    f.navigator->size = {GetParam().width, GetParam().height};
    test::runTask(f.handler.handlePayloadTap(QStringLiteral(R"({"room_id":"!r:hs","event_id":"$e"})")));
    EXPECT_EQ(f.navigator->log, QStringList{QString::fromUtf8(GetParam().expected)});
    EXPECT_EQ(f.navigator->openRoom, QStringLiteral("!r:hs"));
}

INSTANTIATE_TEST_SUITE_P(Table, TapWindow, ::testing::Values(
    WindowCase{700, 800, "push /chats/!r:hs (pending)"},
    WindowCase{700, 500, "go /chats/!r:hs (pending)"},
    WindowCase{768, 1200, "go /chats/!r:hs (pending)"},
    WindowCase{599, 300, "push /chats/!r:hs (pending)"}));

TEST(TapAccounts, ASavedAccountIsSwitchedToFirstAnUnsavedOneIsLeftAlone)
{
    Fixture f;
    test::runTask(f.handler.handlePayloadTap(QStringLiteral(R"({"room_id":"!r:hs","target_user_id":"@work:hs"})")));
    EXPECT_EQ(f.accounts->switches, QStringList{QStringLiteral("@work:hs")});
    EXPECT_EQ(f.navigator->log.size(), 1);

    f.navigator->log.clear();
    f.accounts->switchTakesEffect = false;
    f.accounts->active = QStringLiteral("@me:hs");
    test::runTask(f.handler.handlePayloadTap(QStringLiteral(R"({"room_id":"!r:hs","target_user_id":"@work:hs"})")));
    EXPECT_TRUE(f.navigator->log.isEmpty()) << "the switch did not happen: no navigation for the other account";
}

TEST(TapPending, ATapBeforeTheNavigatorIsMountedWaitsForIt)
{
    Fixture f;
    f.navigator->mounted = false;
    test::runTask(f.handler.handlePayloadTap(QStringLiteral("!r:hs")));
    EXPECT_TRUE(f.navigator->log.isEmpty());
    ASSERT_TRUE(f.handler.pendingPayload());
    f.navigator->mounted = true;
    test::runTask(f.handler.checkPendingNavigation());
    EXPECT_EQ(f.navigator->log, QStringList{QStringLiteral("push /chats/!r:hs (pending)")});
    EXPECT_FALSE(f.handler.pendingPayload());
    test::runTask(f.handler.checkPendingNavigation());
    EXPECT_EQ(f.navigator->log.size(), 1) << "handled once";
}

struct ActionCase
{
    const char* payload;
    const char* action;
    const char* text;
    QStringList effects;
    QStringList navigation;
};

class TapAction : public ::testing::TestWithParam<ActionCase> {};

TEST_P(TapAction, PerformsTheButtonsEffect)
{
    Fixture f;
    test::runTask(f.handler.handleNotificationResponse(QString::fromUtf8(GetParam().payload),
                                                       QString::fromUtf8(GetParam().action),
                                                       QString::fromUtf8(GetParam().text)));
    EXPECT_EQ(f.effects->log, GetParam().effects);
    EXPECT_EQ(f.navigator->log, GetParam().navigation);
}

const char* const kWithEvent = R"({"room_id":"!r:hs","event_id":"$e","target_user_id":"@me:hs"})";
const char* const kRoomOnly = R"({"room_id":"!r:hs"})";

INSTANTIATE_TEST_SUITE_P(Table, TapAction, ::testing::Values(
    ActionCase{kWithEvent, "vanu.action.mark_read", "",
               {"receipt !r:hs $e", "cancelForEvent $e !r:hs", "cancelForRoom !r:hs"}, {}},
    ActionCase{kRoomOnly, "vanu.action.mark_read", "",
               {"markAsRead !r:hs", "cancelForEvent  !r:hs", "cancelForRoom !r:hs"}, {}},
    ActionCase{kWithEvent, "vanu.action.like", "", {"react 👍 $e !r:hs", "cancelForEvent $e !r:hs"}, {}},
    ActionCase{kRoomOnly, "vanu.action.like", "", {"text 👍 !r:hs", "cancelForEvent  !r:hs"}, {}},
    ActionCase{kWithEvent, "vanu.action.reply", "  tới liền  ",
               {"reply tới liền $e !r:hs", "cancelForEvent $e !r:hs"}, {}},
    ActionCase{kRoomOnly, "vanu.action.reply", "ok", {"text ok !r:hs", "cancelForEvent  !r:hs"}, {}},
    ActionCase{kWithEvent, "vanu.action.reply", "   ", {}, {"push /chats/!r:hs (pending)"}},
    ActionCase{kWithEvent, "something.else", "", {}, {"push /chats/!r:hs (pending)"}},
    ActionCase{R"({"event_id":"$e"})", "vanu.action.mark_read", "", {}, {}},
    // An account this device does not hold: the button does nothing rather than act for another account.
    ActionCase{R"({"room_id":"!r:hs","event_id":"$e","target_user_id":"@stranger:hs"})", "vanu.action.like", "", {},
               {}},
    ActionCase{R"({"room_id":"social_post:p1","event_id":"$c"})", "vanu.action.mark_read", "",
               {"cancelForEvent $c -"}, {}}));

TEST(TapAction, AFailedSendOpensTheConversation)
{
    Fixture f;
    f.effects->failSends = true;
    test::runTask(f.handler.handleNotificationResponse(QString::fromUtf8(kWithEvent), QStringLiteral("vanu.action.reply"),
                                                       QStringLiteral("hi")));
    EXPECT_TRUE(f.effects->log.isEmpty());
    EXPECT_EQ(f.navigator->log, QStringList{QStringLiteral("push /chats/!r:hs (pending)")});
}

TEST(TapAction, WithoutARoomServiceTheButtonOnlyWithdrawsTheNotification)
{
    Fixture f;
    NotificationTapHandler handler{{f.navigator, f.accounts, f.effects, nullptr, nullptr}};
    test::runTask(handler.handleNotificationResponse(QString::fromUtf8(kWithEvent), QStringLiteral("vanu.action.like"), {}));
    EXPECT_EQ(f.effects->log, QStringList{QStringLiteral("cancelForEvent $e !r:hs")});
}

} // namespace
