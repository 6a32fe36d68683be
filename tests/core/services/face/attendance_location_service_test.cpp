#include "core/services/attendance_location_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const MicroDateTime kNow = *MicroDateTime::fromIso8601String(u"2026-03-05T09:07:03.123456Z"_s);

class ScriptedProvider final : public AttendanceLocationProvider
{
public:
    std::optional<AttendanceLocationSnapshot> reading;
    std::optional<AttendanceLocationFailure> failure;
    bool throwOther = false;

    QCoro::Task<AttendanceLocationSnapshot> currentPosition() override
    {
        if (failure)
            throw AttendanceLocationException(*failure);
        if (throwOther)
            throw std::runtime_error("sensor crashed");
        co_return *reading;
    }
};

AttendanceLocationSnapshot fix(double latitude, MicroDateTime at)
{
    return AttendanceLocationSnapshot{latitude, 105.85, 12.5, at};
}

std::optional<AttendanceLocationFailure> failureOf(AttendanceLocationService& service)
{
    try {
        test::runTask(service.capture());
    } catch (const AttendanceLocationException& error) {
        return error.failure();
    }
    return std::nullopt;
}

TEST(AttendanceLocation, ThisPlatformReportsUnsupportedEveryTime)
{
    const auto service = AttendanceLocationService::platformDefault();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(failureOf(*service), AttendanceLocationFailure::unsupported);
    EXPECT_EQ(AttendanceLocationException(AttendanceLocationFailure::unsupported).text(),
              u"AttendanceLocationException(unsupported)"_s);
    EXPECT_EQ(attendanceLocationFailureText(AttendanceLocationFailure::unsupported), u"Nền tảng này chưa hỗ trợ lấy vị trí."_s);
}

TEST(AttendanceLocation, MapsEveryFailureAndChecksTheReading)
{
    auto provider = std::make_shared<ScriptedProvider>();
    AttendanceLocationService service(provider, [] { return kNow; });
    provider->failure = AttendanceLocationFailure::denied;
    EXPECT_EQ(failureOf(service), AttendanceLocationFailure::denied);
    provider->failure.reset();
    provider->throwOther = true;
    EXPECT_EQ(failureOf(service), AttendanceLocationFailure::serviceUnavailable);
    provider->throwOther = false;
    provider->reading = fix(21.03, kNow + std::chrono::seconds(-31));
    EXPECT_EQ(failureOf(service), AttendanceLocationFailure::stale);
    provider->reading = fix(91, kNow);
    EXPECT_EQ(failureOf(service), AttendanceLocationFailure::invalid);
    provider->reading = fix(21.03, kNow + std::chrono::seconds(-29));
    EXPECT_EQ(test::runTask(service.capture()).latitude, 21.03);
}

TEST(AttendanceLocation, PayloadGetsTheLocationLastAndTheOriginalStaysAsItWas)
{
    nlohmann::ordered_json payload;
    payload["location"] = "old";
    payload["verification_id"] = "liv_1";
    const nlohmann::ordered_json without = composeAttendanceLocationPayload(std::nullopt, payload);
    EXPECT_EQ(without.dump(), R"({"verification_id":"liv_1"})");
    EXPECT_EQ(payload["location"], "old");

    const nlohmann::ordered_json with = composeAttendanceLocationPayload(fix(21.03, kNow), payload);
    EXPECT_EQ(with.dump(), R"({"verification_id":"liv_1","location":{"latitude":21.03,"longitude":105.85,)"
                           R"("accuracy":12.5,"captured_at":"2026-03-05T09:07:03.123456Z"}})");
}

} // namespace
} // namespace zv
