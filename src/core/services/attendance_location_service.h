#pragma once

#include "core/time/micro_date_time.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zv {

// One location reading for an attendance check.
struct AttendanceLocationSnapshot {
    double latitude = 0;
    double longitude = 0;
    // Metres.
    double accuracy = 0;
    // When the sensor took the reading.
    MicroDateTime capturedAt;

    // "latitude", "longitude", "accuracy", and "captured_at" in UTC (ISO 8601 with milliseconds and a "Z").
    nlohmann::ordered_json toJson() const;
};

enum class AttendanceLocationFailure { denied, deniedForever, serviceUnavailable, timeout, unsupported, invalid, stale };
QString toString(AttendanceLocationFailure failure);
// What the location panel shows for a failure.
QString attendanceLocationFailureText(AttendanceLocationFailure failure);

class AttendanceLocationException : public std::exception
{
public:
    explicit AttendanceLocationException(AttendanceLocationFailure failure);
    AttendanceLocationFailure failure() const { return failure_; }
    // "AttendanceLocationException(<failure>)".
    QString text() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    AttendanceLocationFailure failure_;
    std::string what_;
};

// The platform's location source. This build has none: every reading is unsupported.
class AttendanceLocationProvider
{
public:
    virtual ~AttendanceLocationProvider() = default;
    virtual QCoro::Task<AttendanceLocationSnapshot> currentPosition() = 0;
};

class UnsupportedAttendanceLocationProvider final : public AttendanceLocationProvider
{
public:
    QCoro::Task<AttendanceLocationSnapshot> currentPosition() override;
};

struct AttendanceLocationFreshnessPolicy {
    std::chrono::milliseconds maxAge{std::chrono::seconds(30)};
};

// Takes one location reading when asked, never in the background.
class AttendanceLocationService
{
public:
    using Clock = std::function<MicroDateTime()>;

    AttendanceLocationService(std::shared_ptr<AttendanceLocationProvider> provider, Clock clock,
                              AttendanceLocationFreshnessPolicy policy = {});
    // The platform's provider (unsupported here), the system clock, readings of at most 30 s.
    static std::shared_ptr<AttendanceLocationService> platformDefault();

    // One reading. Fails only with AttendanceLocationException: a location failure as it is (a provider that
    // gives up waiting reports timeout), a reading older than the policy allows as stale, a reading off the globe as invalid, anything
    // else as serviceUnavailable.
    QCoro::Task<AttendanceLocationSnapshot> capture();

private:
    std::shared_ptr<AttendanceLocationProvider> provider_;
    Clock clock_;
    AttendanceLocationFreshnessPolicy policy_;
};

// A copy of `payload` without its "location" key, with "location" added last from `snapshot` when there is one.
nlohmann::ordered_json composeAttendanceLocationPayload(const std::optional<AttendanceLocationSnapshot>& snapshot,
                                                        const nlohmann::ordered_json& payload);

} // namespace zv
