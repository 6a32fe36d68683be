#pragma once

namespace zv {

// The steps of opening a room's timeline.
enum class RoomOpenStage { getTimeline, loadKeys, requestHistory, buildMessages };

// A call point along the opening of one room's timeline: the room service creates one per timeline it opens
// and marks each step as it finishes. Nothing is measured or reported.
class RoomOpenTracer
{
public:
    void end(RoomOpenStage stage);
};

} // namespace zv
