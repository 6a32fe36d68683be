#include "shared/widgets/presence_indicator.h"

#include "shared/widgets/member_status_indicator.h"
#include "tests/core/ui_logic/test_printers.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

TEST(PresenceIndicatorLabel, OnlineAndUnknown)
{
    PresenceIndicator online(PresencePresentation::online());
    EXPECT_EQ(online.label(), u"Trực tuyến"_s);
    EXPECT_EQ(online.dotColor(), QColor::fromRgba(0xFF22C55E));
    EXPECT_FALSE(online.hasTicker());
    EXPECT_EQ(online.accessibleName(), u"Trực tuyến"_s);

    PresenceIndicator unknown(PresencePresentation::unknown(PresenceUnknownReason::networkError));
    EXPECT_EQ(unknown.label(), u"Không rõ trạng thái"_s);
    EXPECT_FALSE(unknown.dotColor());

    PresenceIndicator away(PresencePresentation::away());
    EXPECT_EQ(away.dotColor(), QColor::fromRgba(0xFFF59E0B));
}

struct AgoCase
{
    qint64 secondsAgo;
    const char* label;
};

void PrintTo(const AgoCase& c, std::ostream* out)
{
    *out << c.secondsAgo << "s";
}

class OfflineLabel : public ::testing::TestWithParam<AgoCase> {};

TEST_P(OfflineLabel, CountsWholeUnits)
{
    const QDateTime now = QDateTime::currentDateTime();
    PresenceIndicator indicator(PresencePresentation::offline(now.addSecs(-GetParam().secondsAgo)), now);
    EXPECT_EQ(indicator.label(), QString::fromUtf8(GetParam().label));
    EXPECT_TRUE(indicator.hasTicker());
}

INSTANTIATE_TEST_SUITE_P(Ago, OfflineLabel,
                         ::testing::Values(AgoCase{-120, "Hoạt động 0 phút trước"}, AgoCase{30, "Hoạt động 0 phút trước"},
                                           AgoCase{3599, "Hoạt động 59 phút trước"},
                                           AgoCase{3600, "Hoạt động 1 giờ trước"},
                                           AgoCase{25 * 3600, "Hoạt động 1 ngày trước"}));

TEST(PresenceIndicatorTicks, RedrawsAtTheNextMinute)
{
    const QDateTime lastActive = QDateTime::currentDateTime().addMSecs(-59'000);
    PresenceIndicator indicator(PresencePresentation::offline(lastActive));
    indicator.show();
    EXPECT_EQ(indicator.label(), u"Hoạt động 0 phút trước"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator.accessibleName() == u"Hoạt động 1 phút trước"_s; }, 2500));
}

TEST(PresenceIndicatorTicks, TickerExistsExactlyWhileALastActiveTimeIsShown)
{
    PresenceIndicator indicator(PresencePresentation::offline());
    EXPECT_EQ(indicator.label(), u"Không trực tuyến"_s);
    EXPECT_FALSE(indicator.hasTicker());
    indicator.setPresence(PresencePresentation::offline(QDateTime::currentDateTime().addSecs(-10)));
    EXPECT_TRUE(indicator.hasTicker());
    indicator.setPresence(PresencePresentation::online());
    EXPECT_FALSE(indicator.hasTicker());
}

TEST(MemberStatus, MembershipWinsOverPresence)
{
    const QDateTime now = QDateTime::currentDateTime();
    MemberStatusIndicator left(MembershipPresentation{MembershipVisualState::left, u"Đã rời khỏi nhóm"_s},
                               PresencePresentation::online(), now);
    ASSERT_TRUE(left.membershipIndicator());
    EXPECT_FALSE(left.presenceIndicator());
    EXPECT_EQ(left.membershipIndicator()->color(), QColor::fromRgba(0xFF64748B));
    EXPECT_EQ(left.membershipIndicator()->accessibleName(), u"Đã rời khỏi nhóm"_s);

    MemberStatusIndicator joined(std::nullopt, PresencePresentation::away(), now);
    ASSERT_TRUE(joined.presenceIndicator());
    EXPECT_EQ(joined.presenceIndicator()->label(), u"Đang vắng mặt"_s);
}

} // namespace
