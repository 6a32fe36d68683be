#include "core/services/attendance_location_service.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

nlohmann::ordered_json AttendanceLocationSnapshot::toJson() const
{
    const MicroDateTime utc = MicroDateTime::fromMicrosecondsSinceEpoch(capturedAt.microsecondsSinceEpoch(), true);
    nlohmann::ordered_json json;
    json["latitude"] = latitude;
    json["longitude"] = longitude;
    json["accuracy"] = accuracy;
    json["captured_at"] = utc.toIso8601String().toStdString();
    return json;
}

QString toString(AttendanceLocationFailure failure)
{
    switch (failure) {
    case AttendanceLocationFailure::denied:
        return u"denied"_s;
    case AttendanceLocationFailure::deniedForever:
        return u"deniedForever"_s;
    case AttendanceLocationFailure::serviceUnavailable:
        return u"serviceUnavailable"_s;
    case AttendanceLocationFailure::timeout:
        return u"timeout"_s;
    case AttendanceLocationFailure::unsupported:
        return u"unsupported"_s;
    case AttendanceLocationFailure::invalid:
        return u"invalid"_s;
    case AttendanceLocationFailure::stale:
        break;
    }
    return u"stale"_s;
}

QString attendanceLocationFailureText(AttendanceLocationFailure failure)
{
    switch (failure) {
    case AttendanceLocationFailure::denied:
        return u"Bạn chưa cho phép truy cập vị trí. Có thể thử lại khi sẵn sàng."_s;
    case AttendanceLocationFailure::deniedForever:
        return u"Quyền vị trí đã bị chặn. Hãy bật quyền trong cài đặt ứng dụng rồi thử lại."_s;
    case AttendanceLocationFailure::serviceUnavailable:
        return u"Dịch vụ vị trí không khả dụng. Hãy kiểm tra cài đặt vị trí rồi thử lại."_s;
    case AttendanceLocationFailure::timeout:
        return u"Lấy vị trí quá thời gian. Vui lòng thử lại."_s;
    case AttendanceLocationFailure::unsupported:
        return u"Nền tảng này chưa hỗ trợ lấy vị trí."_s;
    case AttendanceLocationFailure::invalid:
        return u"Dữ liệu vị trí không hợp lệ. Vui lòng lấy lại vị trí."_s;
    case AttendanceLocationFailure::stale:
        break;
    }
    return u"Vị trí cảm biến đã quá cũ. Vui lòng lấy lại vị trí."_s;
}

AttendanceLocationException::AttendanceLocationException(AttendanceLocationFailure failure)
    : failure_(failure), what_(text().toStdString())
{
}

QString AttendanceLocationException::text() const
{
    return u"AttendanceLocationException(%1)"_s.arg(toString(failure_));
}

QCoro::Task<AttendanceLocationSnapshot> UnsupportedAttendanceLocationProvider::currentPosition()
{
    throw AttendanceLocationException(AttendanceLocationFailure::unsupported);
    co_return AttendanceLocationSnapshot{};
}

AttendanceLocationService::AttendanceLocationService(std::shared_ptr<AttendanceLocationProvider> provider, Clock clock,
                                                     AttendanceLocationFreshnessPolicy policy)
    : provider_(std::move(provider)), clock_(std::move(clock)), policy_(policy)
{
}

std::shared_ptr<AttendanceLocationService> AttendanceLocationService::platformDefault()
{
    return std::make_shared<AttendanceLocationService>(std::make_shared<UnsupportedAttendanceLocationProvider>(),
                                                       [] { return MicroDateTime::nowLocal(); });
}

QCoro::Task<AttendanceLocationSnapshot> AttendanceLocationService::capture()
{
    std::optional<AttendanceLocationSnapshot> reading;
    std::optional<AttendanceLocationFailure> failure;
    try {
        std::shared_ptr<AttendanceLocationProvider> provider = provider_;
        if (!provider)
            throw AttendanceLocationException(AttendanceLocationFailure::unsupported);
        reading = co_await provider->currentPosition();
    } catch (const AttendanceLocationException& error) {
        failure = error.failure();
    } catch (...) {
        failure = AttendanceLocationFailure::serviceUnavailable;
    }
    if (failure)
        throw AttendanceLocationException(*failure);
    const AttendanceLocationSnapshot snapshot = *reading;
    if (!std::isfinite(snapshot.latitude) || !std::isfinite(snapshot.longitude) || !std::isfinite(snapshot.accuracy)
        || std::abs(snapshot.latitude) > 90 || std::abs(snapshot.longitude) > 180 || snapshot.accuracy < 0)
        throw AttendanceLocationException(AttendanceLocationFailure::invalid);
    const MicroDateTime now = clock_();
    if (now - snapshot.capturedAt > std::chrono::duration_cast<std::chrono::microseconds>(policy_.maxAge))
        throw AttendanceLocationException(AttendanceLocationFailure::stale);
    co_return snapshot;
}

nlohmann::ordered_json composeAttendanceLocationPayload(const std::optional<AttendanceLocationSnapshot>& snapshot,
                                                        const nlohmann::ordered_json& payload)
{
    nlohmann::ordered_json out = payload;
    if (out.is_object())
        out.erase("location");
    if (snapshot)
        out["location"] = snapshot->toJson();
    return out;
}

} // namespace zv
