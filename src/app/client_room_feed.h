#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

namespace matrix {
class Client;
}

namespace zv {

class MatrixService;

// One room of the signed-in account as the shell counts and orders it.
struct ShellRoom
{
    QString id;
    QString membership; // "join", "invite", "knock", "leave", "ban"
    bool isDirect = false;
    bool isSpace = false;
    int unreadCount = 0;
    qint64 lastActivityMs = 0; // only in ClientRoomFeed::roomsByActivity

    bool operator==(const ShellRoom&) const = default;
};

// The rooms and the signed-in user of the Matrix service's current client, for the shell's panes and badges
// while no room service runs in the process. It follows the client across sign-in, restore, account switches
// and sign-out, and reports room changes after each sync, coalesced so a burst of syncs is one change.
class ClientRoomFeed : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCoalesceMs = 150;

    explicit ClientRoomFeed(MatrixService& matrix, QObject* parent = nullptr);
    ~ClientRoomFeed() override;

    // The signed-in account's rooms in the client's order; none while nobody is signed in. No room's events are
    // read, so counting stays cheap with thousands of rooms. Built once per change, however many views ask.
    std::optional<QList<ShellRoom>> rooms() const;
    // The same rooms, most recent activity first. The first call after a change reads the newest event of each
    // room not read before (one store read per room at start-up): ask only when the order is wanted.
    std::optional<QList<ShellRoom>> roomsByActivity() const;
    // The signed-in user id; none while nobody is signed in.
    std::optional<QString> userId() const { return userId_; }
    QString homeserverUrl() const;
    MatrixService& matrix() const { return matrix_; }

signals:
    void roomsChanged();
    void userChanged(const std::optional<QString>& previous, const std::optional<QString>& current);
    // Every state change of the Matrix service.
    void sessionStateChanged();

private:
    void followClient();
    void scheduleRoomsChanged();
    void publishRoomsChanged();
    std::optional<QList<ShellRoom>> buildRooms() const;
    std::optional<QList<ShellRoom>> orderByActivity() const;

    MatrixService& matrix_;
    QPointer<matrix::Client> client_;
    QList<QMetaObject::Connection> clientConnections_;
    std::optional<QString> userId_;
    QTimer coalesce_;
    mutable std::optional<std::optional<QList<ShellRoom>>> rooms_;
    mutable std::optional<std::optional<QList<ShellRoom>>> roomsByActivity_;
};

} // namespace zv
