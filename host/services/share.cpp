#include "host/services/registrations.h"
#include "platform/share/share_file_dialog.h"

namespace zv::host {

// Linux has no share sheet: a dialog that names the file and offers to open it, show its folder or copy its path.
void registerShare(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::DialogShareService>());
}

} // namespace zv::host
