#pragma once

#include "core/services/face/face_directory_backend.h"
#include "core/services/face/face_directory_rooms.h"

#include <QPointer>

#include <functional>

namespace matrix {
class Client;
class Event;
class Room;
namespace e2ee {
class CryptoMachine;
}
} // namespace matrix

namespace zv {

// The face directory room on the signed-in user's Matrix client. It keeps nothing between calls but the client:
// the room is looked up again by id on every call.
//
// The room counts as the directory only when it is of the directory's type, not federated and carries exactly
// the own server's alias: any other room (another server's, or one that only looks the part) is never joined,
// read or written. It is used only while it is Megolm-encrypted, shows history to joined members only and
// forbids guests; a room that fails that is left and nothing is sent into it. Main thread only.
class MatrixFaceDirectoryBackend final : public FaceDirectoryBackend
{
public:
    struct Hooks
    {
        // Sets the room's notifications to don't-notify (the room service's level, so the room list agrees).
        // None: the backend leaves the level alone.
        std::function<QCoro::Task<void>(QString roomId)> silence;
        // Whether a decrypted event was encrypted by one of its sender's own devices. None: every decrypted
        // event passes; an event that was never encrypted never does.
        std::function<bool(const matrix::Event&)> fromSendersDevice;
    };

    // The sender-device check over the record of what the session's encryption engine decrypted (the engine is
    // asked for at each check; none fails every event).
    static std::function<bool(const matrix::Event&)> senderDeviceCheck(
        std::function<const matrix::e2ee::CryptoMachine*()> machine);

    explicit MatrixFaceDirectoryBackend(matrix::Client& client, Hooks hooks = {});

    QString alias() const override;
    QCoro::Task<QString> joinOrCreate() override;
    std::optional<QString> joinedRoomId() const override;
    QCoro::Task<std::vector<FaceDirectoryEvent>> loadEvents(QString roomId) override;
    QCoro::Task<std::set<QString>> joinedMembers(QString roomId) override;
    QCoro::Task<std::optional<QString>> send(QString roomId, QString type, nlohmann::ordered_json content) override;
    QCoro::Task<void> redact(QString roomId, QString eventId) override;
    QCoro::Task<void> leave(QString roomId) override;
    std::optional<nlohmann::json> getAccountConsentMeta() const override;
    QCoro::Task<void> setAccountConsentMeta(nlohmann::ordered_json meta) override;

    // The room id the alias names; none when the server does not know it. Other failures are thrown.
    QCoro::Task<std::optional<QString>> resolveAlias();
    // Creates the directory room; on M_ROOM_IN_USE the room another device made first.
    QCoro::Task<QString> create();

    // The loose test the room list hides rooms by: the directory's creation type, or a canonical alias that,
    // lower-cased, contains the directory's localpart. False on any error.
    static bool isFaceDirectoryRoom(const matrix::Room& room);
    // The strict test: the directory's type, not federated, exactly `alias`.
    static bool isOwnDirectoryRoom(const matrix::Room& room, const QString& alias);
    // Encrypted with Megolm, history for joined members only, guests forbidden.
    static bool isSecureDirectoryRoom(const matrix::Room& room);

private:
    std::shared_ptr<matrix::Room> heldRoom(const QString& roomId) const;
    // Joins, asking again for a moment while the server still refuses (a room whose creation is not through).
    QCoro::Task<QString> joinSoon(QString roomId);

    QPointer<matrix::Client> client_;
    Hooks hooks_;
};

// What the room service asks to keep the directory room out of the room list and notifications.
class FaceDirectoryRoomRecognizer final : public FaceDirectoryRooms
{
public:
    bool isFaceDirectoryRoom(const matrix::Room& room) const override
    {
        return MatrixFaceDirectoryBackend::isFaceDirectoryRoom(room);
    }
};

} // namespace zv
