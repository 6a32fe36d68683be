// The room service's form of mxcToHttpUrl, apart so that the text rules build and test without the service.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/media_urls.h"

#include "platform/matrix/client/client.h"

using namespace Qt::StringLiterals;

namespace zv {

std::optional<QString> MatrixRoomServiceImpl::mxcToHttpUrl(const QString& value) const
{
    // Only an mxc URI needs the homeserver (and so a client); other values are answered without one.
    if (!value.trimmed().startsWith(u"mxc://"_s))
        return zv::mxcToHttpUrl(value, QString());
    const QUrl homeserver = client().homeserver();
    return zv::mxcToHttpUrl(value, homeserver.isEmpty() ? QString() : homeserver.toString());
}

} // namespace zv
