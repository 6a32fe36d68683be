#include "app/notification_presentation_setup.h"

#include "app/route_table.h"
#include "app/social_service_setup.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/notification_texts.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_notification_actions.h"
#include "core/notifications/background/background_push_digest.h"
#include "core/notifications/background/push_request_store.h"
#include "core/notifications/payload/notification_tap_handler.h"
#include "core/notifications/presentation/message_notification_presenter.h"
#include "core/notifications/previews/notification_avatar_service.h"
#include "core/notifications/previews/notification_media_preview_service.h"
#include "core/notifications/room_open_mode.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "core/notifications/settings/notification_sound_synth.h"
#include "platform/router/route_matcher.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QCoro::Task<void> detach(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Notification tap failed: "_s + QString::fromUtf8(error.what());
    }
}

// The senders' avatars and initials and the media previews, from their per-account caches.
class PreviewPictures final : public NotificationPictures
{
public:
    bool hasAvatar(const QString& userId, const QString& avatarMxc) const override
    {
        return NotificationAvatarService::instance().peek(userId, avatarMxc).has_value();
    }
    QCoro::Task<void> resolveAvatar(QString userId, QString avatarMxc) override
    {
        co_await NotificationAvatarService::instance().resolve(userId, avatarMxc);
    }
    QByteArray avatarOrInitial(const QString& userId, const std::optional<QString>& avatarMxc,
                               const QString& name) override
    {
        return NotificationAvatarService::instance()
            .getAvatarOrInitial(userId, avatarMxc.value_or(QString()), name)
            .value_or(QByteArray());
    }
    std::optional<QByteArray> peekPreview(const QString& userId, const QString& eventId) const override
    {
        return NotificationMediaPreviewService::instance().peek(userId, eventId);
    }
    QCoro::Task<std::optional<QByteArray>> resolvePreview(QString userId, QString eventId,
                                                          std::optional<matrix::Event> event) override
    {
        std::optional<QByteArray> preview
            = co_await NotificationMediaPreviewService::instance().resolve(userId, eventId, std::move(event));
        co_return preview;
    }
    void clear(const std::optional<QString>& userId) override
    {
        NotificationAvatarService::instance().clear(userId.value_or(QString()));
        NotificationMediaPreviewService::instance().clear(userId.value_or(QString()));
    }
};

} // namespace

class NotificationPresentationSetup::Impl final : public NotificationNavigator,
                                                   public NotificationAccounts,
                                                   public NotificationRoomActions
{
public:
    // -- navigation --
    bool isMounted() const override { return router != nullptr; }
    QSize windowSize() const override { return size ? size() : QSize(); }
    bool isKnownRoute(const QString& location) const override
    {
        if (!matcher)
            matcher = std::make_unique<platform::router::RouteMatcher>(
                buildRouteTable(std::make_shared<RouteTableContext>()));
        return matcher->match(location).matched();
    }
    void go(const QString& location, bool pendingRoom) override
    {
        if (router)
            router->go(location, extraFor(pendingRoom));
    }
    void push(const QString& location, bool pendingRoom) override
    {
        if (router)
            detach([](QPointer<platform::router::Router> r, QString l, QVariant e) -> QCoro::Task<void> {
                if (r)
                    co_await r->push(l, e);
            }(router, location, extraFor(pendingRoom)));
    }
    void setOpenRoom(const QString& roomId) override
    {
        if (openRoom)
            openRoom(roomId);
    }
    static QVariant extraFor(bool pendingRoom)
    {
        if (!pendingRoom)
            return {};
        return QVariant::fromValue(RoomOpenMode::pending);
    }

    // -- accounts --
    QString signedInUserId() const override { return MatrixService::instance().currentUserId().value_or(QString()); }
    QCoro::Task<QStringList> savedAccountUserIds() override
    {
        QStringList ids;
        QList<MatrixAccountSession> accounts = co_await MatrixService::instance().getSavedAccounts();
        for (const auto& account : accounts)
            ids << account.userId;
        co_return ids;
    }
    QCoro::Task<void> switchAccount(QString userId) override
    {
        co_await MatrixService::instance().switchAccount(userId);
    }

    // -- the buttons' message operations --
    QCoro::Task<void> sendReadReceipt(QString roomId, QString eventId) override
    {
        if (rooms)
            co_await rooms->readState().sendReadReceipt(roomId, eventId);
    }
    QCoro::Task<void> markAsRead(QString roomId) override
    {
        if (rooms)
            co_await rooms->readState().markAsRead(roomId);
    }
    QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId) override
    {
        if (rooms)
            co_await rooms->sends().sendReaction(eventId, key, roomId);
    }
    QCoro::Task<void> sendReply(QString text, QString eventId, QString roomId) override
    {
        if (rooms)
            co_await rooms->sends().sendReply(text, eventId, roomId);
    }
    QCoro::Task<void> sendTextMessage(QString roomId, QString text) override
    {
        if (rooms)
            co_await rooms->sends().sendTextMessage(roomId, text);
    }

    QPointer<platform::router::Router> router;
    std::function<QSize()> size;
    std::function<void(const QString&)> openRoom;
    QPointer<MatrixRoomServiceImpl> rooms;
    mutable std::unique_ptr<platform::router::RouteMatcher> matcher;
    std::shared_ptr<MessageNotificationPresenter> presenter;
    std::unique_ptr<NotificationTapHandler> taps;
};

