#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QDateTime>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QToolButton;

namespace zv {

class SenderAccountStatusBadge;
class VanuAvatar;

// The thread's root message on top of the thread view: the sender's avatar (a tap opens the profile), name and
// account badge, the root's age, "Khởi tạo luồng", the picture or text, and the reaction chips. A long press
// anywhere opens the message's actions. Texts from other users are drawn as plain or sanitised text.
class ThreadRootCard : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 34;
    static constexpr int kLongPressMs = 500;

    struct Handlers
    {
        std::function<void()> onLongPress;
        std::function<void(const QString& emoji)> onReact;
        std::function<void(const TimelineMessage& root)> onOpenProfile;
    };

    ThreadRootCard(QString roomId, Handlers handlers, QWidget* parent = nullptr);

    // The root and the sender's account label ("Đã khóa", "Đã bị chặn", "Đã rời phòng"), redrawn.
    void setRoot(const TimelineMessage& root, const std::optional<QString>& senderStatus);
    const std::optional<TimelineMessage>& root() const { return root_; }

    // "Vừa xong", "<m> phút trước", "<h> giờ trước", else the local "d/M/yyyy HH:mm".
    static QString formatTime(const QDateTime& time, const QDateTime& now);
    // A chip's text: "<emoji> <count>" above 1, else the emoji and one blank.
    static QString chipText(const QString& emoji, int count);

    QLabel* nameLabel() const { return name_; }
    QLabel* timeLabel() const { return time_; }
    VanuAvatar* avatar() const { return avatar_; }
    std::vector<QToolButton*> reactionChips() const { return chips_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildContent();

    QString roomId_;
    Handlers handlers_;
    std::optional<TimelineMessage> root_;
    VanuAvatar* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    SenderAccountStatusBadge* badge_ = nullptr;
    QLabel* time_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* chipRow_ = nullptr;
    std::vector<QToolButton*> chips_;
    QTimer* longPress_ = nullptr;
};

} // namespace zv
