#include "core/services/room_open_tracer.h"

namespace zv {

void RoomOpenTracer::end(RoomOpenStage)
{
}

} // namespace zv
