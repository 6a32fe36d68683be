#pragma once

#include "platform/services/platform_service.h"

#include <QString>

#include <functional>

namespace zv::platform {

// One local file handed to the share service: its path, its MIME type and the subject shown with it.
struct ShareRequest
{
    QString path;
    QString mimeType;
    QString subject;
};

// How a share ended.
enum class ShareOutcome {
    handedOn,    // the file went somewhere (an application, a folder window, the clipboard): it must stay
    dismissed,   // shown and closed without handing the file on
    unavailable, // nothing could be shown
};

// The system's share sheet. Linux has none; the host serves a dialog that names the file and offers to open it,
// show its folder or copy its path. `done` is called once, on the caller's thread, when the sheet has closed.
class ShareService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.share/1";
    const char* interfaceId() const override { return kInterfaceId; }

    virtual void shareFile(const ShareRequest& request, std::function<void(ShareOutcome)> done) = 0;
};

} // namespace zv::platform
