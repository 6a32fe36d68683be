#include "app/social_service_setup.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/notifications/banners/in_app_notification_service.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#ifndef ZV_LEGACY_COMPANY_FEED_ROOM_ID
#define ZV_LEGACY_COMPANY_FEED_ROOM_ID ""
#endif
#ifndef ZV_SOCIAL_ADMIN_USER_IDS
#define ZV_SOCIAL_ADMIN_USER_IDS ""
#endif

namespace zv {

namespace {

// "@a:example.org, @b:example.org": the trimmed, non-empty entries.
QStringList adminUserIds()
{
    QStringList ids;
    for (const QString& id : QStringLiteral(ZV_SOCIAL_ADMIN_USER_IDS).split(u',', Qt::SkipEmptyParts)) {
        if (!id.trimmed().isEmpty())
            ids.append(id.trimmed());
    }
    return ids;
}

} // namespace

MatrixSocialService& configuredSocialService()
{
    static const bool configured = [] {
        MatrixSocialService::configure({QStringLiteral(ZV_LEGACY_COMPANY_FEED_ROOM_ID).trimmed(), adminUserIds()});
        InAppNotificationService::instance().setSocialRoomCheck(
            [](const QString& roomId) { return MatrixSocialService::instance().isSocialRoomId(roomId); });
        return true;
    }();
    (void)configured;
    return MatrixSocialService::instance();
}

MatrixSocialService& configuredSocialService(MatrixService& matrix)
{
    MatrixSocialService& social = configuredSocialService();
    social.setClientSource([session = QPointer<MatrixService>(&matrix)]() -> matrix::Client* {
        return session ? session->currentClient() : nullptr;
    });
    // A removed friend's next friends-wall message needs a new room session of this session's engine.
    social.setEngineSource([session = QPointer<MatrixService>(&matrix)]() -> SessionCrypto* {
        return session ? &session->cryptoService() : nullptr;
    });
    return social;
}

} // namespace zv
