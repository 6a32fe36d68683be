#include "core/matrix/room_admin/room_administration_provider.h"

#include "core/matrix/providers/room_providers.h"

#include <QPointer>

namespace zv {

namespace {

QPointer<RoomAdministration>& processAdministration()
{
    static QPointer<RoomAdministration> administration;
    return administration;
}

} // namespace

void setProcessRoomAdministration(RoomAdministration* administration)
{
    processAdministration() = administration;
}

const platform::state::Provider<RoomAdministration*> roomAdministrationProvider(
    [](platform::state::Ref& ref) -> RoomAdministration* {
        // No room service, no administration: both come and go with the session.
        if (!ref.watch(matrixRoomServiceProvider))
            return nullptr;
        return processAdministration().data();
    });

} // namespace zv
