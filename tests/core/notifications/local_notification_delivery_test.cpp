#include "core/notifications/local_notification_delivery.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// Records what the desktop was asked to show and remove; answers each show with the next id.
class RecordingDesktop final : public platform::LocalNotificationService
{
public:
    void show(const platform::LocalNotification& notification, std::function<void(quint32, QString)> done) override
    {
        shown.push_back(notification);
        done(++lastId, {});
    }
    void cancel(quint32 id) override { cancelled.push_back(id); }
    void cancelAll() override {}
    void setBadgeCount(int) override {}
    void setActivationHandler(std::function<void(const platform::NotificationActivation&)>) override {}

    std::vector<platform::LocalNotification> shown;
    std::vector<quint32> cancelled;
    quint32 lastId = 0;
};

class LocalDelivery : public ::testing::Test
{
protected:
    OsNotificationRequest request(const QString& eventId, const QString& user = u"@me:hs"_s) const
    {
        OsNotificationRequest request;
        request.title = u"Nhóm A"_s;
        request.body = u"Lan: chào"_s;
        request.eventId = eventId;
        request.roomId = u"!room:hs"_s;
        request.targetUserId = user;
        return request;
    }

    std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
    QString currentUser_ = u"@me:hs"_s;
    LocalNotificationDelivery delivery_{[this] { return currentUser_; }, [this] { return desktop_; }};
};

TEST_F(LocalDelivery, ShowsTitleAndBodyGroupedByRoomOncePerEvent)
{
    EXPECT_TRUE(test::runTask(delivery_.showNotification(request(u"$1"_s))));
    EXPECT_FALSE(test::runTask(delivery_.showNotification(request(u"$1"_s))));
    ASSERT_EQ(desktop_->shown.size(), 1u);
    EXPECT_EQ(desktop_->shown[0].title, u"Nhóm A"_s);
    EXPECT_EQ(desktop_->shown[0].body, u"Lan: chào"_s);
    EXPECT_EQ(desktop_->shown[0].group, u"!room:hs"_s);
    EXPECT_TRUE(desktop_->shown[0].payload.contains(u"$1"_s));
}

TEST_F(LocalDelivery, DropsANotificationOfAnotherAccount)
{
    EXPECT_FALSE(test::runTask(delivery_.showNotification(request(u"$1"_s, u"@other:hs"_s))));
    EXPECT_TRUE(desktop_->shown.empty());
}

TEST_F(LocalDelivery, CancelRemovesTheEventsNotificationOnly)
{
    test::runTask(delivery_.showNotification(request(u"$1"_s)));
    test::runTask(delivery_.showNotification(request(u"$2"_s)));
    test::runTask(delivery_.cancelForEvent(u"$2"_s, u"!room:hs"_s));
    test::runTask(delivery_.cancelForEvent(u"$unknown"_s, std::nullopt));
    EXPECT_EQ(desktop_->cancelled, std::vector<quint32>{2});
}

TEST_F(LocalDelivery, CancellingARoomRemovesThatRoomsNotificationsOnly)
{
    OsNotificationRequest elsewhere = request(u"$3"_s);
    elsewhere.roomId = u"!other:hs"_s;
    test::runTask(delivery_.showNotification(request(u"$1"_s)));
    test::runTask(delivery_.showNotification(request(u"$2"_s)));
    test::runTask(delivery_.showNotification(elsewhere));
    test::runTask(delivery_.cancelForRoom(u"!room:hs"_s));
    std::vector<quint32> cancelled = desktop_->cancelled;
    std::sort(cancelled.begin(), cancelled.end());
    EXPECT_EQ(cancelled, (std::vector<quint32>{1, 2}));
}

TEST_F(LocalDelivery, HasNoClaimsNoSummaryAndDefaultSettings)
{
    EXPECT_FALSE(test::runTask(delivery_.isClaimedBySummary(u"!room:hs"_s, u"$1"_s, u"@me:hs"_s)));
    EXPECT_FALSE(test::runTask(delivery_.canUpdateClaim(u"!room:hs"_s, u"$1"_s, true)));
    EXPECT_FALSE(test::runTask(delivery_.isOnlyDigestEvent(u"!room:hs"_s, u"$1"_s)));
    EXPECT_FALSE(test::runTask(delivery_.promoteClaimedEventToRichNotification(request(u"$1"_s))));
    EXPECT_TRUE(desktop_->shown.empty());
    EXPECT_EQ(delivery_.getSettingsForUser(u"@me:hs"_s), NotificationSettings{});
}

TEST_F(LocalDelivery, WithoutADesktopServiceNothingIsShownAndNothingThrows)
{
    LocalNotificationDelivery without([] { return u"@me:hs"_s; },
        []() -> std::shared_ptr<platform::LocalNotificationService> { throw std::runtime_error("no service"); });
    EXPECT_FALSE(test::runTask(without.showNotification(request(u"$1"_s))));
}

} // namespace
} // namespace zv
