#include "core/notifications/background/app_foreground_state.h"

#include "platform/prefs/preferences.h"
#include "platform/services/preferences_service.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using zv::platform::prefs::Preferences;

namespace zv {

AppForegroundState::AppForegroundState(std::shared_ptr<platform::PreferencesService> preferences,
    NotificationClock clock)
    : preferences_(std::move(preferences))
    , clock_(std::move(clock))
{
}

void AppForegroundState::markForeground()
{
    try {
        const nlohmann::ordered_json marker = {{"expires_at_ms", clock_() + kLifetimeMs}};
        Preferences(preferences_).setRawString(kKey, marker.dump());
    } catch (const std::exception&) {
    }
}

void AppForegroundState::markBackground()
{
    try {
        preferences_->remove(kKey);
    } catch (const std::exception&) {
    }
}

bool AppForegroundState::isForeground() const
{
    try {
        const std::string stored = Preferences(preferences_).getRawString(kKey, {}, Preferences::Read::Fresh);
        if (stored.empty())
            return false;
        const auto json = nlohmann::json::parse(stored);
        const auto expiry = json.find("expires_at_ms");
        if (!json.is_object() || expiry == json.end() || !expiry->is_number_integer())
            return false;
        return clock_() < expiry->get<qint64>();
    } catch (const std::exception&) {
        return false;
    }
}

StoreOwnershipLock::StoreOwnershipLock(std::shared_ptr<platform::PreferencesService> preferences,
    NotificationClock clock)
    : preferences_(std::move(preferences))
    , clock_(std::move(clock))
{
}

bool StoreOwnershipLock::canAcquire(const std::optional<Lease>& lease, qint64 nowMs)
{
    if (!lease)
        return true;
    if (lease->expiresAtMs > nowMs)
        return lease->owner == kMainOwner;
    return true;
}

std::string StoreOwnershipLock::encodeLease(qint64 expiresAtMs)
{
    const nlohmann::ordered_json lease = {{"owner", kMainOwner.toStdString()}, {"expires_at_ms", expiresAtMs}};
    return lease.dump();
}

std::optional<StoreOwnershipLock::Lease> StoreOwnershipLock::decodeLease(const std::string& stored)
{
    try {
        const auto json = nlohmann::json::parse(stored);
        if (!json.is_object())
            return std::nullopt;
        const auto owner = json.find("owner");
        const auto expiry = json.find("expires_at_ms");
        if (owner == json.end() || !owner->is_string() || owner->get<std::string>().empty())
            return std::nullopt;
        if (expiry == json.end() || !expiry->is_number_integer())
            return std::nullopt;
        return Lease{QString::fromStdString(owner->get<std::string>()), expiry->get<qint64>()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<StoreOwnershipLock::Lease> StoreOwnershipLock::readFresh() const
{
    const std::string stored = Preferences(preferences_).getRawString(kKey, {}, Preferences::Read::Fresh);
    if (stored.empty())
        return std::nullopt;
    return decodeLease(stored);
}

bool StoreOwnershipLock::writeMain()
{
    return Preferences(preferences_).setRawString(kKey, encodeLease(clock_() + kLeaseMs));
}

bool StoreOwnershipLock::acquire()
{
    try {
        const auto lease = readFresh();
        if (canAcquire(lease, clock_()))
            return writeMain();
        notificationConsole(u"ℹ️ [StoreLock] \"main\" bị từ chối: \"%1\" đang giữ khoá"_s.arg(lease->owner));
        return false;
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [StoreLock] Không đọc được trạng thái khoá: "_s + QString::fromUtf8(error.what()));
        return false;
    }
}

bool StoreOwnershipLock::renew()
{
    try {
        const auto lease = readFresh();
        if (lease && lease->owner != kMainOwner && lease->expiresAtMs > clock_())
            return false;
        return writeMain();
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [StoreLock] Không gia hạn được khoá: "_s + QString::fromUtf8(error.what()));
        return false;
    }
}

void StoreOwnershipLock::release()
{
    try {
        const auto lease = readFresh();
        if (lease && lease->owner != kMainOwner)
            return;
        preferences_->remove(kKey);
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [StoreLock] Không nhả được khoá: "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace zv
