#pragma once

#include "shared/widgets/scaffold/web_nav_section.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zv {

class WebWorkspaceController;

// The tabs of the workspace's right detail pane.
enum class RightPanelTab { threads, roomInfo, pinned, search };

// One room of the account's room list, as the workspace orders and filters it.
struct WorkspaceRoom
{
    QString id;
    bool isDirect = false;

    bool operator==(const WorkspaceRoom&) const = default;
};

// What the workspace reads from the room and session services and tells the notification and call services.
// The application connects it to those services; without it the workspace has no rooms and no account.
class WorkspaceServices : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The account's rooms in room-list order; empty while the list is not known yet.
    virtual QList<WorkspaceRoom> rooms() const = 0;
    // One room of rooms(), found without putting the list in order (ordering can mean reading each room's newest
    // event); none when the list does not hold it. By default it is looked up in rooms().
    virtual std::optional<WorkspaceRoom> room(const QString& roomId) const
    {
        for (const WorkspaceRoom& candidate : rooms()) {
            if (candidate.id == roomId)
                return candidate;
        }
        return std::nullopt;
    }
    // The signed-in user id, none while nobody is signed in.
    virtual std::optional<QString> currentUserId() const = 0;

    // The room the workspace last opened for its conversation pane (selected, restored, or opened from a
    // notification). Banners and desktop notifications are held back only for the room a conversation view
    // reports on screen, not for this one: the pane may be hidden behind another page or the window inactive.
    virtual std::optional<QString> notificationActiveRoom() const = 0;
    virtual void setNotificationActiveRoom(const std::optional<QString>& roomId) = 0;

    // Shows the incoming call over `context`'s window.
    virtual void presentIncomingCall(QWidget* context) = 0;

signals:
    void roomsChanged();
    void currentUserIdChanged(const std::optional<QString>& previous, const std::optional<QString>& current);
    // The call state became incoming.
    void incomingCallStarted();
};

// What the navigation rail is built with.
struct RailInputs
{
    WebNavSection activeSection = WebNavSection::allChats;
    std::optional<QString> activeSpaceId;
    // Whether the rail offers spaces (the shell's rail does; the rail beside a pushed screen does not).
    bool spacesEnabled = true;
    std::function<void(WebNavSection)> onSectionChanged;
    std::function<void(const std::optional<QString>&)> onSpaceSelected;
};

// What the conversation pane is built with. The pane is built afresh for each room.
struct ConversationInputs
{
    QString roomId;
    std::function<void()> onToggleThreads;
    std::function<void(const QString& threadRootId)> onOpenThread;
    std::function<void()> onToggleRoomInfo;
    std::function<void()> onTogglePinned;
    std::function<void()> onToggleSearch;
    std::function<void()> onCloseRoom;
};

// What the right detail pane is built with. The pane is built afresh for each room; it follows the
// controller's tab and thread fields for the room it was built for.
struct RightPaneInputs
{
    QString roomId;
    std::function<void(RightPanelTab)> onTabChanged;
    std::function<void()> onClose;
    std::function<void()> onRoomGone;
};

// The panes and section screens of other features that the workspace shows. A missing slot leaves its place
// empty. The room list pane and the right pane read the selection from the controller and follow its signals.
struct WorkspacePaneSlots
{
    std::function<QWidget*(const RailInputs&)> rail;
    std::function<QWidget*(WebWorkspaceController&)> roomListPane;
    std::function<QWidget*(const ConversationInputs&)> conversation;
    std::function<QWidget*(const RightPaneInputs&, WebWorkspaceController&)> rightPane;
    // The content of a section other than the chat sections (the settings dashboard among them).
    std::function<QWidget*(WebNavSection, WebWorkspaceController&)> sectionScreen;
    // Pushes a location on the router ("/contacts").
    std::function<void(const QString& location)> push;
    // Shows the keyboard shortcuts help over `context`.
    std::function<void(QWidget* context)> showShortcutsHelp;
};

} // namespace zv