NotificationPresentationSetup& NotificationPresentationSetup::instance()
{
    static NotificationPresentationSetup setup;
    return setup;
}

NotificationPresentationSetup::NotificationPresentationSetup()
    : impl_(std::make_shared<Impl>())
{
    std::weak_ptr<Impl> weak = impl_;
    MessageNotificationPresenter::Dependencies d;
    d.notifications = [] {
        return platform::registry().require<platform::LocalNotificationService>(platform::names::localNotifications);
    };
    d.settings = [](const std::optional<QString>& userId) {
        return NotificationSettingsService::instance().getSettingsForUser(userId);
    };
    d.isRoomMuted = [weak](QString roomId) -> QCoro::Task<bool> {
        auto impl = weak.lock();
        if (!impl || !impl->rooms)
            co_return false;
        co_return impl->rooms->getRoomPushRuleState(roomId) == matrix::PushRuleState::DontNotify;
    };
    d.formatBody = [](const QString& text) { return formatNotificationBody(text); };
    d.soundFile = [](NotificationSoundPreset preset) { return toneFile(NotificationSoundPresets::id(preset)); };
    d.pictures = std::make_shared<PreviewPictures>();
    d.isSocialRoomId = [](const QString& roomId) { return configuredSocialService().isSocialRoomId(roomId); };
    impl_->presenter = std::make_shared<MessageNotificationPresenter>(std::move(d));

    // The presenter's withdrawals stand for the message operations' cancels; a non-owning handle, since the
    // presenter lives as long as this setup.
    std::shared_ptr<NotificationWithdrawal> withdrawal(impl_->presenter, impl_->presenter.get());
    std::shared_ptr<Impl> shared = impl_;
    impl_->taps = std::make_unique<NotificationTapHandler>(NotificationTapHandler::Dependencies{
        std::shared_ptr<NotificationNavigator>(shared, shared.get()),
        std::shared_ptr<NotificationAccounts>(shared, shared.get()), withdrawal,
        std::shared_ptr<NotificationRoomActions>(shared, shared.get()),
        std::make_shared<SocialNotificationActions>([]() -> MatrixSocialService& { return configuredSocialService(); })});

    try {
        auto desktop = platform::registry().require<platform::LocalNotificationService>(
            platform::names::localNotifications);
        desktop->setActivationHandler([weak](const platform::NotificationActivation& activation) {
            auto impl = weak.lock();
            if (!impl)
                return;
            detach(impl->taps->handleNotificationResponse(activation.payload, activation.actionKey, activation.text));
        });
    } catch (const std::exception& error) {
        qInfo().noquote() << u"ℹ️ Thông báo hệ thống không khả dụng trên môi trường này: "_s
                + QString::fromUtf8(error.what());
    }
}

std::shared_ptr<MessageNotificationPresenter> NotificationPresentationSetup::presenter()
{
    return impl_->presenter;
}

NotificationTapHandler& NotificationPresentationSetup::taps()
{
    return *impl_->taps;
}

void NotificationPresentationSetup::attachRoomService(MatrixRoomServiceImpl* service)
{
    impl_->rooms = service;
}

void NotificationPresentationSetup::attachNavigation(platform::router::Router* router,
                                                     std::function<QSize()> windowSize,
                                                     std::function<void(const QString&)> setOpenRoom)
{
    impl_->router = router;
    impl_->size = std::move(windowSize);
    impl_->openRoom = std::move(setOpenRoom);
    detach(impl_->taps->checkPendingNavigation());
}

void NotificationPresentationSetup::detachNavigation()
{
    impl_->router = nullptr;
    impl_->size = {};
    impl_->openRoom = {};
}

void NotificationPresentationSetup::attachPushStores(PushRequestStore* ledger, BackgroundPushDigest* digest)
{
    // Owned by push, which outlives the notifications it feeds: handles that do not own.
    impl_->presenter->attachPushStores(std::shared_ptr<PushRequestStore>(std::shared_ptr<void>(), ledger),
                                       std::shared_ptr<BackgroundPushDigest>(std::shared_ptr<void>(), digest));
}

QString NotificationPresentationSetup::toneFile(const QString& presetId)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/notification_tones"_s;
    const QString path = folder + u'/' + presetId + u".wav"_s;
    if (QFile::exists(path))
        return path;
    if (!QDir().mkpath(folder))
        return {};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(NotificationToneWaveforms::forPresetId(presetId)) < 0
        || !file.commit())
        return {};
    return path;
}

} // namespace zv
