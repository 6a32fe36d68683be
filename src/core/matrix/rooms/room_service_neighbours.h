#pragma once

#include <memory>

namespace zv {

class CallHistoryProjection;
class FaceDirectoryRooms;
class InAppNotificationSink;
class MessageReadEvidence;
class MediaUploadJournal;
class NotificationContextWriter;
class NotificationDelivery;
class SessionRepair;
class SocialRoomDirectory;

// The services of other subsystems the room service calls. Each is optional: a null one behaves as "none"
// (no call entries, no social rooms, no face directory, no repair, no OS notification),
// so the room service runs before those subsystems exist; tests install fakes.
struct RoomServiceNeighbours
{
    // Call signalling events reduced to one entry per call.
    std::shared_ptr<CallHistoryProjection> calls;
    // The social network's rooms and its locked and banned users.
    std::shared_ptr<SocialRoomDirectory> social;
    // The face-recognition directory room.
    std::shared_ptr<FaceDirectoryRooms> faceDirectory;
    // Encryption-session repair: whether a verification is running.
    std::shared_ptr<SessionRepair> repair;
    // Banners of incoming messages.
    std::shared_ptr<InAppNotificationSink> banners;
    // OS notifications, their claims and the notification settings.
    std::shared_ptr<NotificationDelivery> delivery;
    // The room names and avatars notifications show, written from every emitted room list.
    std::shared_ptr<NotificationContextWriter> notificationContext;
    // Who read which message (receipts seen and sent).
    std::shared_ptr<MessageReadEvidence> readEvidence;
    // The journal of the upload queues; null: the process-wide one.
    MediaUploadJournal* uploadJournal = nullptr;
};

} // namespace zv
