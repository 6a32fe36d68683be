#pragma once

#include "core/matrix/rooms/room_info.h"
#include "platform/async/shared_task.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Room;
}

namespace zv {

class MatrixRoomServiceImpl;

// What a new chat room looks like. The factories give the shapes the client makes.
struct CreateRoomOptions
{
    enum class Visibility { Private, Public };
    enum class Preset { PrivateChat, TrustedPrivateChat, PublicChat };

    std::optional<QString> name;   // trimmed; sent only when not empty
    std::optional<QString> topic;  // likewise
    bool isDirect = false;
    bool enableEncryption = false;
    QStringList invites;
    Visibility visibility = Visibility::Private;
    Preset preset = Preset::PrivateChat;
    std::optional<QByteArray> avatarBytes;
    std::optional<QString> avatarFileName;  // "group_avatar.jpg" when absent

    // An encrypted one-to-one room with the user.
    static CreateRoomOptions dm(const QString& userId);
    static CreateRoomOptions privateGroup(std::optional<QByteArray> avatarBytes,
        std::optional<QString> avatarFileName, bool enableEncryption, QStringList invites,
        std::optional<QString> name, std::optional<QString> topic);
    static CreateRoomOptions publicRoom(std::optional<QByteArray> avatarBytes,
        std::optional<QString> avatarFileName, bool enableEncryption, QStringList invites,
        std::optional<QString> name, std::optional<QString> topic);

    // The state the room is created with, in this order: encryption and history visibility "shared" when
    // encrypted; the group marker (and history visibility "shared" when not encrypted) for a group.
    std::vector<nlohmann::json> initialState() const;
    // The invitees trimmed, without empty ones, the own id, ids that are no user ids and repeats.
    static QStringList normalisedInvitees(const QStringList& invites, const QString& ownUserId);
};

// Creating rooms: chat rooms and groups (one request, a retry without the batch invitation when it is refused,
// a short wait for the room to arrive through sync, invitations one by one, the avatar), direct rooms that
// reuse the user's existing conversation with a person, spaces, and the user's personal saved-messages room
// ("Cloud của tôi"). Main thread only.
class RoomCreation
{
public:
    explicit RoomCreation(MatrixRoomServiceImpl& service);
    ~RoomCreation();

    QCoro::Task<QString> createRoom(CreateRoomOptions options);
    // The user's existing direct room (joined before invited before left, then the newest), else a new one.
    // Refuses (std::invalid_argument) an empty or malformed user id and the own one. Overlapping calls for one
    // user share one outcome, and a room made here is reused until the account's m.direct lists it.
    QCoro::Task<QString> createDM(QString userId);
    QCoro::Task<QString> createGroup(std::optional<QByteArray> avatarBytes, std::optional<QString> avatarFileName,
        bool enableEncryption, QStringList invites, bool isPublic, std::optional<QString> name,
        std::optional<QString> topic);
    // The best direct room with the user among the rooms the client holds; none for an empty or the own id.
    std::shared_ptr<matrix::Room> findExistingDM(const QString& userId) const;

    std::vector<RoomInfo> getSpaces() const;
    // The joined rooms among the space's children; throws "Room is not a space!" for another room.
    std::vector<RoomInfo> getRoomsInSpace(const QString& spaceId) const;
    QCoro::Task<QString> createSpace(bool isPublic, QString name, std::optional<QString> topic);

    // The personal room: a joined room whose only participant is the user (a matching name ranks it first),
    // else a new encrypted one, awaited like any created room and remembered for the account. Overlapping calls
    // share one outcome.
    QCoro::Task<QString> getOrCreateSelfChatRoom();
    // Whether the room's only participant is the user.
    static bool isPersonalRoomCandidate(const matrix::Room& room);
    // Whether the room's name is one the personal room goes by.
    static bool hasPersonalRoomName(const matrix::Room& room);

private:
    QCoro::Task<QString> createDMNow(QString userId);
    QCoro::Task<QString> findOrCreateSelfChatRoom(quint64 generation);
    // Waits until the client holds the room joined, at most 4 s (a sync pass of its own after 350 ms).
    QCoro::Task<void> awaitRoomArrival(QString roomId);
    void reset();
    // The direct room made here for the user (under that key) while the account's m.direct does not list it
    // yet: held (reused like a found room) or, before it arrived, its id alone. Forgets a room that m.direct
    // now lists, one that arrived and went again (left and forgotten) and one with more than two people.
    struct RememberedDM
    {
        QString roomId;
        std::shared_ptr<matrix::Room> room;
    };
    std::optional<RememberedDM> rememberedDM(const QString& key);

    MatrixRoomServiceImpl& service_;
    // The createDM calls in flight, one per user id.
    QHash<QString, platform::async::SharedTask<QString>> dmCreations_;
    // The direct rooms made here, by the same keys; whether the client held the room yet.
    struct CreatedDM
    {
        QString roomId;
        bool arrived = false;
    };
    QHash<QString, CreatedDM> createdDMs_;
    // The personal room lookup in flight, and the room this account created or found.
    std::optional<platform::async::SharedTask<QString>> selfRoomLookup_;
    QString selfRoomId_;
};

} // namespace zv
