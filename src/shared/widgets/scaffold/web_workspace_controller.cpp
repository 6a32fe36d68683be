#include "shared/widgets/scaffold/web_workspace_controller.h"

#include "platform/state/provider_container.h"

#include <QTimer>

#include <algorithm>

namespace zv {

WebWorkspaceController::WebWorkspaceController(platform::state::ProviderContainer& providers,
                                               WorkspaceServices* services, platform::prefs::Preferences preferences,
                                               std::optional<QString> initialRoomId, QObject* parent)
    : QObject(parent)
    , providers_(providers)
    , services_(services)
    , preferences_(std::move(preferences))
    , initialRoomId_(std::move(initialRoomId))
{
    activeSection_ = initialRoomId_ ? WebNavSection::allChats : providers_.read(webActiveSectionProvider).value();
    selectedRoomId_ = initialRoomId_;
    if (initialRoomId_) {
        if (services_)
            services_->setNotificationActiveRoom(initialRoomId_);
        persistRoom(*initialRoomId_);
    }

    providers_.listen(webActiveSectionProvider, this, [this] {
        const WebNavSection section = providers_.read(webActiveSectionProvider).value();
        if (section != activeSection_) {
            activeSection_ = section;
            emit sectionChanged();
        }
    });
    if (services_) {
        connect(services_, &WorkspaceServices::roomsChanged, this, &WebWorkspaceController::onRoomsChanged);
        connect(services_, &WorkspaceServices::currentUserIdChanged, this,
                &WebWorkspaceController::onCurrentUserChanged);
    }

    // What the shell does once it is on screen.
    QTimer::singleShot(0, this, [this] {
        if (initialRoomId_) {
            providers_.read(webActiveSectionProvider).set(activeSection_);
            setSelectedRoomProvider(selectedRoomId_);
        }
        // The top room opens with the shell, not after its first frame: opened later, it replaced a room screen
        // the compact form had opened meanwhile, and the draft typed into it.
        if (isChatSection(activeSection_) && !selectedRoomId_)
            restoreLastActiveRoomOrFirst();
    });
}

WebWorkspaceController::~WebWorkspaceController()
{
    if (services_ && selectedRoomId_ && services_->notificationActiveRoom() == selectedRoomId_)
        services_->setNotificationActiveRoom(std::nullopt);
}

std::optional<QString> WebWorkspaceController::signedInUserId() const
{
    return services_ ? services_->currentUserId() : std::nullopt;
}

void WebWorkspaceController::onSectionChanged(WebNavSection section)
{
    providers_.read(webActiveSectionProvider).set(section);
    showSection(section);
}

void WebWorkspaceController::showSection(WebNavSection section)
{
    if (section == activeSection_)
        return;
    activeSection_ = section;
    emit sectionChanged();
}

void WebWorkspaceController::setActiveSpace(const std::optional<QString>& spaceId)
{
    if (spaceId == activeSpaceId_)
        return;
    activeSpaceId_ = spaceId;
    emit spaceChanged();
}

void WebWorkspaceController::onRoomSelected(const QString& roomId)
{
    setSelectedRoomProvider(roomId);
    if (services_)
        services_->setNotificationActiveRoom(roomId);
    persistRoom(roomId);
    if (selectedRoomId_ == roomId)
        return;
    // The right pane keeps its tab for the new room, but a thread of the old room means nothing there.
    const bool hadThread = threadRootId_ || threadFocusEventId_ || threadHighlightQuery_;
    clearThread();
    selectedRoomId_ = roomId;
    emit roomChanged();
    if (hadThread)
        emit rightPaneChanged();
}

void WebWorkspaceController::closeRoom()
{
    clearPersistedRoom();
    selectedRoomId_.reset();
    rightTab_.reset();
    threadRootId_.reset();
    if (services_)
        services_->setNotificationActiveRoom(std::nullopt);
    setSelectedRoomProvider(std::nullopt);
    emit roomChanged();
    emit rightPaneChanged();
}

void WebWorkspaceController::openRoomThread(const QString& roomId, const QString& threadRootId,
                                            const std::optional<QString>& focusEventId,
                                            const std::optional<QString>& highlightQuery)
{
    onRoomSelected(roomId);
    openThread(threadRootId, focusEventId, highlightQuery);
}

void WebWorkspaceController::openThreadFromConversation(const QString& builtForRoomId, const QString& threadRootId)
{
    if (selectedRoomId_ != builtForRoomId)
        return;
    openThread(threadRootId);
}

void WebWorkspaceController::openThread(const QString& threadRootId, const std::optional<QString>& focusEventId,
                                        const std::optional<QString>& highlightQuery)
{
    rightTab_ = RightPanelTab::threads;
    threadRootId_ = threadRootId;
    threadFocusEventId_ = focusEventId;
    threadHighlightQuery_ = highlightQuery;
    emit rightPaneChanged();
}

void WebWorkspaceController::toggleRightTab(RightPanelTab tab)
{
    if (rightTab_ == tab) {
        rightTab_.reset();
        threadRootId_.reset();
    } else {
        rightTab_ = tab;
        if (tab != RightPanelTab::threads)
            threadRootId_.reset();
    }
    emit rightPaneChanged();
}

void WebWorkspaceController::toggleThreads()
{
    threadRootId_.reset();
    toggleRightTab(RightPanelTab::threads);
}

void WebWorkspaceController::setRightTab(RightPanelTab tab)
{
    if (rightTab_ == tab)
        return;
    rightTab_ = tab;
    emit rightPaneChanged();
}

void WebWorkspaceController::closeRightPane()
{
    rightTab_.reset();
    threadRootId_.reset();
    emit rightPaneChanged();
}

void WebWorkspaceController::cycleRoom(bool forward)
{
    const QList<WorkspaceRoom> rooms = orderedRoomsForActiveSection();
    if (rooms.isEmpty())
        return;
    qsizetype index = -1;
    if (selectedRoomId_) {
        const auto found = std::find_if(rooms.begin(), rooms.end(),
                                        [&](const WorkspaceRoom& room) { return room.id == *selectedRoomId_; });
        if (found != rooms.end())
            index = found - rooms.begin();
    }
    qsizetype target = 0;
    if (index < 0)
        target = forward ? 0 : rooms.size() - 1;
    else
        target = (index + (forward ? 1 : -1) + rooms.size()) % rooms.size();
    // Cycling from a section that shows no rooms brings the chats back; the shared section keeps its value.
    if (!isChatSection(activeSection_))
        showSection(WebNavSection::allChats);
    onRoomSelected(rooms.at(target).id);
}

bool WebWorkspaceController::activeSectionShows(const WorkspaceRoom& room) const
{
    if (activeSection_ == WebNavSection::directMessages)
        return room.isDirect;
    if (activeSection_ == WebNavSection::groups)
        return !room.isDirect;
    return true;
}

QList<WorkspaceRoom> WebWorkspaceController::orderedRoomsForActiveSection() const
{
    if (!services_)
        return {};
    QList<WorkspaceRoom> rooms = services_->rooms();
    rooms.removeIf([this](const WorkspaceRoom& room) { return !activeSectionShows(room); });
    return rooms;
}

void WebWorkspaceController::restoreLastActiveRoomOrFirst()
{
    if (selectedRoomId_ || !services_)
        return;
    // The stored room is looked up alone: the list is put in order only when the first room is wanted.
    const QString stored = preferences_.getString(kLastActiveRoomKey);
    if (!stored.isEmpty()) {
        const std::optional<WorkspaceRoom> room = services_->room(stored);
        if (room && activeSectionShows(*room)) {
            select(stored);
            return;
        }
    }
    const QList<WorkspaceRoom> rooms = orderedRoomsForActiveSection();
    if (!rooms.isEmpty())
        select(rooms.first().id);
}

void WebWorkspaceController::setInitialRoomId(const std::optional<QString>& roomId)
{
    const std::optional<QString> previous = std::exchange(initialRoomId_, roomId);
    if (!roomId || roomId == previous || roomId == selectedRoomId_)
        return;
    const bool sectionChange = activeSection_ != WebNavSection::allChats;
    selectedRoomId_ = roomId;
    activeSection_ = WebNavSection::allChats;
    if (services_)
        services_->setNotificationActiveRoom(roomId);
    persistRoom(*roomId);
    setSelectedRoomProvider(roomId);
    providers_.read(webActiveSectionProvider).set(WebNavSection::allChats);
    emit roomChanged();
    if (sectionChange)
        emit sectionChanged();
}

void WebWorkspaceController::dragRoomListDivider(double dx)
{
    const double next = std::clamp(roomListWidth_ + dx, kRoomListMinWidth, kRoomListMaxWidth);
    if (next == roomListWidth_)
        return;
    roomListWidth_ = next;
    emit widthsChanged();
}

void WebWorkspaceController::resetRoomListWidth()
{
    roomListWidth_ = kRoomListWidth;
    emit widthsChanged();
}

void WebWorkspaceController::dragRightDivider(double dx)
{
    // The right pane grows when its left edge moves left.
    const double next = std::clamp(rightPaneWidth_ - dx, kRightPaneMinWidth, kRightPaneMaxWidth);
    if (next == rightPaneWidth_)
        return;
    rightPaneWidth_ = next;
    emit widthsChanged();
}

void WebWorkspaceController::resetRightPaneWidth()
{
    rightPaneWidth_ = kRightPaneWidth;
    emit widthsChanged();
}

void WebWorkspaceController::setSelectedSettingsTab(WebSettingsTab tab)
{
    if (tab == selectedSettingsTab_)
        return;
    selectedSettingsTab_ = tab;
    emit settingsChanged();
}

void WebWorkspaceController::setSettingsQuery(const QString& text)
{
    const QString query = text.toLower().trimmed();
    if (query == settingsQuery_)
        return;
    settingsQuery_ = query;
    emit settingsChanged();
}

void WebWorkspaceController::select(const QString& roomId)
{
    selectedRoomId_ = roomId;
    if (services_)
        services_->setNotificationActiveRoom(roomId);
    setSelectedRoomProvider(roomId);
    persistRoom(roomId);
    emit roomChanged();
}

void WebWorkspaceController::persistRoom(const QString& roomId)
{
    // Reopening the stored room at start-up writes nothing: each write syncs the preferences file to disk
    // before the first frame.
    if (!roomId.isEmpty() && preferences_.getString(kLastActiveRoomKey) == roomId)
        return;
    // A store that cannot write leaves the selection as it is; the next start opens the first room instead.
    preferences_.setString(kLastActiveRoomKey, roomId);
}

void WebWorkspaceController::clearPersistedRoom()
{
    preferences_.remove(kLastActiveRoomKey);
}

void WebWorkspaceController::setSelectedRoomProvider(const std::optional<QString>& roomId)
{
    providers_.read(webSelectedRoomProvider).set(roomId);
}

void WebWorkspaceController::clearThread()
{
    threadRootId_.reset();
    threadFocusEventId_.reset();
    threadHighlightQuery_.reset();
}

void WebWorkspaceController::onRoomsChanged()
{
    if (!selectedRoomId_ && isChatSection(activeSection_))
        restoreLastActiveRoomOrFirst();
}

void WebWorkspaceController::onCurrentUserChanged(const std::optional<QString>& previous,
                                                  const std::optional<QString>& current)
{
    if (previous && current && previous != current)
        resetForAccountSwitch();
}

void WebWorkspaceController::resetForAccountSwitch()
{
    clearPersistedRoom();
    selectedRoomId_.reset();
    activeSpaceId_.reset();
    rightTab_.reset();
    clearThread();
    setSelectedRoomProvider(std::nullopt);
    emit roomChanged();
    emit spaceChanged();
    emit rightPaneChanged();
    // The new account's room list may still be on its way; once the event loop has run, open its first room.
    QTimer::singleShot(0, this, [this] { restoreLastActiveRoomOrFirst(); });
}

} // namespace zv
