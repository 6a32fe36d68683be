#pragma once

#include "core/matrix/rooms/starred_message.h"
#include "core/matrix/rooms/timeline_message.h"
#include "features/room_tools/message_card_list.h"
#include "features/room_tools/room_tool_page.h"
#include "platform/state/provider_container.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QLabel;
class QListView;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace zv {

namespace platform::router {
class Router;
}

class ListAvatarPainter;
class VanuAppBar;

// One room's pinned messages (seen by every member) and the messages the account starred in it. A card opens
// the message in the conversation; pins are removed after a confirmation, stars at once. Names and bodies are
// drawn as plain text.
class PinnedMessagesScreen : public RoomToolPage
{
    Q_OBJECT

public:
    PinnedMessagesScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                         QString roomId, int initialTab = 0, QWidget* parent = nullptr);

    const QString& roomId() const { return roomId_; }
    QTabBar* tabBar() const { return tabs_; }
    int currentTab() const;
    void setCurrentTab(int index);
    QLabel* subtitleLabel() const { return subtitle_; }

    // What each tab shows now.
    const std::vector<TimelineMessage>& pinnedCards() const { return pinned_; }
    int hiddenPinnedCount() const { return hiddenPinned_; }
    const std::vector<StarredMessage>& starredCards() const { return starred_; }
    QWidget* pinnedPage() const { return pinnedPage_; }
    QWidget* starredPage() const { return starredPage_; }
    // The card lists (object names "pinnedList" and "starredList") live in the pages while they have cards.

    // Asks before unpinning; the dialog (object name "unpinDialog") unpins on "Bỏ ghim".
    QDialog* confirmUnpin(const TimelineMessage& message);
    QCoro::Task<void> unpin(QString eventId);
    QCoro::Task<void> unstar(QString eventId);
    // Asks the room's conversation to show the message and closes this screen.
    void jumpToMessage(const QString& eventId);

private:
    void build();
    void refreshPinned();
    void refreshStarred();
    // A painted list of `model`'s cards whose taps open the message and whose button runs `onAction`.
    QListView* buildCardList(MessageCardModel& model, const QString& name, std::function<void(QString)> onAction,
                             QWidget* parent);
    static MessageCardRow pinnedCard(const TimelineMessage& message);
    static MessageCardRow starredCard(const StarredMessage& message);
    QWidget* buildEmptyState(const QString& icon, const QString& body, const QString& title, QWidget* parent);
    void showSnack(const QString& text);

    platform::state::ProviderContainer& providers_;
    QString roomId_;
    std::vector<TimelineMessage> pinned_;
    int hiddenPinned_ = 0;
    std::vector<StarredMessage> starred_;
    ListAvatarPainter* avatars_ = nullptr;
    MessageCardModel* pinnedModel_ = nullptr;
    MessageCardModel* starredModel_ = nullptr;

    QLabel* subtitle_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* pinnedPage_ = nullptr;
    QWidget* starredPage_ = nullptr;
    std::vector<platform::state::Subscription> follows_;
};

} // namespace zv
