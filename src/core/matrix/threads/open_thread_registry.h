#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace zv {

// The threads open on a thread screen, counted per account, room and thread, and the thread the desktop right pane
// shows per room, so that the chat room screen does not announce replies the user is reading. Every call works
// under activeAccount as it stands at that moment. Process-wide, main thread only.
class OpenThreadRegistry
{
public:
    // The account every call records and answers under; the chat room screen keeps it at the signed-in user id.
    static QString activeAccount;

    static void open(const QString& roomId, const QString& threadRootId);
    static void close(const QString& roomId, const QString& threadRootId);
    // Open on a thread screen, or shown in the room's pane.
    static bool isOpen(const QString& roomId, const QString& threadRootId);
    // None clears the room's pane thread.
    static void setPaneThread(const QString& roomId, const std::optional<QString>& threadRootId);
    // Forgets everything of the account; the active account becomes "" when it was this one.
    static void resetAccount(const QString& accountId);

private:
    static QHash<QString, QHash<QString, QHash<QString, int>>> screens_;
    static QHash<QString, QHash<QString, QString>> panes_;
};

} // namespace zv
