#include "core/notifications/background/background_push_handler.h"

#include "core/notifications/background/app_foreground_state.h"
#include "core/notifications/background/push_request_store.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString typeOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
    }
    return u"unknown"_s;
}

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

QString payloadOf(const QString& roomId, const QString& eventId)
{
    const nlohmann::ordered_json payload = {{"room_id", roomId.toStdString()}, {"event_id", eventId.toStdString()}};
    return QString::fromStdString(payload.dump());
}

const QString kAppName = u"i-Zentrivo@QVR"_s;

} // namespace

BackgroundPushPresentation BackgroundPushPresentation::defaults()
{
    BackgroundPushPresentation presentation;
    presentation.build = [](const QHash<QString, NotificationRoomContext>& contexts,
                             const BackgroundPushSummary& summary, qint64 nowMs) {
        if (summary.roomIds.size() == 1) {
            const auto context = contexts.constFind(summary.roomIds.first());
            if (context != contexts.cend() && NotificationRoomContextPolicy::isFresh(*context, nowMs)) {
                const QString title = NotificationRoomContextPolicy::titleFor(*context);
                if (title != kAppName) {
                    const QString body = summary.eventCount > 1 ? u"%1 tin nhắn mới"_s.arg(summary.eventCount)
                                                                : u"Tin nhắn mới"_s;
                    return BackgroundSummaryTexts{title, body};
                }
            }
        }
        return BackgroundSummaryTexts{u"Tin nhắn mới"_s, summary.text};
    };
    presentation.channelFor = [](const std::optional<QString>&, const QString&) {
        return BackgroundAlertChannel{u"vanu_msg_v3_system_default_vib"_s, u"Tin nhắn – âm hệ thống"_s, true, true};
    };
    presentation.silentChannel = [] {
        return BackgroundAlertChannel{u"vanu_msg_v3_nosound_novib"_s, u"Tin nhắn – im lặng"_s, false, false};
    };
    presentation.fallback = [](std::exception_ptr error) {
        const QString text = errorText(error).toLower();
        const bool gone = text.contains(u"m_not_found") || text.contains(u"not found") || text.contains(u"redact");
        if (gone)
            return BackgroundFallbackTexts{kAppName, u"Một tin nhắn đã được thu hồi"_s, false};
        return BackgroundFallbackTexts{kAppName, u"Bạn có tin nhắn mới"_s, true};
    };
    return presentation;
}

BackgroundPushHandler::BackgroundPushHandler(PushRequestStore& queue, BackgroundPushDigest& digest,
    const AppForegroundState& foreground, NotificationContextStore& contexts, BackgroundPushPresentation presentation,
    NotificationClock clock)
    : queue_(queue)
    , digest_(digest)
    , foreground_(foreground)
    , contexts_(contexts)
    , presentation_(std::move(presentation))
    , clock_(std::move(clock))
{
    const BackgroundPushPresentation defaults = BackgroundPushPresentation::defaults();
    if (!presentation_.build)
        presentation_.build = defaults.build;
    if (!presentation_.channelFor)
        presentation_.channelFor = defaults.channelFor;
    if (!presentation_.silentChannel)
        presentation_.silentChannel = defaults.silentChannel;
    if (!presentation_.fallback)
        presentation_.fallback = defaults.fallback;
}

void BackgroundPushHandler::notificationTapBackground()
{
    notificationConsole(u"[NOTIFDIAG] isolate=fcm stage=tap"_s);
}

void BackgroundPushHandler::handle(const BackgroundPush& push)
{
    handleAll({push});
}

void BackgroundPushHandler::handleAll(const QList<BackgroundPush>& pushes)
{
    QList<AlertTarget> targets;
    for (const BackgroundPush& push : pushes) {
        const QString roomId = push.data.value(u"room_id"_s);
        const QString eventId = push.data.value(u"event_id"_s);
        NotificationDiagnostics::record(eventId, u"fcm"_s, roomId, u"received"_s);
        if (push.hasNotificationPart)
            continue;
        if (roomId.isEmpty() || eventId.isEmpty()) {
            notificationConsole(u"⚠️ [FCM Background] Ignored event_id_only push without room/event ID [hasRoom=%1, "
                                "hasEvent=%2]"_s.arg(roomId.isEmpty() ? u"false"_s : u"true"_s,
                                    eventId.isEmpty() ? u"false"_s : u"true"_s));
            continue;
        }
        targets.append(AlertTarget{roomId, eventId});
    }
    if (targets.isEmpty())
        return;
    try {
        showCard(targets);
    } catch (...) {
        showFallback(std::current_exception());
    }
}

