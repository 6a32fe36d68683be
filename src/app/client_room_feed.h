#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace zv {

class MatrixRoomService;
class MatrixRoomServiceImpl;
class MatrixService;
class RoomInfoList;
struct RoomInfo;

// One room of the signed-in account as the shell counts and orders it.
struct ShellRoom
{
    QString id;
    QString membership; // "join", "invite", "knock", "leave", "ban"
    bool isDirect = false;
    bool isSpace = false;
    int unreadCount = 0;
    qint64 lastActivityMs = 0; // 0 when the room has no activity time

    bool operator==(const ShellRoom&) const = default;
};

// The rooms and the signed-in user of the session, for the shell's panes and badges: the room service's list
// (joined and invited rooms, no spaces and no social rooms, one row per direct peer) and the Matrix service's
// user. It follows the account across sign-in, restore, account switches and sign-out; the room service already
// coalesces a burst of syncs into one list.
class ClientRoomFeed : public QObject
{
    Q_OBJECT

public:

    ClientRoomFeed(MatrixService& matrix, MatrixRoomService& roomService, QObject* parent = nullptr);
    ~ClientRoomFeed() override;

    // The signed-in account's rooms in the room list's order; none while nobody is signed in.
    std::optional<QList<ShellRoom>> rooms() const;
    // The same rooms, most recent activity first.
    std::optional<QList<ShellRoom>> roomsByActivity() const;
    // The signed-in user id; none while nobody is signed in.
    std::optional<QString> userId() const { return userId_; }
    QString homeserverUrl() const;
    MatrixService& matrix() const { return matrix_; }
    MatrixRoomService& roomService() const { return roomService_; }
    // The room service as the Matrix implementation; null where another stands in for it.
    MatrixRoomServiceImpl* roomServiceImpl() const;

signals:
    void roomsChanged();
    void userChanged(const std::optional<QString>& previous, const std::optional<QString>& current);
    // Every state change of the Matrix service.
    void sessionStateChanged();

private:
    void followSession();
    void takeRooms(const RoomInfoList& rooms);
    static ShellRoom shellRoom(const RoomInfo& room);

    MatrixService& matrix_;
    MatrixRoomService& roomService_;
    std::optional<QString> userId_;
    std::optional<QList<ShellRoom>> rooms_;
};

} // namespace zv
