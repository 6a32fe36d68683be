#include "app/room_admin_wiring.h"

#include "core/matrix/providers/room_providers.h"
#include "core/matrix/room_admin/room_administration_provider.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/session/matrix_service.h"
#include "core/l10n/l10n_providers.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "features/chat_media/media_ai_consent_store.h"
#include "features/room_admin/room_settings_dialog.h"
#include "features/room_admin/smart_add_member_dialog.h"
#include "platform/matrix/model/room.h"
#include "platform/state/provider_container.h"

#include <QPointer>

#include <memory>

#ifndef ZV_DEFAULT_HOMESERVER_DOMAIN
#define ZV_DEFAULT_HOMESERVER_DOMAIN ""
#endif

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using Level = RoomSettingsServices::Level;

matrix::PushRuleState pushRuleOf(Level level)
{
    switch (level) {
    case Level::mentionsOnly:
        return matrix::PushRuleState::MentionsOnly;
    case Level::dontNotify:
        return matrix::PushRuleState::DontNotify;
    case Level::notify:
        break;
    }
    return matrix::PushRuleState::Notify;
}

// The settings dialog's services in the application: the room service's push rules, the notification settings
// of the signed-in user and the media AI consent store.
class AppRoomSettingsServices final : public RoomSettingsServices
{
public:
    explicit AppRoomSettingsServices(MatrixRoomServiceImpl* rooms) : rooms_(rooms) {}

    Level notificationLevel(const QString& roomId) const override
    {
        if (!rooms_)
            return Level::notify;
        switch (rooms_->getRoomPushRuleState(roomId)) {
        case matrix::PushRuleState::MentionsOnly:
            return Level::mentionsOnly;
        case matrix::PushRuleState::DontNotify:
            return Level::dontNotify;
        case matrix::PushRuleState::Notify:
            break;
        }
        return Level::notify;
    }

    QCoro::Task<bool> setNotificationLevel(QString roomId, Level level) override
    {
        QPointer<MatrixRoomServiceImpl> rooms = rooms_;
        if (!rooms)
            co_return false;
        auto setting = rooms->actions().setNotificationLevel(std::move(roomId), pushRuleOf(level));
        co_return co_await std::move(setting);
    }

    NotificationSoundPreset soundPreset(const QString& roomId) const override
    {
        return NotificationSettingsService::instance().getRoomSoundPreset(roomId, userId());
    }

    QCoro::Task<void> setSoundPreset(QString roomId, NotificationSoundPreset preset) override
    {
        auto storing = NotificationSettingsService::instance().setRoomSoundPreset(std::move(roomId), preset, userId());
        co_await std::move(storing);
    }

    void playSample(NotificationSoundPreset preset) override
    {
        NotificationSettingsService::instance().playSampleSound(preset);
    }

    AiConsent aiConsent(const QString& roomId) const override
    {
        switch (MediaAiConsentStore::instance().getConsentStatus(roomId)) {
        case MediaAiConsentStatus::oneTime:
            return AiConsent::oneTime;
        case MediaAiConsentStatus::alwaysForRoom:
            return AiConsent::alwaysForRoom;
        case MediaAiConsentStatus::none:
            break;
        }
        return AiConsent::none;
    }

    std::optional<QString> revokeAiConsent(const QString& roomId) override
    {
        MediaAiConsentStore& store = MediaAiConsentStore::instance();
        store.revokeConsent(roomId);
        // The store reports a failed removal only in its log: a consent still stored is that failure.
        if (store.getPersistentStatus(roomId) != MediaAiConsentStatus::none)
            return u"Không thể xóa quyền đã lưu khỏi bộ nhớ cài đặt"_s;
        return std::nullopt;
    }

private:
    std::optional<QString> userId() const
    {
        const QString viewer = rooms_ ? rooms_->viewerId() : QString();
        return viewer.isEmpty() ? std::nullopt : std::optional<QString>(viewer);
    }

    QPointer<MatrixRoomServiceImpl> rooms_;
};

MatrixRoomServiceImpl* roomServiceOf(platform::state::ProviderContainer& providers)
{
    return qobject_cast<MatrixRoomServiceImpl*>(providers.read(matrixRoomServiceProvider));
}

} // namespace

std::shared_ptr<RoomSettingsServices> makeRoomSettingsServices(MatrixRoomServiceImpl* rooms)
{
    return std::make_shared<AppRoomSettingsServices>(rooms);
}

QString defaultHomeserverDomain()
{
    return QStringLiteral(ZV_DEFAULT_HOMESERVER_DOMAIN).trimmed();
}

void openRoomSettingsDialog(QWidget* context, platform::state::ProviderContainer& providers, const QString& roomId,
    std::optional<bool> canEdit)
{
    MatrixRoomServiceImpl* rooms = roomServiceOf(providers);
    if (!rooms)
        return;
    const std::optional<RoomInfo> info = rooms->getRoomInfoById(roomId);
    if (!info)
        return;
    std::shared_ptr<RoomSettingsServices> services = makeRoomSettingsServices(rooms);
    RoomSettingsDialog::Dependencies dependencies{
        .administration = providers.read(roomAdministrationProvider),
        .services = services.get(),
        .language = L10n::Language::vi,
    };
    if (const L10n* l10n = providers.read(l10nProvider))
        dependencies.language = l10n->language();
    RoomSettingsDialog* dialog =
        RoomSettingsDialog::show(context, dependencies, canEdit.value_or(rooms->actions().canChangeRoomInfo(roomId)), *info);
    // The services live as long as the dialog.
    QObject::connect(dialog, &QObject::destroyed, [services] {});
}

void openSmartAddMemberDialog(QWidget* context, platform::state::ProviderContainer& providers, const QString& roomId)
{
    RoomAdministration* administration = providers.read(roomAdministrationProvider);
    if (!administration || !administration->roomState(roomId))
        return;
    SmartAddMemberDialog::show(context, administration, roomId, defaultHomeserverDomain());
}

} // namespace zv
