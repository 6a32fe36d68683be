#pragma once

#include "core/notifications/background/notification_hashes.h"

#include <QString>

#include <memory>
#include <optional>

namespace zv {

namespace platform {
class PreferencesService;
}

// The foreground marker the main context writes for the background push context: at start and on every resume,
// with an expiry 20 s ahead (not refreshed in between), removed when the application stops being in front.
// While it is valid the background context leaves alerts to the main context's sync. Never throws.
class AppForegroundState
{
public:
    static inline const QString kKey = QStringLiteral("vanu_app_foreground_v1");
    static constexpr qint64 kLifetimeMs = 20'000;

    explicit AppForegroundState(std::shared_ptr<platform::PreferencesService> preferences,
        NotificationClock clock = systemNowMs);

    void markForeground();
    void markBackground();
    // Reads the file afresh: true while a marker is stored and now is before its expiry.
    bool isForeground() const;

private:
    std::shared_ptr<platform::PreferencesService> preferences_;
    NotificationClock clock_;
};

// A lease on the stores of the main context, "vanu_store_owner_v1" = {"owner": ..., "expires_at_ms": ...}.
// Each operation reads the file afresh, decides and writes; it is not an atomic compare-and-set.
class StoreOwnershipLock
{
public:
    static inline const QString kKey = QStringLiteral("vanu_store_owner_v1");
    static inline const QString kMainOwner = QStringLiteral("main");
    static constexpr qint64 kLeaseMs = 180'000;

    struct Lease
    {
        QString owner;
        qint64 expiresAtMs = 0;

        bool operator==(const Lease&) const = default;
    };

    explicit StoreOwnershipLock(std::shared_ptr<platform::PreferencesService> preferences,
        NotificationClock clock = systemNowMs);

    bool acquire();
    bool renew();
    void release();

    static bool canAcquire(const std::optional<Lease>& lease, qint64 nowMs);
    static std::string encodeLease(qint64 expiresAtMs);
    // None unless a JSON object with a non-empty text "owner" and an integer "expires_at_ms".
    static std::optional<Lease> decodeLease(const std::string& stored);

private:
    std::optional<Lease> readFresh() const;
    bool writeMain();

    std::shared_ptr<platform::PreferencesService> preferences_;
    NotificationClock clock_;
};

} // namespace zv
