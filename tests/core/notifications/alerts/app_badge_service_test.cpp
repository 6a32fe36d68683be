#include "core/notifications/alerts/app_badge_service.h"

#include "tests/support/run_task.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zv;

namespace {

// A badge whose applies take a little while, as the desktop's label change does.
struct SlowBadge
{
    QList<int> applied;
    QStringList warnings;
    bool fail = false;

    AppBadgeService service{
        [this](int count) -> QCoro::Task<void> {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(30);
            co_await timer;
            if (fail)
                throw std::runtime_error("refused");
            applied.append(count);
        },
        [this](const QString& warning) { warnings.append(warning); }};
};

TEST(AppBadge, LabelsTheWindowSwitcher)
{
    EXPECT_EQ(AppBadgeService::labelFor(0), QStringLiteral("i-Zentrivo@QVR"));
    EXPECT_EQ(AppBadgeService::labelFor(3), QStringLiteral("(3) i-Zentrivo@QVR"));
    EXPECT_EQ(AppBadgeService::labelFor(99), QStringLiteral("(99) i-Zentrivo@QVR"));
    EXPECT_EQ(AppBadgeService::labelFor(100), QStringLiteral("(99+) i-Zentrivo@QVR"));
}

TEST(AppBadge, ClampsRepeatsAndDisables)
{
    SlowBadge badge;
    test::runTask(badge.service.updateBadgeCount(12000));
    EXPECT_EQ(badge.service.lastRequestedCount(), 9999);
    test::runTask(badge.service.updateBadgeCount(12000));
    EXPECT_EQ(badge.applied, (QList<int>{9999})) << "the same count again changes nothing";
    test::runTask(badge.service.updateBadgeCount(9999, true, true));
    EXPECT_EQ(badge.applied, (QList<int>{9999, 9999})) << "forced";
    test::runTask(badge.service.updateBadgeCount(-3));
    test::runTask(badge.service.updateBadgeCount(7, false));
    EXPECT_EQ(badge.applied, (QList<int>{9999, 9999, 0})) << "a disabled badge shows 0, already shown";
}

TEST(AppBadge, ABurstAppliesOnceMoreWithTheNewestCount)
{
    SlowBadge badge;
    auto first = badge.service.updateBadgeCount(1);
    std::vector<QCoro::Task<void>> burst;
    for (int count = 2; count <= 11; ++count)
        burst.push_back(badge.service.updateBadgeCount(count));
    test::runTask(std::move(first));
    for (auto& task : burst)
        test::runTask(std::move(task));
    EXPECT_EQ(badge.applied, (QList<int>{1, 11}));
    EXPECT_EQ(badge.service.lastAppliedCount(), 11);
}

TEST(AppBadge, ARefusedApplyIsLoggedAndTriedAgain)
{
    SlowBadge badge;
    badge.fail = true;
    test::runTask(badge.service.updateBadgeCount(4));
    ASSERT_EQ(badge.warnings.size(), 1);
    EXPECT_TRUE(badge.warnings[0].startsWith(QStringLiteral("PWA Badging API từ chối: "))) << badge.warnings[0].toStdString();
    EXPECT_TRUE(badge.warnings[0].endsWith(QStringLiteral("(count=4)")));
    EXPECT_FALSE(badge.service.lastAppliedCount().has_value());
    badge.fail = false;
    test::runTask(badge.service.updateBadgeCount(4));
    EXPECT_EQ(badge.applied, (QList<int>{4}));
}

} // namespace