void BackgroundPushHandler::showCard(const QList<AlertTarget>& targets)
{
    const bool inFront = foreground_.isForeground();
    const std::optional<QString> activeUser = queue_.readActiveUser();
    if (activeUser)
        queue_.enqueueAll(targets, *activeUser);
    else
        notificationConsole(u"ℹ️ [PushQueue] Bỏ qua ghi hàng đợi: chưa biết tài khoản hoạt động"_s);
    if (inFront) {
        notificationConsole(u"ℹ️ [FCM Background] App đang foreground — để sync dựng thông báo đầy đủ"_s);
        return;
    }
    const QList<std::optional<QString>> tokens = queue_.claimUnknownAlerts(targets);
    QList<AlertTarget> claimed;
    QStringList claimTokens;
    QList<DigestEntry> events;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (!tokens[i])
            continue;
        NotificationDiagnostics::record(targets[i].eventId, u"fcm"_s, targets[i].roomId, u"claim"_s,
            {.owner = std::nullopt, .decision = u"acquired"_s, .delivered = std::nullopt});
        claimed.append(targets[i]);
        claimTokens.append(*tokens[i]);
        events.append(DigestEntry{targets[i].eventId, targets[i].roomId, 0});
    }
    if (claimed.isEmpty())
        return;
    // The card speaks for the newest event; the others are counted in the digest.
    const QString roomId = claimed.last().roomId;
    const QString eventId = claimed.last().eventId;

    int earlier = 0;
    const std::optional<BackgroundPushSummary> recorded = digest_.recordAll(events, &earlier);
    const qint64 now = clock_();
    QHash<QString, NotificationRoomContext> contexts;
    try {
        const QStringList rooms = recorded ? recorded->roomIds : QStringList{roomId};
        for (const QString& room : rooms) {
            if (auto context = contexts_.readFresh(room, now))
                contexts.insert(room, *context);
        }
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [FCM Background] Không đọc được ngữ cảnh phòng: "_s
            + QString::fromLatin1(typeid(error).name()));
        contexts.clear();
    }
    const BackgroundPushSummary summary
        = recorded ? *recorded : BackgroundPushDigest::summarize({DigestEntry{eventId, roomId, now}});
    const BackgroundSummaryTexts texts = presentation_.build(contexts, summary, now);
    const int count = recorded ? recorded->eventCount : 1;
    const BackgroundAlertChannel channel = presentation_.channelFor(activeUser, roomId);

    SummaryCard card;
    card.title = texts.title;
    card.body = texts.body;
    card.channelId = channel.id;
    card.channelName = channel.name;
    card.playSound = channel.playSound;
    card.vibrate = channel.vibrate;
    // A card that already covered other events was heard when they came.
    card.alertOnce = earlier > 0;
    card.number = count;
    const QString payloadRoom = recorded && recorded->roomIds.size() == 1 ? recorded->roomIds.first() : roomId;
    card.payload = payloadOf(payloadRoom, eventId);

    // A resume or a read of the main context meanwhile tombstones the claims and takes the events out of the
    // digest: the newest event tells.
    if (!queue_.canUpdateClaim(roomId, eventId, true) || !digest_.containsEvent(roomId, eventId)) {
        notificationConsole(u"ℹ️ [FCM Background] Claim was superseded/tombstoned or cleared from digest; "
                            "suppressing show"_s);
        return;
    }
    bool shown = false;
    std::exception_ptr showError;
    try {
        shown = presentation_.show && presentation_.show(card);
    } catch (...) {
        showError = std::current_exception();
    }
    for (const AlertTarget& target : claimed) {
        NotificationDiagnostics::record(target.eventId, u"fcm"_s, target.roomId, u"summary_show"_s,
            {.owner = std::nullopt, .decision = std::nullopt, .delivered = shown});
    }
    queue_.finishAlerts(claimTokens, shown);
    if (!shown) {
        if (showError)
            std::rethrow_exception(showError);
        throw std::runtime_error("summary card not shown");
    }
}

void BackgroundPushHandler::showFallback(std::exception_ptr error)
{
    notificationConsole(u"⚠️ [FCM Background] Error showing notification: "_s + typeOf(error));
    try {
        const BackgroundFallbackTexts texts = presentation_.fallback(error);
        const BackgroundAlertChannel channel
            = texts.alert ? BackgroundPushPresentation::defaults().channelFor(std::nullopt, {}) : presentation_.silentChannel();
        SummaryCard card;
        card.title = texts.title;
        card.body = texts.body;
        card.channelId = channel.id;
        card.channelName = channel.name;
        card.playSound = texts.alert;
        card.vibrate = texts.alert;
        if (!presentation_.show || !presentation_.show(card))
            throw std::runtime_error("fallback card not shown");
    } catch (...) {
        notificationConsole(u"⚠️ [FCM Background] Fallback cũng thất bại: "_s + typeOf(std::current_exception()));
    }
}

} // namespace zv
