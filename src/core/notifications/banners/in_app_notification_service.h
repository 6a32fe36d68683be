#pragma once

#include "core/notifications/in_app_notification_sink.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

using InAppNotificationItem = InAppNotification;

// The process-wide bus of in-app banners. Producers post through notify, which drops what the user already
// looks at (the room or post on screen) and rooms whose push rule says not to notify, unless the item is
// forced. Items posted while nobody listens are lost. Main thread only.
class InAppNotificationService : public QObject, public InAppNotificationSink
{
    Q_OBJECT

public:
    // Whether the room's push rule says not to notify; none means no room service yet (nothing is muted).
    using MuteCheck = std::function<bool(const QString& roomId)>;
    // Whether the room is one of the social network's rooms.
    using SocialRoomCheck = std::function<bool(const QString& roomId)>;

    static InAppNotificationService& instance();
    // The bus as the sink the services hold (it lives for the process, so the pointer never dangles).
    static std::shared_ptr<InAppNotificationSink> sink();

    explicit InAppNotificationService(QObject* parent = nullptr);

    void notify(const InAppNotification& item) override;

    std::optional<QString> openRoomId() const override { return activeRoomId_; }
    std::optional<QString> openPostId() const override { return activePostId; }

    void setMuteCheck(MuteCheck check) { muteCheck_ = std::move(check); }
    void setSocialRoomCheck(SocialRoomCheck check) { socialRoomCheck_ = std::move(check); }
    // Vibration has no counterpart on a desktop; the item is posted alike whatever the setting says.

    // The room whose conversation is on screen in the active window; none while no conversation is (another
    // page in front, the window inactive or minimised). Only the conversation views report it.
    std::optional<QString> activeRoomId() const { return activeRoomId_; }
    // The conversation view `view` shows `roomId` on screen now; it replaces what any view reported before.
    void showRoomOnScreen(const void* view, const QString& roomId);
    // The view's conversation left the screen: the room on screen is cleared when this view reported it, so a
    // view going away never clears what another one shows.
    void leaveScreen(const void* view);

    // The social post whose detail is open.
    std::optional<QString> activePostId;

    // True when notify would drop the item.
    bool shouldDrop(const InAppNotification& item) const;

signals:
    void notificationPosted(const zv::InAppNotification& item);

private:
    std::optional<QString> activeRoomId_;
    const void* activeRoomView_ = nullptr;
    MuteCheck muteCheck_;
    SocialRoomCheck socialRoomCheck_;
};

} // namespace zv

Q_DECLARE_METATYPE(zv::InAppNotification)
