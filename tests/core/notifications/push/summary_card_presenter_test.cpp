#include "core/notifications/push/summary_card_presenter.h"

#include "platform/services/local_notification_service.h"
#include "tests/support/wait_until.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// Answers each show later from the event loop, as the desktop's D-Bus reply does.
class AnsweringDesktop final : public platform::LocalNotificationService
{
public:
    void show(const platform::LocalNotification& notification, std::function<void(quint32, QString)> done) override
    {
        shown.push_back(notification);
        const quint32 id = ++lastId;
        QTimer::singleShot(10, [done, id, this] { done(refuse ? 0 : id, refuse ? u"no server"_s : QString()); });
    }
    void cancel(quint32 id) override { cancelled.push_back(id); }
    void cancelAll() override {}
    void setBadgeCount(int) override {}
    void setActivationHandler(std::function<void(const platform::NotificationActivation&)>) override {}

    std::vector<platform::LocalNotification> shown;
    std::vector<quint32> cancelled;
    quint32 lastId = 0;
    bool refuse = false;
};

// Runs `show` on another thread while this one keeps its event loop going.
bool showFromAnotherThread(SummaryCardPresenter& presenter, const SummaryCard& card)
{
    std::promise<bool> result;
    auto answered = result.get_future();
    std::thread worker([&] { result.set_value(presenter.show(card, std::chrono::seconds(5))); });
    waitUntil([&] { return answered.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    worker.join();
    return answered.get();
}

TEST(SummaryCardPresenterTest, OneCardFromTheBackgroundThreadReplacedInPlaceAndWithdrawn)
{
    auto desktop = std::make_shared<AnsweringDesktop>();
    SummaryCardPresenter presenter([desktop] { return desktop; });
    SummaryCard first{u"Nhóm A"_s, u"Tin nhắn mới"_s, uR"({"room_id":"!r","event_id":"$a"})"_s, {}, {}, true, true,
        false, 1};
    ASSERT_TRUE(showFromAnotherThread(presenter, first));
    SummaryCard update = first;
    update.body = u"2 tin nhắn mới"_s;
    update.alertOnce = true;
    ASSERT_TRUE(showFromAnotherThread(presenter, update));

    ASSERT_EQ(desktop->shown.size(), 2u);
    EXPECT_FALSE(desktop->shown[0].silent); // the first one sounds
    EXPECT_TRUE(desktop->shown[1].silent);  // its update does not
    EXPECT_EQ(desktop->shown[1].group, SummaryCard::kThreadId);
    EXPECT_EQ(desktop->cancelled, std::vector<quint32>{1}); // the first card made way for the update

    presenter.withdraw();
    EXPECT_EQ(desktop->cancelled, (std::vector<quint32>{1, 2}));
    presenter.withdraw(); // nothing shown any more
    EXPECT_EQ(desktop->cancelled.size(), 2u);

    desktop->refuse = true;
    EXPECT_FALSE(showFromAnotherThread(presenter, first));
    SummaryCardPresenter nowhere([] { return std::shared_ptr<platform::LocalNotificationService>(); });
    EXPECT_FALSE(showFromAnotherThread(nowhere, first));
}

} // namespace
} // namespace zv::test
