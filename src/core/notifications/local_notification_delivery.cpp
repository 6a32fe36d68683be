#include "core/notifications/local_notification_delivery.h"

#include "core/notifications/background/background_push_digest.h"
#include "core/notifications/background/push_request_store.h"

#include "platform/json/qt_json.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QDebug>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString payloadFor(const QString& roomId, const QString& eventId)
{
    nlohmann::ordered_json payload;
    payload["room_id"] = platform::json::toStdString(roomId);
    payload["event_id"] = platform::json::toStdString(eventId);
    return platform::json::toQString(payload.dump());
}

} // namespace

LocalNotificationDelivery::LocalNotificationDelivery(CurrentUser currentUser, NotificationSource notifications)
    : currentUser_(std::move(currentUser))
    , source_(std::move(notifications))
{
    if (!source_) {
        source_ = [] {
            return platform::registry().require<platform::LocalNotificationService>(
                platform::names::localNotifications);
        };
    }
}

LocalNotificationDelivery::~LocalNotificationDelivery() = default;

QCoro::Task<bool> LocalNotificationDelivery::showNotification(OsNotificationRequest request)
{
    // A notification of another account than the one signed in by now would mislead.
    if (!request.targetUserId.isEmpty() && currentUser_ && currentUser_() != request.targetUserId)
        co_return false;
    if (!request.isMediaRefresh && !request.eventId.isEmpty() && shown_.contains(request.eventId))
        co_return false;
    auto desktop = service();
    if (!desktop)
        co_return false;
    // The claim comes first: a push of the same event that arrives from now on finds it and stays quiet, and a
    // summary claim the background context took before it leaves the event to the summary card.
    std::optional<QString> claim;
    PushRequestStore* ledger = ledgerQueue();
    QString owner;
    if (currentUser_)
        owner = currentUser_();
    if (ledger && !request.isMediaRefresh && !request.roomId.isEmpty() && !request.eventId.isEmpty() && !owner.isEmpty()) {
        claim = ledger->beginPromotionClaim(request.roomId, request.eventId, owner);
        if (!claim)
            co_return false;
        if (ledger->isClaimedBySummary(request.roomId, request.eventId, std::nullopt)) {
            ledger->finishPromotionClaim(*claim, false);
            co_return false;
        }
    }
    platform::LocalNotification notification;
    notification.title = request.title;
    notification.body = request.body;
    notification.group = request.roomId;
    notification.payload = payloadFor(request.roomId, request.eventId);
    const QString eventId = request.eventId;
    remember(eventId, 0, request.roomId);
    std::weak_ptr<int> alive = life_;
    try {
        desktop->show(notification, [this, alive, eventId](quint32 id, const QString& error) {
            if (alive.expired())
                return;
            if (!error.isEmpty() || id == 0) {
                qWarning().noquote() << u"⚠️ Không thể hiển thị thông báo hệ thống: "_s + error;
                return;
            }
            if (shown_.contains(eventId))
                shown_.insert(eventId, id);
        });
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Không thể hiển thị thông báo hệ thống: "_s
                + QString::fromUtf8(error.what());
        shown_.remove(eventId);
        shownRooms_.remove(eventId);
        shownOrder_.removeOne(eventId);
        if (claim && ledger)
            ledger->finishPromotionClaim(*claim, false);
        co_return false;
    }
    if (claim && ledger)
        ledger->finishPromotionClaim(*claim, true);
    co_return true;
}

QCoro::Task<void> LocalNotificationDelivery::cancelForEvent(QString eventId, std::optional<QString> roomId)
{
    if (PushRequestStore* ledger = ledgerQueue(); ledger && !eventId.isEmpty())
        ledger->tombstoneAlerts(eventId, roomId);
    const quint32 id = shown_.value(eventId, 0);
    if (id == 0)
        co_return;
    if (auto desktop = service()) {
        try {
            desktop->cancel(id);
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Không thể gỡ thông báo hệ thống: "_s
                    + QString::fromUtf8(error.what());
        }
    }
}

QCoro::Task<void> LocalNotificationDelivery::cancelForRoom(QString roomId)
{
    if (roomId.isEmpty())
        co_return;
    auto desktop = service();
    for (auto it = shownRooms_.cbegin(); it != shownRooms_.cend(); ++it) {
        if (it.value() != roomId)
            continue;
        const quint32 id = shown_.value(it.key(), 0);
        if (id == 0 || !desktop)
            continue;
        try {
            desktop->cancel(id);
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Không thể gỡ thông báo hệ thống: "_s + QString::fromUtf8(error.what());
        }
    }
}

QCoro::Task<bool> LocalNotificationDelivery::promoteClaimedEventToRichNotification(OsNotificationRequest)
{
    co_return false;
}

QCoro::Task<void> LocalNotificationDelivery::updateSummarySilently(SummaryNotificationUpdate)
{
    co_return;
}

QCoro::Task<bool> LocalNotificationDelivery::isClaimedBySummary(QString roomId, QString eventId,
    std::optional<QString> userId)
{
    PushRequestStore* ledger = ledgerQueue();
    if (!ledger)
        co_return false;
    co_return ledger->isClaimedBySummary(roomId, eventId, userId);
}

QCoro::Task<bool> LocalNotificationDelivery::canUpdateClaim(QString roomId, QString eventId, bool allowPending)
{
    PushRequestStore* ledger = ledgerQueue();
    if (!ledger)
        co_return false;
    co_return ledger->canUpdateClaim(roomId, eventId, allowPending);
}

QCoro::Task<bool> LocalNotificationDelivery::isOnlyDigestEvent(QString roomId, QString eventId)
{
    BackgroundPushDigest* digest = ledgerDigest();
    if (!digest)
        co_return false;
    co_return digest->isOnlyEvent(roomId, eventId);
}

NotificationSettings LocalNotificationDelivery::getSettingsForUser(const std::optional<QString>&) const
{
    return {};
}

QCoro::Task<std::optional<QByteArray>> LocalNotificationDelivery::resolveMediaPreview(QString, QString,
    std::optional<matrix::Event>)
{
    co_return std::nullopt;
}

std::shared_ptr<platform::LocalNotificationService> LocalNotificationDelivery::service()
{
    if (service_)
        return service_;
    try {
        service_ = source_();
    } catch (const std::exception& error) {
        qInfo().noquote() << u"ℹ️ Thông báo hệ thống không khả dụng trên môi trường này: "_s
                + QString::fromUtf8(error.what());
    }
    return service_;
}

void LocalNotificationDelivery::remember(const QString& eventId, quint32 notificationId, const QString& roomId)
{
    if (eventId.isEmpty())
        return;
    if (!shown_.contains(eventId))
        shownOrder_.append(eventId);
    shown_.insert(eventId, notificationId);
    if (!roomId.isEmpty())
        shownRooms_.insert(eventId, roomId);
    while (shownOrder_.size() > kMaxRemembered) {
        const QString oldest = shownOrder_.takeFirst();
        shown_.remove(oldest);
        shownRooms_.remove(oldest);
    }
}

} // namespace zv
