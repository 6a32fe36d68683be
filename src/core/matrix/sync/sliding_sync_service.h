#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zv::platform::http {
class HttpClient;
}

namespace zv {

// One window of the room list asked of simplified sliding sync. The fast room list always asks for list "main"
// with timeline limit 1.
struct SlidingSyncRequest
{
    QString listName = QStringLiteral("main");
    int rangeStart = 0;
    int rangeEnd = 0; // included
    int timelineLimit = 1;

    // The whole request body: the one list with its range, the fixed required state and the timeline limit;
    // no room subscriptions, extensions, filters or sort order.
    nlohmann::ordered_json toJson() const;
};

// What the answer says about one room; never fails on odd members.
struct SlidingSyncRoom
{
    std::optional<QString> name;
    qint64 notificationCount = 0;

    static SlidingSyncRoom fromJson(const nlohmann::json& room);
    friend bool operator==(const SlidingSyncRoom&, const SlidingSyncRoom&) = default;
};

// An answer whose shape does not fit: what() is "SlidingSyncFormatException: " and the message.
class SlidingSyncFormatException : public std::exception
{
public:
    explicit SlidingSyncFormatException(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// The answer for list "main": the position to continue from, the server's total of rooms in the list and the
// room ids of its SYNC operations in server order (duplicates kept).
struct SlidingSyncResponse
{
    QString pos;
    qint64 count = 0;
    std::vector<QString> roomIds;
    std::map<QString, SlidingSyncRoom> rooms;

    // Throws SlidingSyncFormatException without a non-empty pos, a lists object or its "main" list.
    static SlidingSyncResponse fromJson(const nlohmann::json& json);
    const SlidingSyncRoom* room(const QString& roomId) const;
};

enum class SlidingSyncStatus { ok, unsupported, failed };

// The outcome of one request: the answer, or why there is none. Never an exception.
struct SlidingSyncResult
{
    using Status = SlidingSyncStatus;

    Status status = Status::failed;
    std::optional<SlidingSyncResponse> response; // only when ok
    QString reason;                              // only when not ok

    static SlidingSyncResult ok(SlidingSyncResponse response) { return {Status::ok, std::move(response), {}}; }
    static SlidingSyncResult unsupported(QString reason) { return {Status::unsupported, std::nullopt, std::move(reason)}; }
    static SlidingSyncResult failed(QString reason) { return {Status::failed, std::nullopt, std::move(reason)}; }
};

// Speaks the homeserver's simplified sliding sync for the fast room list: sends a window request, reads and
// type-tests the answer and turns every outcome into a result. The position token of the last good answer is
// kept so that later windows continue the same connection; the owner clears it when the list goes away.
// Main thread only; its one caller never has two requests in flight.
class SlidingSyncService
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};

    explicit SlidingSyncService(std::shared_ptr<platform::http::HttpClient> http,
        std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    // POST on the homeserver's origin (any path of homeserver is replaced). Only an ok answer moves the
    // position, except an answer that the position is unknown: that one drops it, so the next call starts over.
    QCoro::Task<SlidingSyncResult> sync(QString accessToken, QUrl homeserver, SlidingSyncRequest request);

    const std::optional<QString>& position() const { return pos_; }
    void clearPosition() { pos_.reset(); }

private:
    std::shared_ptr<platform::http::HttpClient> http_;
    std::chrono::milliseconds timeLimit_;
    std::optional<QString> pos_;
};

} // namespace zv
