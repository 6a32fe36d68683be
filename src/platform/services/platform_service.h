#pragma once

#include <QString>

namespace zv::platform {

// Base of every service the host registers. The host and the application library are separate binaries,
// so a service is identified by its interface id string rather than by RTTI, which does not hold across
// the two.
class PlatformService
{
public:
    virtual ~PlatformService() = default;

    virtual const char* interfaceId() const = 0;
    virtual bool isAvailable() const { return true; }
    // Why the service cannot be used on this machine; empty while it is available.
    virtual QString unavailableReason() const { return {}; }
};

// Stands in for a service whose implementation this build does not have yet or this platform lacks.
class UnavailableService final : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.unavailable/1";

    explicit UnavailableService(QString reason) : reason_(std::move(reason)) {}

    const char* interfaceId() const override { return kInterfaceId; }
    bool isAvailable() const override { return false; }
    QString unavailableReason() const override { return reason_; }

private:
    QString reason_;
};

} // namespace zv::platform
