#pragma once

#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class MatrixRoomServiceImpl;
class MatrixService;
class MessageNotificationPresenter;
class NotificationTapHandler;
class PushRequestStore;
class BackgroundPushDigest;

namespace platform::router {
class Router;
}

// The running app's operating-system notifications and what their taps and buttons do, over the desktop's
// notification service: the presenter the room service announces through, and the tap handler the desktop's
// clicks, buttons and typed replies reach. One per process; the room service, the shell and push attach to it
// as they come up.
class NotificationPresentationSetup
{
public:
    static NotificationPresentationSetup& instance();

    std::shared_ptr<MessageNotificationPresenter> presenter();
    NotificationTapHandler& taps();

    // Mute lookups and the buttons' message operations go through the room service while one is attached.
    void attachRoomService(MatrixRoomServiceImpl* service);
    // The router is mounted: taps open routes from now on, and a tap kept while it was not is handled.
    void attachNavigation(platform::router::Router* router, std::function<QSize()> windowSize,
                          std::function<void(const QString&)> setOpenRoom);
    void detachNavigation();
    // The main context's instances of the stores shared with the background push handler (owned by push).
    void attachPushStores(PushRequestStore* ledger, BackgroundPushDigest* digest);

    // The WAV file of a tone, written once under the app data folder; empty when it cannot be written.
    static QString toneFile(const QString& presetId);

private:
    NotificationPresentationSetup();
    class Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace zv
