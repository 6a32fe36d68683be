#pragma once

#include "platform/prefs/preferences.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "shared/widgets/scaffold/web_settings_tab.h"
#include "shared/widgets/scaffold/workspace_services.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// The selection of the wide-window workspace: the section shown, the room, the space, the right pane's tab and
// thread, the pane widths and the settings dashboard's page and search. Every change of the selection goes
// through here, together with its side effects (the stored last room, the mirrored providers, the in-app
// notifications' active room). Only the last selected room outlives the controller, under
// "web_last_active_room_id".
class WebWorkspaceController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kLastActiveRoomKey = QStringLiteral("web_last_active_room_id");
    static constexpr double kRoomListWidth = 360;
    static constexpr double kRoomListMinWidth = 260;
    static constexpr double kRoomListMaxWidth = 600;
    static constexpr double kRightPaneWidth = 380;
    static constexpr double kRightPaneMinWidth = 280;
    static constexpr double kRightPaneMaxWidth = 650;

    // `services` may be null (no rooms, no account). With an initial room the workspace opens on it in the
    // chat sections; otherwise it opens the section of webActiveSectionProvider and, in a chat section, restores
    // the last room once the event loop runs.
    WebWorkspaceController(platform::state::ProviderContainer& providers, WorkspaceServices* services,
                           platform::prefs::Preferences preferences, std::optional<QString> initialRoomId,
                           QObject* parent = nullptr);
    ~WebWorkspaceController() override;

    WebNavSection activeSection() const { return activeSection_; }
    std::optional<QString> selectedRoomId() const { return selectedRoomId_; }
    std::optional<QString> activeSpaceId() const { return activeSpaceId_; }
    std::optional<RightPanelTab> rightTab() const { return rightTab_; }
    std::optional<QString> threadRootId() const { return threadRootId_; }
    std::optional<QString> threadFocusEventId() const { return threadFocusEventId_; }
    std::optional<QString> threadHighlightQuery() const { return threadHighlightQuery_; }
    double roomListWidth() const { return roomListWidth_; }
    double rightPaneWidth() const { return rightPaneWidth_; }
    WebSettingsTab selectedSettingsTab() const { return selectedSettingsTab_; }
    QString settingsQuery() const { return settingsQuery_; }
    WorkspaceServices* services() const { return services_; }
    std::optional<QString> signedInUserId() const;

    // The rail chose a section: the shared active section follows.
    void onSectionChanged(WebNavSection section);
    // Shows a section without touching the shared active section (shortcuts).
    void showSection(WebNavSection section);
    void setActiveSpace(const std::optional<QString>& spaceId);

    void onRoomSelected(const QString& roomId);
    void closeRoom();
    // The room list asked for a thread of a room.
    void openRoomThread(const QString& roomId, const QString& threadRootId,
                        const std::optional<QString>& focusEventId, const std::optional<QString>& highlightQuery);
    // A conversation pane built for `builtForRoomId` asked for a thread; ignored once another room is selected.
    void openThreadFromConversation(const QString& builtForRoomId, const QString& threadRootId);
    void openThread(const QString& threadRootId, const std::optional<QString>& focusEventId = std::nullopt,
                    const std::optional<QString>& highlightQuery = std::nullopt);
    void toggleRightTab(RightPanelTab tab);
    // The conversation's threads button: the thread list, not the last thread.
    void toggleThreads();
    void setRightTab(RightPanelTab tab);
    void closeRightPane();

    // Next or previous room of the active section's list, wrapping at both ends.
    void cycleRoom(bool forward);
    // The room list of the active section: direct rooms in directMessages, the others in groups, all elsewhere.
    QList<WorkspaceRoom> orderedRoomsForActiveSection() const;
    bool activeSectionShows(const WorkspaceRoom& room) const;
    // Opens the stored last room when the active section lists it, else the section's first room. Does nothing
    // while a room is selected.
    void restoreLastActiveRoomOrFirst();

    // A new initial room from the router.
    void setInitialRoomId(const std::optional<QString>& roomId);

    void dragRoomListDivider(double dx);
    void resetRoomListWidth();
    void dragRightDivider(double dx);
    void resetRightPaneWidth();

    void setSelectedSettingsTab(WebSettingsTab tab);
    // Keeps the search text lower-cased and trimmed.
    void setSettingsQuery(const QString& text);

signals:
    void sectionChanged();
    void spaceChanged();
    void roomChanged();
    void rightPaneChanged();
    void widthsChanged();
    void settingsChanged();

private:
    void select(const QString& roomId);
    void persistRoom(const QString& roomId);
    void clearPersistedRoom();
    void setSelectedRoomProvider(const std::optional<QString>& roomId);
    void clearThread();
    void onRoomsChanged();
    void onCurrentUserChanged(const std::optional<QString>& previous, const std::optional<QString>& current);
    void resetForAccountSwitch();

    platform::state::ProviderContainer& providers_;
    QPointer<WorkspaceServices> services_;
    platform::prefs::Preferences preferences_;
    std::optional<QString> initialRoomId_;

    WebNavSection activeSection_ = WebNavSection::allChats;
    WebSettingsTab selectedSettingsTab_ = WebSettingsTab::profile;
    std::optional<QString> selectedRoomId_;
    std::optional<QString> activeSpaceId_;
    std::optional<RightPanelTab> rightTab_;
    std::optional<QString> threadRootId_;
    std::optional<QString> threadFocusEventId_;
    std::optional<QString> threadHighlightQuery_;
    double roomListWidth_ = kRoomListWidth;
    double rightPaneWidth_ = kRightPaneWidth;
    QString settingsQuery_;
};

} // namespace zv
