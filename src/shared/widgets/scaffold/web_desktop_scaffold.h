#pragma once

#include "platform/prefs/preferences.h"
#include "shared/widgets/scaffold/workspace_services.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QStackedWidget;

namespace zv {

namespace platform::state {
class ProviderContainer;
}

class WebWorkspaceController;
class WorkspaceDivider;

// The dynamic property that marks a widget showing the navigation rail; a rail wrapper below it adds no rail.
inline constexpr char kWebRailPresentProperty[] = "zvWebRailPresent";
// Whether a widget above `widget` already shows the navigation rail.
bool webRailPresentAbove(const QWidget* widget);

// The wide-window shell: the navigation rail and the content of the active section beside it. The chat
// sections show the workspace of three panes (room list, conversation, optional right detail pane) with
// draggable dividers; the other sections show their screen. Binds the desktop shortcuts while the focus is
// inside it.
class WebDesktopScaffold : public QWidget
{
    Q_OBJECT

public:
    WebDesktopScaffold(platform::state::ProviderContainer& providers, WorkspaceServices* services,
                       WorkspacePaneSlots panes, std::optional<QString> initialRoomId, QWidget* parent = nullptr);
    // Over an explicit preferences store (tests).
    WebDesktopScaffold(platform::state::ProviderContainer& providers, WorkspaceServices* services,
                       WorkspacePaneSlots panes, std::optional<QString> initialRoomId,
                       platform::prefs::Preferences preferences, QWidget* parent = nullptr);
    ~WebDesktopScaffold() override;

    // The router shows another room.
    void setInitialRoomId(const std::optional<QString>& roomId);

    WebWorkspaceController& controller() const { return *controller_; }

    // The parts on screen, for the views that host it and for tests.
    QWidget* rail() const { return rail_; }
    QWidget* roomListHost() const { return roomListHost_; }
    QWidget* conversationHost() const { return conversationHost_; }
    QWidget* conversation() const { return conversation_; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* rightPaneHost() const { return rightPaneHost_; }
    QWidget* rightPane() const { return rightPane_; }
    QWidget* sectionScreen() const { return sectionScreen_; }
    WorkspaceDivider* listDivider() const { return listDivider_; }
    WorkspaceDivider* rightDivider() const { return rightDivider_; }
    bool showsChatWorkspace() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildChatWorkspace();
    QWidget* buildPlaceholder();
    void bindShortcuts();
    void rebuildRail();
    void showSectionContent();
    void showConversation();
    void showRightPane();
    // The panes at the widths the user chose, narrowed (down to their smallest) while the window leaves the
    // conversation less than kConversationRoom: first the room list, then the right pane.
    void applyWidths();
    void applyTheme();
    void dispatchChatShortcut(int action);

    platform::state::ProviderContainer& providers_;
    QPointer<WorkspaceServices> services_;
    WorkspacePaneSlots slots_;
    WebWorkspaceController* controller_ = nullptr;

    QHBoxLayout* railLayout_ = nullptr;
    QWidget* rail_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* chatWorkspace_ = nullptr;
    QWidget* roomListHost_ = nullptr;
    QWidget* roomList_ = nullptr;
    WorkspaceDivider* listDivider_ = nullptr;
    QWidget* conversationHost_ = nullptr;
    QWidget* conversation_ = nullptr;
    QString conversationRoomId_;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderTitle_ = nullptr;
    QLabel* placeholderSubtitle_ = nullptr;
    WorkspaceDivider* rightDivider_ = nullptr;
    QWidget* rightPaneHost_ = nullptr;
    QWidget* rightPane_ = nullptr;
    QString rightPaneRoomId_;
    QWidget* sectionHost_ = nullptr;
    QWidget* sectionScreen_ = nullptr;
    bool focusedOnce_ = false;
};

// The shell as the route registry mounts it for the room list and room locations of a wide window.
QWidget* createWebDesktopScaffold(platform::state::ProviderContainer& providers, WorkspaceServices* services,
                                  WorkspacePaneSlots panes, std::optional<QString> initialRoomId);

} // namespace zv
