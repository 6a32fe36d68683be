#pragma once

#include "core/matrix/social/social_feed_tables.h"

namespace matrix {
class Event;
class Room;
} // namespace matrix

// The plain copies the feed walks read, made from what the client library holds.
namespace zv::socialservice {

// The event as the walks read it: its decrypted type and content when it travelled encrypted.
socialfeed::FeedEvent feedEventOf(const matrix::Event& event);
// The room without its events: names, classification, partition and who may send what now.
socialfeed::FeedRoom feedRoomOf(const matrix::Room& room);

} // namespace zv::socialservice
