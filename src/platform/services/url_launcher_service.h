#pragma once

#include "platform/services/platform_service.h"

#include <QUrl>

namespace zv::platform {

// Opens a URL in the system's handler for it: the browser for web pages, the mail program for "mailto:",
// the default application for a local file.
class UrlLauncherService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.url_launcher/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // Whether a handler may exist for the URL's scheme; a launch can still fail.
    virtual bool canLaunch(const QUrl& url) const = 0;
    // False when the URL is not valid or the system has no handler that accepted it.
    virtual bool launch(const QUrl& url) = 0;
};

} // namespace zv::platform
