#pragma once

#include "core/matrix/rooms/starred_message.h"
#include "core/matrix/rooms/timeline_message.h"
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
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace zv {

namespace platform::router {
class Router;
}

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
    // What a pinned or starred card shows; a tap anywhere else on it opens the message.
    struct MessageCardContent
    {
        QString eventId;
        std::optional<QString> avatarUrl;
        QString senderName;
        QString timeText;
        QString actionName;
        QString actionIcon;
        std::optional<QColor> actionColor; // the primary colour without one
        QString actionTip;
        std::function<void()> onAction;
        QString body;
        QString footer;
    };
    QWidget* buildMessageCard(const MessageCardContent& content, QWidget* parent);
    QWidget* buildPinnedCard(const TimelineMessage& message, QWidget* parent);
    QWidget* buildStarredCard(const StarredMessage& message, QWidget* parent);
    QWidget* buildEmptyState(const QString& icon, const QString& body, const QString& title, QWidget* parent);
    void showSnack(const QString& text);

    platform::state::ProviderContainer& providers_;
    QString roomId_;
    std::vector<TimelineMessage> pinned_;
    int hiddenPinned_ = 0;
    std::vector<StarredMessage> starred_;

    QLabel* subtitle_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* pinnedPage_ = nullptr;
    QWidget* starredPage_ = nullptr;
    std::vector<platform::state::Subscription> follows_;
};

} // namespace zv
