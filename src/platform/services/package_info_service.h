#pragma once

#include "platform/services/platform_service.h"

namespace zv::platform {

// The application's name, version and build number as the build fixed them.
class PackageInfoService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.package_info/1";
    const char* interfaceId() const override { return kInterfaceId; }

    virtual QString appName() const = 0;
    virtual QString packageName() const = 0;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

} // namespace zv::platform
