// The running app and the background push handler learn of the same events: whichever comes first alerts, the
// other stays quiet.

#include "core/notifications/background/app_foreground_state.h"
#include "core/notifications/background/background_push_handler.h"
#include "core/notifications/background/push_request_store.h"
#include "core/notifications/presentation/message_notification_presenter.h"

#include "tests/core/notifications/background/background_test_support.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kMe = u"@me:hs"_s;
const QString kRoom = u"!room:hs"_s;

class CountingDesktop final : public platform::LocalNotificationService
{
public:
    void show(const platform::LocalNotification&, std::function<void(quint32, QString)> done) override { done(++shown, {}); }
    void cancel(quint32) override {}
    void cancelAll() override {}
    void setBadgeCount(int) override {}
    void setActivationHandler(std::function<void(const platform::NotificationActivation&)>) override {}

    quint32 shown = 0;
};

class BothPathsTest : public BackgroundStoreTest
{
protected:
    BothPathsTest()
    {
        mainQueue_.rememberActiveUser(kMe);
        BackgroundPushPresentation presentation;
        presentation.show = [this](const SummaryCard&) {
            ++cards;
            return true;
        };
        handler_ = std::make_unique<BackgroundPushHandler>(queue_, digest_, foreground_, contexts_,
            std::move(presentation), clock_.function());
    }

    OsNotificationRequest request(const QString& eventId) const
    {
        OsNotificationRequest request;
        request.title = u"Nhóm A"_s;
        request.body = u"Lan: chào"_s;
        request.eventId = eventId;
        request.roomId = kRoom;
        request.targetUserId = kMe;
        return request;
    }

    // The app's presenter over the main context's ledger and digest (owned here, so the handles own nothing).
    MessageNotificationPresenter::Dependencies presenterDependencies()
    {
        MessageNotificationPresenter::Dependencies d;
        d.notifications = [this] { return desktop_; };
        d.ledger = std::shared_ptr<PushRequestStore>(std::shared_ptr<void>(), &mainQueue_);
        d.digest = std::shared_ptr<BackgroundPushDigest>(std::shared_ptr<void>(), &mainDigest_);
        d.nowMs = clock_.function();
        return d;
    }

    void push(const QString& eventId)
    {
        handler_->handle(BackgroundPush{{{u"room_id"_s, kRoom}, {u"event_id"_s, eventId}}, false});
    }

    // The main context.
    PushRequestStore mainQueue_{folder(), factory_, preferences_, clock_.function()};
    BackgroundPushDigest mainDigest_{preferences_, clock_.function()};
    std::shared_ptr<CountingDesktop> desktop_ = std::make_shared<CountingDesktop>();
    MessageNotificationPresenter delivery_{presenterDependencies()};
    // The background context, with its own preferences object and connections.
    std::shared_ptr<host::SettingsPreferences> backgroundPreferences_ = newPreferences();
    PushRequestStore queue_{folder(), factory_, backgroundPreferences_, clock_.function()};
    BackgroundPushDigest digest_{backgroundPreferences_, clock_.function()};
    AppForegroundState foreground_{backgroundPreferences_, clock_.function()};
    NotificationContextStore contexts_{folder(), factory_};
    std::unique_ptr<BackgroundPushHandler> handler_;
    int cards = 0;
};

TEST_F(BothPathsTest, SyncFirstKeepsTheLaterPushQuiet)
{
    EXPECT_TRUE(runTask(delivery_.showNotification(request(u"$a"_s))));
    push(u"$a"_s);
    EXPECT_EQ(desktop_->shown, 1u);
    EXPECT_EQ(cards, 0);
}

TEST_F(BothPathsTest, PushFirstLeavesTheEventToTheSummaryCard)
{
    push(u"$b"_s);
    EXPECT_EQ(cards, 1);
    EXPECT_TRUE(runTask(delivery_.isClaimedBySummary(kRoom, u"$b"_s, kMe)));
    EXPECT_TRUE(runTask(delivery_.isOnlyDigestEvent(kRoom, u"$b"_s)));
    EXPECT_FALSE(runTask(delivery_.showNotification(request(u"$b"_s))));
    EXPECT_EQ(desktop_->shown, 0u);
}

TEST_F(BothPathsTest, EventReadBeforeItsPushArrivesNeverAlerts)
{
    runTask(delivery_.cancelForEvent(u"$c"_s, kRoom));
    push(u"$c"_s);
    EXPECT_EQ(cards, 0);
    EXPECT_FALSE(runTask(delivery_.showNotification(request(u"$c"_s))));
}

} // namespace
} // namespace zv::test
