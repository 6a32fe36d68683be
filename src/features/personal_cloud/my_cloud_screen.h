#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace zv {

class MatrixRoomServiceAccess;
class VanuAppBar;

// Builds the conversation screen of a room, full screen with its own header.
using ChatDetailScreenBuilder = std::function<QWidget*(const QString& roomId, QWidget* parent)>;

// The user's personal cloud: a private room with the user alone in it, found or created through the room
// service and then shown as an ordinary conversation.
class MyCloudScreen : public QWidget
{
    Q_OBJECT

public:
    enum class View { loading, conversation, error };

    // `rooms` may be null: the room service does not exist yet.
    MyCloudScreen(std::shared_ptr<MatrixRoomServiceAccess> rooms, ChatDetailScreenBuilder chatDetail,
                  QWidget* parent = nullptr);

    View view() const { return view_; }
    std::optional<QString> roomId() const { return roomId_; }
    std::optional<QString> error() const { return error_; }
    QLabel* errorTextLabel() const { return errorText_; }
    QAbstractButton* retryButton() const { return retry_; }
    VanuAppBar* appBar() const { return bar_; }
    // The conversation shown once the room is known.
    QWidget* conversation() const { return conversation_; }

    // Resolves the room again; what the retry button does.
    QCoro::Task<void> resolveSelfChatRoom();

private:
    QWidget* buildLoading();
    QWidget* buildError();
    void showView(View view);

    std::shared_ptr<MatrixRoomServiceAccess> rooms_;
    ChatDetailScreenBuilder chatDetail_;
    std::optional<QString> roomId_;
    bool isLoading_ = true;
    std::optional<QString> error_;
    View view_ = View::loading;
    quint64 attempt_ = 0;

    VanuAppBar* bar_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QAbstractButton* retry_ = nullptr;
    QPointer<QWidget> conversation_;
};

// The personal cloud screen as the route registry mounts it ("/cloud"). `rooms` may be null while the room
// service does not exist; `chatDetail` builds the conversation screen of the room once it is known.
QWidget* createMyCloudScreen(std::shared_ptr<MatrixRoomServiceAccess> rooms, ChatDetailScreenBuilder chatDetail);

} // namespace zv
