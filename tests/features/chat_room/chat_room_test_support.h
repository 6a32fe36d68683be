#pragma once

// A recording stand-in of the conversation screen's access to the room service, and the widget environment
// (real preferences store, theme controller) the screen's tests run in.

#include "features/chat_room/chat_room_access.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <stdexcept>

namespace zv::test {

class FakeChatRoomAccess final : public ChatRoomAccess
{
public:
    struct MarkCall
    {
        QString roomId;
        MarkAsReadOptions options;
    };

    bool roomServiceExists() const override { return serviceExists; }
    QString signedInUserId() const override { return userId; }
    quint64 sessionGeneration() const override { return generation; }

    void recordActiveRoom(const QString& roomId) override
    {
        activeRoom = roomId;
        records.append(QStringLiteral("record ") + roomId);
    }
    void clearActiveRoom(const QString& roomId) override
    {
        records.append(QStringLiteral("clear ") + roomId);
        if (activeRoom == roomId)
            activeRoom.reset();
    }
    void showRoomOnScreen(const void* view, const QString& roomId) override
    {
        onScreenView = view;
        roomOnScreen = roomId;
    }
    void leaveScreen(const void* view) override
    {
        if (view == onScreenView) {
            onScreenView = nullptr;
            roomOnScreen.reset();
        }
    }
    void trimTimelines() override { ++trims; }
    void markAsRead(const QString& roomId, const MarkAsReadOptions& options) override
    {
        marks.append({roomId, options});
    }
    void cancelSystemNotifications(const QString& roomId) override { cancelled.append(roomId); }
    bool isPersonalRoom(const QString& roomId) const override { return personalRooms.contains(roomId); }
    bool isInvite(const QString& roomId) const override { return invites.contains(roomId); }
    bool holdsRoom(const QString& roomId) const override { return !missingRooms.contains(roomId); }
    QString calleeUserId(const QString& roomId) const override { return callees.value(roomId, roomId); }
    void refreshPresence(const QString& userId) override { presenceRefreshed.append(userId); }
    QCoro::Task<void> joinRoom(QString roomId) override
    {
        joined.append(roomId);
        if (joinFailure)
            throw std::runtime_error(joinFailure->toStdString());
        invites.remove(roomId);
        co_return;
    }
    QCoro::Task<bool> leaveRoom(QString roomId) override
    {
        left.append(roomId);
        co_return leaveSucceeds;
    }

    bool serviceExists = true;
    QString userId = QStringLiteral("@me:example.org");
    quint64 generation = 1;
    std::optional<QString> activeRoom;
    // The room the screen reports on screen in the active window, and by which view.
    std::optional<QString> roomOnScreen;
    const void* onScreenView = nullptr;
    QStringList records;
    int trims = 0;
    QList<MarkCall> marks;
    QStringList cancelled;
    QSet<QString> personalRooms;
    QSet<QString> invites;
    QSet<QString> missingRooms;
    QHash<QString, QString> callees;
    QStringList presenceRefreshed;
    QStringList joined;
    std::optional<QString> joinFailure;
    QStringList left;
    bool leaveSucceeds = true;
};

} // namespace zv::test
