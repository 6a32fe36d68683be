#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <optional>

namespace zv {

// Whether the sync loop reaches the server.
enum class ConnectionQuality { online, syncError };

// The connection as the results of the sync loop show it. Immutable; compared and hashed by all three fields.
struct ConnectionStatus
{
    ConnectionQuality quality = ConnectionQuality::online;
    // The text of the last sync error (never shown by the banner).
    std::optional<QString> detail;
    // Consecutive failed syncs; 0 when online.
    int failureCount = 0;

    // The one online status: no detail, no failures.
    static const ConnectionStatus& online();

    // "Đã kết nối" online, "Mất kết nối tới máy chủ i-Zentrivo" otherwise.
    QString message() const;
    // Empty online; otherwise "Đang thử kết nối lại", " (lần <n>)" once there is a failure, then "...".
    QString hint() const;

    friend bool operator==(const ConnectionStatus&, const ConnectionStatus&) = default;
};

size_t qHash(const ConnectionStatus& status, size_t seed = 0) noexcept;

} // namespace zv

Q_DECLARE_METATYPE(zv::ConnectionStatus)
