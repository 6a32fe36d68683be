#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;
class QToolButton;

namespace zv {

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

class ForwardRoomModel;
class MessageCard;
class ListAvatarPainter;
class VanuAppBar;

// Lets the user choose any number of conversations and forward one message into each, one after the other, then
// tells how many forwards went through and closes. A screen opened by a message's id finds the message (and the
// room it is in) among what the client keeps locally; when no room holds it, nothing can be sent and the screen
// says so. Room names are drawn as plain text.
class ForwardMessageScreen : public QWidget
{
    Q_OBJECT

public:
    // Opened with the message and its room, as the message menus do.
    ForwardMessageScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                         std::optional<QString> roomId, std::optional<TimelineMessage> message,
                         QWidget* parent = nullptr);
    // Opened by a message's event id, as the route does.
    ForwardMessageScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                         const QString& messageId, QWidget* parent = nullptr);

    // Chooses an unchosen room, un-chooses a chosen one.
    void toggleRoom(const QString& roomId);
    // Forwards to the chosen rooms; nothing while none is chosen or a send runs.
    QCoro::Task<void> send();

    std::optional<QString> sourceRoomId() const { return roomId_; }
    const std::optional<TimelineMessage>& message() const { return message_; }
    bool messageMissing() const { return messageMissing_; }
    bool isSending() const { return isSending_; }
    QStringList selectedRoomIds() const { return selected_; }

    VanuAppBar* appBar() const { return bar_; }
    QToolButton* sendButton() const { return sendButton_; }
    QWidget* sendingSpinner() const { return spinner_; }
    MessageCard* missingNotice() const { return missing_; }
    QLineEdit* searchEdit() const { return search_; }
    QListView* roomView() const { return list_; }
    ForwardRoomModel* roomModel() const { return model_; }
    QLabel* emptyLabel() const { return empty_; }

signals:
    // The screen asked the router to close it.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refreshRooms();
    void refreshSendAction();
    void closeScreen();

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::optional<QString> roomId_;
    std::optional<TimelineMessage> message_;
    bool messageMissing_ = false;
    QStringList selected_; // in order of choice
    QString query_;
    bool isSending_ = false;
    bool focusedOnce_ = false;

    VanuAppBar* bar_ = nullptr;
    QToolButton* sendButton_ = nullptr;
    QWidget* spinner_ = nullptr;
    MessageCard* missing_ = nullptr;
    QLineEdit* search_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QListView* list_ = nullptr;
    ForwardRoomModel* model_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    QLabel* empty_ = nullptr;
};

} // namespace zv
