#include "core/notifications/presentation/message_notification_presenter.h"

#include "core/notifications/alerts/notification_alert_channel.h"
#include "core/notifications/alerts/notification_id.h"
#include "core/notifications/background/background_push_handler.h"
#include "core/notifications/background/notification_hashes.h"
#include "core/notifications/background/push_request_store.h"
#include "core/notifications/payload/notification_payload.h"
#include "platform/async/timeout.h"

#include <QDateTime>

#include <QCoro/QCoroTimer>

#include <coroutine>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kAppName = u"i-Zentrivo@QVR"_s;
const QString kPlaceholder = u"Bạn có tin nhắn mới"_s;
const QString kSocialPlaceholder = u"🔔 Bạn có thông báo Dadu vu mới"_s;
const QString kMain = u"main"_s;

QString errorType(const std::exception& error)
{
    return QString::fromUtf8(typeid(error).name());
}

QCoro::Task<void> sleepFor(int milliseconds)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(milliseconds);
    co_await timer;
}

// Waits for a desktop notification service's answer to one show.
class ShowAwaiter
{
public:
    struct State
    {
        bool done = false;
        quint32 id = 0;
        QString error;
        std::coroutine_handle<> waiting;
    };

    ShowAwaiter(std::shared_ptr<platform::LocalNotificationService> service, platform::LocalNotification notification)
        : service_(std::move(service))
        , notification_(std::move(notification))
    {
    }

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting)
    {
        // The handle is handed over only after show() returned: a service that answers inside show() must not
        // resume the coroutine while this call still runs on its awaiter.
        auto state = state_;
        try {
            service_->show(notification_, [state](quint32 id, QString error) {
                if (state->done)
                    return;
                state->done = true;
                state->id = id;
                state->error = error;
                if (auto handle = std::exchange(state->waiting, nullptr))
                    handle.resume();
            });
        } catch (const std::exception& error) {
            state_->done = true;
            state_->error = QString::fromUtf8(error.what());
        }
        // A show that is never answered (the service went) must not keep the service alive.
        service_.reset();
        // Answered at once: go on without suspending.
        if (state_->done)
            return false;
        state_->waiting = waiting;
        return true;
    }
    std::pair<quint32, QString> await_resume() const { return {state_->id, state_->error}; }

private:
    std::shared_ptr<platform::LocalNotificationService> service_;
    platform::LocalNotification notification_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

bool nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

MessageNotificationPresenter::MessageNotificationPresenter(Dependencies dependencies)
    : d_(std::move(dependencies))
{
    finishTimer_.setSingleShot(true);
    finishTimer_.setInterval(kFinishDelayMs);
    QObject::connect(&finishTimer_, &QTimer::timeout, &finishTimer_, [this] { flushFinishes(); });
}

void MessageNotificationPresenter::attachPushStores(std::shared_ptr<PushRequestStore> ledger,
                                                    std::shared_ptr<BackgroundPushDigest> digest)
{
    flushFinishes();
    d_.ledger = std::move(ledger);
    d_.digest = std::move(digest);
}

MessageNotificationPresenter::~MessageNotificationPresenter()
{
    flushFinishes();
    for (QTimer* timer : std::as_const(summaryPollTimers_))
        delete timer;
}

void MessageNotificationPresenter::scheduleFinishes()
{
    if (d_.ledger && d_.ledger->hasLaterFinishes() && !finishTimer_.isActive())
        finishTimer_.start();
}

void MessageNotificationPresenter::flushFinishes()
{
    finishTimer_.stop();
    if (d_.ledger)
        d_.ledger->flushFinishes();
}

qint64 MessageNotificationPresenter::now() const
{
    return d_.nowMs ? d_.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString MessageNotificationPresenter::formatBody(const QString& text) const
{
    if (d_.formatBody)
        return d_.formatBody(text);
    const QString simplified = text.simplified();
    return simplified.isEmpty() ? kPlaceholder : simplified;
}

bool MessageNotificationPresenter::isSocialRoom(const QString& roomId) const
{
    return d_.isSocialRoomId && d_.isSocialRoomId(roomId);
}

std::optional<QString> MessageNotificationPresenter::activeQueueUser() const
{
    return d_.ledger ? d_.ledger->readActiveUser() : std::nullopt;
}

NotificationSettings MessageNotificationPresenter::getSettingsForUser(const std::optional<QString>& userId) const
{
    return d_.settings ? d_.settings(userId) : NotificationSettings{};
}

std::shared_ptr<platform::LocalNotificationService> MessageNotificationPresenter::service()
{
    if (looked_)
        return service_;
    looked_ = true;
    try {
        service_ = d_.notifications ? d_.notifications() : nullptr;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Error initializing local notifications: "_s + QString::fromUtf8(error.what());
    }
    return service_;
}

QCoro::Task<MessageNotificationPresenter::Shown> MessageNotificationPresenter::show(
    platform::LocalNotification notification)
{
    auto desktop = service();
    if (!desktop)
        co_return Shown{0, u"no desktop notification service"_s};
    std::pair<quint32, QString> answer = co_await ShowAwaiter(desktop, std::move(notification));
    co_return Shown{answer.first, answer.second};
}

void MessageNotificationPresenter::withdraw(quint32 id)
{
    if (auto desktop = service())
        desktop->withdraw(id);
}

void MessageNotificationPresenter::recordEventForRoom(const QString& roomId, const QString& eventId)
{
    if (roomId.isEmpty() || eventId.isEmpty())
        return;
    if (!roomEvents_.contains(roomId))
        roomOrder_.append(roomId);
    QStringList& events = roomEvents_[roomId];
    if (!events.contains(eventId))
        events.append(eventId);
    if (events.size() > kEventsPerRoom)
        events.removeFirst();
    while (roomOrder_.size() > kMaxRooms)
        roomEvents_.remove(roomOrder_.takeFirst());
}

void MessageNotificationPresenter::recordConversationMessage(const QString& key, ConversationMessage message)
{
    if (!conversations_.contains(key))
        conversationOrder_.append(key);
    auto& history = conversations_[key];
    history.append(std::move(message));
    while (history.size() > kHistoryPerConversation)
        history.removeFirst();
    while (conversationOrder_.size() > kMaxConversations)
        conversations_.remove(conversationOrder_.takeFirst());
}

QStringList MessageNotificationPresenter::conversationLines(const QString& targetUserId, const QString& roomId) const
{
    QStringList lines;
    for (const auto& message : conversations_.value(targetUserId + u'|' + roomId))
        lines << message.text;
    return lines;
}

std::optional<QString> MessageNotificationPresenter::payloadOf(const OsNotificationRequest& request)
{
    NotificationPayload local;
    if (!request.roomId.isEmpty())
        local.roomId = request.roomId;
    if (!request.eventId.isEmpty())
        local.eventId = request.eventId;
    if (!request.targetUserId.isEmpty())
        local.targetUserId = request.targetUserId;
    if (request.social) {
        local.route = request.social->route;
        local.socialPostId = request.social->postId;
        local.socialCommentId = request.social->commentId;
        local.socialKind = request.social->kind;
    }
    if (local.roomId || local.eventId || nonEmpty(local.route) || local.targetUserId || nonEmpty(local.socialPostId))
        return encodeLocalNavigationPayload(local);
    return std::nullopt;
}

bool MessageNotificationPresenter::waitsForAvatar(const OsNotificationRequest& request,
                                                  const std::function<bool()>& preview) const
{
    return nonEmpty(request.senderAvatarMxc) && !request.targetUserId.isEmpty() && d_.pictures
        && !d_.pictures->hasAvatar(request.targetUserId, *request.senderAvatarMxc) && preview();
}

QCoro::Task<bool> MessageNotificationPresenter::showNotification(OsNotificationRequest request)
{
    std::weak_ptr<int> alive = life_;
    const bool isSocial = request.social.has_value();

    QString stage = u"local_received"_s;
    if (request.isMediaRefresh)
        stage = u"media_refresh"_s;
    NotificationDiagnostics::record(request.eventId, kMain, request.roomId, stage, {request.targetUserId, {}, {}});

    // 4. The same event (or the same texts and target) within 15 s is shown once. Only a notification without
    // an event id needs its payload text for the key; the others encode it when they are shown.
    QString dedupKey = request.eventId;
    if (dedupKey.isEmpty()) {
        dedupKey = request.title + u"::"_s + request.body + u"::"_s
            + payloadOf(request).value_or(u"null"_s);
    }
    const qint64 shownAt = now();
    // Swept only when its oldest key may have expired: a burst of a thousand events pays for no sweep.
    if (!recentShows_.isEmpty() && (shownAt - recentShowsOldest_) / 1000 > kDedupWindowMs / 1000) {
        recentShowsOldest_ = shownAt;
        for (auto it = recentShows_.begin(); it != recentShows_.end();) {
            if ((shownAt - it.value()) / 1000 > kDedupWindowMs / 1000) {
                it = recentShows_.erase(it);
            } else {
                recentShowsOldest_ = std::min(recentShowsOldest_, it.value());
                ++it;
            }
        }
    }
    if (!request.isMediaRefresh) {
        if (recentShows_.contains(dedupKey)) {
            NotificationDiagnostics::record(request.eventId, kMain, request.roomId, u"dedup"_s,
                                            {request.targetUserId, u"suppressed"_s, {}});
            co_return false;
        }
        if (recentShows_.isEmpty())
            recentShowsOldest_ = shownAt;
        recentShows_.insert(dedupKey, shownAt);
        recentShowsOldest_ = std::min(recentShowsOldest_, shownAt);
    }

    // 5. A picture arriving after the event was read or withdrawn does not bring it back.
    if (request.isMediaRefresh && !request.roomId.isEmpty() && !request.eventId.isEmpty() && d_.ledger
        && !d_.ledger->canUpdateClaim(request.roomId, request.eventId)) {
        NotificationDiagnostics::record(request.eventId, kMain, request.roomId, u"media_refresh"_s,
                                        {request.targetUserId, u"suppressed_tombstone"_s, {}});
        notificationConsole(u"🔇 Stale media refresh suppressed: claim is tombstoned or cancelled"_s);
        co_return false;
    }

    // 6. Another account became active since the event arrived.
    const std::optional<QString> activeUser = activeQueueUser();
    if (!request.targetUserId.isEmpty() && nonEmpty(activeUser) && *activeUser != request.targetUserId) {
        notificationConsole(u"🔇 Stale notification blocked after account change"_s);
        giveBack(dedupKey, request.isMediaRefresh);
        co_return false;
    }

    // 7. Rooms whose push rule says not to notify stay quiet; a social notification of a social room follows
    // the social settings instead. When the rule cannot be read the show is dropped and its key freed.
    const bool checkMute = !request.roomId.isEmpty() && (!isSocial || !isSocialRoom(request.roomId));
    if (checkMute && d_.isRoomMuted) {
        bool muted = false;
        bool unreadable = false;
        try {
            muted = co_await d_.isRoomMuted(request.roomId);
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Error reading the room's push rule: "_s + errorType(error);
            unreadable = true;
        }
        if (alive.expired())
            co_return false;
        if (unreadable) {
            giveBack(dedupKey, request.isMediaRefresh);
            co_return false;
        }
        if (muted) {
            notificationConsole(u"[NOTIFDIAG] isolate=main stage=muted decision=suppressed"_s);
            co_return false;
        }
    }

    // A message announced while others are on their way joins them: their claims are taken together and the
    // shows of one conversation that piled up become one show of the newest. What waits here is the request
    // and its place in the burst, no work of its own.
    const bool claims = d_.ledger && !request.isMediaRefresh && !request.isPromoted && !request.roomId.isEmpty()
        && !request.eventId.isEmpty() && !request.targetUserId.isEmpty();
    const auto preview = [&] { return getSettingsForUser(request.targetUserId).showMessagePreview; };
    if (claims && !isSocial && !waitsForAvatar(request, preview))
        co_return co_await joinBurst(std::move(request), std::move(dedupKey));
    co_return co_await presentAlone(std::move(request), std::move(dedupKey), shownAt);
}

void MessageNotificationPresenter::giveBack(const QString& dedupKey, bool isMediaRefresh)
{
    // A suppressed or failed show gives its key back, so that a later attempt may show it.
    if (!isMediaRefresh)
        recentShows_.remove(dedupKey);
}

QCoro::Task<bool> MessageNotificationPresenter::presentAlone(OsNotificationRequest request, QString dedupKey,
                                                             qint64 shownAt)
{
    std::weak_ptr<int> alive = life_;
    const QString roomId = request.roomId;
    const QString eventId = request.eventId;
    const QString targetUserId = request.targetUserId;

    // The main context claims the event's alert before it raises one, as the background handler does: a push
    // of the event that arrives from now on stays quiet, and an event the summary card already announced is
    // left to it. A promotion holds its own claim already.
    std::optional<QString> claim;
    if (d_.ledger && !request.isMediaRefresh && !request.isPromoted && !roomId.isEmpty() && !eventId.isEmpty()
        && !targetUserId.isEmpty()) {
        claim = d_.ledger->beginPromotionClaim(roomId, eventId, targetUserId);
        if (!claim) {
            NotificationDiagnostics::record(eventId, kMain, roomId, u"claim"_s, {targetUserId, u"suppressed"_s, {}});
            co_return false;
        }
        if (d_.ledger->isClaimedBySummary(roomId, eventId, std::nullopt)) {
            d_.ledger->finishPromotionClaim(*claim, false);
            co_return false;
        }
    }
    const auto finishClaim = [this, claim](bool delivered) {
        if (claim && d_.ledger)
            d_.ledger->finishPromotionClaim(*claim, delivered);
    };

    const Noted noted = note(request, shownAt);

    // 13. The sender's avatar, waited for a little.
    if (waitsForAvatar(request, [&] { return noted.preview; })) {
        try {
            co_await platform::async::withTimeout(d_.pictures->resolveAvatar(targetUserId, *request.senderAvatarMxc),
                                                  std::chrono::milliseconds(kAvatarWaitMs));
        } catch (const std::exception&) {
            // Shown without it.
        }
        if (alive.expired())
            co_return false;
    }

    Composed composed = compose(request, noted, shownAt);
    const quint32 id = composed.notification.appId;

    // 25. Show.
    Shown shown = co_await show(std::move(composed.notification));
    if (alive.expired())
        co_return false;
    if (shown.id == 0) {
        giveBack(dedupKey, request.isMediaRefresh);
        finishClaim(false);
        qWarning().noquote() << u"⚠️ Error showing local notification: "_s + shown.error;
        co_return false;
    }
    finishClaim(true);
    shownIds_.insert(id);
    NotificationDiagnostics::record(eventId, kMain, roomId, u"local_show"_s, {targetUserId, noted.presetId, true});

    // 26. The picture of a media message follows when it arrives.
    if (!request.isMediaRefresh && composed.awaitsPicture)
        refreshWithMediaWhenReady(request, id);
    co_return true;
}

MessageNotificationPresenter::Noted MessageNotificationPresenter::note(const OsNotificationRequest& request,
                                                                       qint64 shownAt)
{
    const QString& roomId = request.roomId;
    const bool isSocial = request.social.has_value();
    Noted noted;

    // 8-9. Texts and settings.
    std::optional<QString> target;
    if (!request.targetUserId.isEmpty())
        target = request.targetUserId;
    const NotificationSettings settings = getSettingsForUser(target);
    noted.preset = settings.soundPreset;
    if (!roomId.isEmpty())
        noted.preset = settings.presetForRoom(roomId);
    noted.presetId = NotificationSoundPresets::id(noted.preset);
    noted.preview = settings.showMessagePreview;
    noted.enableSound = settings.enableSound;
    noted.enableVibration = settings.enableVibration;

    // 10-11. Group and room bookkeeping.
    noted.groupKey = groupKeyOf(request);
    recordEventForRoom(roomId, request.eventId);

    // 12. No message content stays in memory while previews are off.
    if (!noted.preview) {
        conversations_.clear();
        conversationOrder_.clear();
        if (d_.pictures)
            d_.pictures->clear(std::nullopt);
    }

    // 14-15. The conversation.
    const QString senderName = request.senderName.value_or(QString());
    noted.conversationMode = !isSocial && noted.preview && !roomId.isEmpty() && !senderName.isEmpty()
        && !request.targetUserId.isEmpty();
    if (noted.conversationMode && !request.isMediaRefresh) {
        QString senderKey = request.senderId.value_or(QString());
        if (senderKey.isEmpty())
            senderKey = senderName;
        qint64 receivedAt = shownAt;
        if (request.receivedAt)
            receivedAt = request.receivedAt->toMSecsSinceEpoch();
        const QString historyText = formatBody(request.conversationMessageBody.value_or(request.body));
        recordConversationMessage(request.targetUserId + u'|' + roomId,
                                  {senderKey, senderName, request.senderAvatarMxc, historyText, receivedAt});
    }
    return noted;
}

QString MessageNotificationPresenter::groupKeyOf(const OsNotificationRequest& request)
{
    if (request.social) {
        QString subject = request.social->postId;
        if (subject.isEmpty())
            subject = request.roomId;
        if (subject.isEmpty())
            subject = u"feed"_s;
        return u"vanu_social_group_"_s + subject;
    }
    if (request.roomId.isEmpty())
        return u"vanu_general_group"_s;
    return u"vanu_room_group_"_s + request.roomId;
}

MessageNotificationPresenter::Composed MessageNotificationPresenter::compose(const OsNotificationRequest& request,
                                                                             const Noted& noted, qint64 shownAt)
{
    const QString& roomId = request.roomId;
    const QString& eventId = request.eventId;
    const QString& targetUserId = request.targetUserId;
    const bool isSocial = request.social.has_value();
    const bool preview = noted.preview;
    const QString senderName = request.senderName.value_or(QString());
    const QString conversationKey = targetUserId + u'|' + roomId;
    const std::optional<QString> payloadText = payloadOf(request);
    Composed composed;
    platform::LocalNotification& notification = composed.notification;

    // 16-17. Pictures.
    const bool mediaEligible = preview && !eventId.isEmpty() && !targetUserId.isEmpty();
    std::optional<QByteArray> picture;
    if (mediaEligible && d_.pictures)
        picture = d_.pictures->peekPreview(targetUserId, eventId);
    composed.awaitsPicture = mediaEligible && !picture;
    QByteArray largeIcon;
    if (preview && !targetUserId.isEmpty() && d_.pictures)
        largeIcon = d_.pictures->avatarOrInitial(targetUserId, request.senderAvatarMxc, senderName);

    // 18. Buttons.
    if (preview && !roomId.isEmpty()) {
        if (isSocial) {
            const QString kind = request.social->kind;
            const bool reactionLike = kind == u"reaction" || kind == u"comment_reaction" || kind == u"profile_like";
            if (!reactionLike && (!request.social->postId.isEmpty() || !eventId.isEmpty())) {
                notification.actions.append({u"vanu.action.reply"_s, u"Bình luận"_s, true,
                                             u"Viết bình luận phản hồi..."_s});
                notification.actions.append({u"vanu.action.like"_s, u"❤️ Thích"_s, false, {}});
            }
            notification.actions.append({u"vanu.action.mark_read"_s, u"Đã đọc"_s, false, {}});
        } else {
            notification.actions.append({u"vanu.action.reply"_s, u"Trả lời"_s, true, u"Nhập tin nhắn trả lời..."_s});
            notification.actions.append({u"vanu.action.like"_s, u"👍"_s, false, {}});
            notification.actions.append({u"vanu.action.mark_read"_s, u"Đã đọc"_s, false, {}});
        }
    }

    // 19-20. Sound: quiet for a promotion or a media refresh; an alert-once notification already shown is
    // replaced without a sound.
    const bool quiet = request.isPromoted || request.isMediaRefresh;
    NotificationAlertChannel channel = NotificationAlertChannel::silent();
    if (!quiet) {
        channel = NotificationAlertChannel::forSettings(
            noted.enableSound, noted.enableVibration,
            {noted.presetId, NotificationSoundPresets::label(noted.preset)});
    }
    bool alertOnce = quiet;
    if (!quiet && noted.conversationMode)
        alertOnce = conversations_.value(conversationKey).size() > 1;

    // 24. The id.
    quint32 id = 0;
    if (!eventId.isEmpty())
        id = NotificationId::forSource(eventId);
    else if (payloadText)
        id = NotificationId::forSource(*payloadText);
    else
        id = NotificationId::forSource(QString::number(shownAt / 1000));

    notification.appId = id;
    notification.group = noted.groupKey;
    notification.payload = payloadText.value_or(QString());
    notification.silent = !channel.playSound || (alertOnce && shownIds_.contains(id));
    if (channel.playSound && channel.soundResource && d_.soundFile)
        notification.soundFile = d_.soundFile(noted.preset);
    // 21. Style: the media preview, else the conversation's lines, else the body alone.
    if (preview) {
        notification.title = request.title;
        notification.body = formatBody(request.body);
        if (picture)
            notification.image = *picture;
        else
            notification.image = largeIcon;
        if (!picture && noted.conversationMode) {
            const bool group = nonEmpty(request.roomName) && *request.roomName != senderName;
            for (const auto& message : conversations_.value(conversationKey)) {
                if (group)
                    notification.conversationLines << message.senderName + u": "_s + message.text;
                else
                    notification.conversationLines << message.text;
            }
        }
    } else {
        notification.title = kAppName;
        notification.body = kPlaceholder;
        if (isSocial)
            notification.body = kSocialPlaceholder;
    }
    return composed;
}

// ---- announcements that pile up ----

struct MessageNotificationPresenter::BurstItem
{
    OsNotificationRequest request;
    QString dedupKey;
    bool done = false;
    bool shown = false;
    std::coroutine_handle<> waiting;

    void resolve(bool result)
    {
        if (done)
            return;
        done = true;
        shown = result;
        if (auto handle = std::exchange(waiting, nullptr))
            handle.resume();
    }
};

bool MessageNotificationPresenter::BurstAwaiter::await_ready() const noexcept
{
    return item->done;
}

void MessageNotificationPresenter::BurstAwaiter::await_suspend(std::coroutine_handle<> waiting) noexcept
{
    item->waiting = waiting;
}

bool MessageNotificationPresenter::BurstAwaiter::await_resume() const noexcept
{
    return item->shown;
}

MessageNotificationPresenter::BurstAwaiter MessageNotificationPresenter::joinBurst(OsNotificationRequest request,
                                                                                   QString dedupKey)
{
    auto item = std::make_shared<BurstItem>();
    item->request = std::move(request);
    item->dedupKey = std::move(dedupKey);
    // The burst is worked off on a later turn of the event loop, once every announcement of the sync that
    // brought it has joined.
    if (burst_.empty()) {
        QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(life_)] {
            if (!alive.expired())
                workOffBurst();
        });
    }
    burst_.push_back(item);
    return BurstAwaiter{std::move(item)};
}

void MessageNotificationPresenter::workOffBurst()
{
    std::vector<std::shared_ptr<BurstItem>> items = std::exchange(burst_, {});
    if (items.empty())
        return;
    std::weak_ptr<int> alive = life_;

    // The claims of the whole burst in one transaction; an event another context holds stays quiet here.
    QList<OwnedAlertTarget> targets;
    targets.reserve(qsizetype(items.size()));
    for (const auto& item : items)
        targets.append({item->request.roomId, item->request.eventId, item->request.targetUserId});
    const QList<std::optional<QString>> claims = d_.ledger ? d_.ledger->beginMainClaims(targets)
                                                           : QList<std::optional<QString>>(targets.size());

    // Every claimed event is remembered and joins its conversation's history, in the order announced; the
    // newest of each conversation is shown and stands for the ones before it.
    struct Group
    {
        QList<qsizetype> members;
        Noted noted;
    };
    QHash<QString, qsizetype> groupIndex;
    std::vector<Group> groups;
    const qint64 shownAt = now();
    std::vector<std::shared_ptr<BurstItem>> quiet;
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
        const OsNotificationRequest& request = items[size_t(i)]->request;
        if (!claims[i]) {
            NotificationDiagnostics::record(request.eventId, kMain, request.roomId, u"claim"_s,
                                            {request.targetUserId, u"suppressed"_s, {}});
            quiet.push_back(items[size_t(i)]);
            continue;
        }
        Noted noted = note(request, shownAt);
        auto at = groupIndex.constFind(noted.groupKey);
        if (at == groupIndex.constEnd()) {
            at = groupIndex.insert(noted.groupKey, qsizetype(groups.size()));
            groups.push_back({});
        }
        Group& group = groups[size_t(*at)];
        group.members.append(i);
        group.noted = std::move(noted);
    }

    // The shows' claims are finished together once every show of the burst was answered, and only then do
    // the callers hear: what they read from the ledger is final. A failed show gives its claims back at once;
    // the claims of delivered ones ride on the ledger's next transaction, the next burst's claims when the
    // announcements follow one another, else the finish timer's.
    struct Answers
    {
        std::shared_ptr<PushRequestStore> ledger;
        MessageNotificationPresenter* presenter = nullptr;
        std::weak_ptr<int> alive;
        size_t outstanding = 0;
        QStringList delivered;
        QStringList failed;
        std::vector<std::pair<std::shared_ptr<BurstItem>, bool>> callers;

        void answered(size_t groups)
        {
            outstanding -= groups;
            if (outstanding != 0)
                return;
            if (ledger) {
                ledger->finishPromotionClaims(failed, false);
                if (alive.expired()) {
                    ledger->finishPromotionClaims(delivered, true);
                } else {
                    ledger->finishPromotionClaimsLater(delivered);
                    presenter->scheduleFinishes();
                }
            }
            // Resumed from a copy: one of the callers may let go of what holds this state.
            const auto waiting = std::move(callers);
            for (const auto& [item, shown] : waiting)
                item->resolve(shown);
        }
    };
    auto answers = std::make_shared<Answers>();
    answers->ledger = d_.ledger;
    answers->presenter = this;
    answers->alive = alive;
    answers->outstanding = groups.size();

    size_t issued = 0;
    for (; issued < groups.size(); ++issued) {
        // A caller that heard its answer at once may have let go of the presenter.
        if (alive.expired())
            break;
        const Group& group = groups[issued];
        std::vector<std::shared_ptr<BurstItem>> members;
        QStringList tokens;
        for (qsizetype i : group.members) {
            members.push_back(items[size_t(i)]);
            tokens.append(*claims[i]);
        }
        const OsNotificationRequest& newest = members.back()->request;
        Composed composed = compose(newest, group.noted, shownAt);
        // The app id of each member's event, worked out once (a digest each): the newest is the show's own.
        std::vector<quint32> appIds;
        appIds.reserve(members.size());
        for (size_t i = 0; i + 1 < members.size(); ++i) {
            appIds.push_back(NotificationId::forSource(members[i]->request.eventId));
            composed.notification.mergedAppIds.append(appIds.back());
        }
        appIds.push_back(composed.notification.appId);
        const QString presetId = group.noted.presetId;
        const bool awaitsPicture = composed.awaitsPicture && d_.pictures;
        showThen(std::move(composed.notification), [this, alive, answers, members = std::move(members),
                                                     appIds = std::move(appIds), tokens = std::move(tokens),
                                                     presetId, awaitsPicture](quint32 id, const QString& error) {
            const bool delivered = id != 0 && !alive.expired();
            (delivered ? answers->delivered : answers->failed) += tokens;
            for (const auto& item : members)
                answers->callers.emplace_back(item, delivered);
            if (!alive.expired()) {
                if (!delivered)
                    qWarning().noquote() << u"⚠️ Error showing local notification: "_s + error;
                for (size_t m = 0; m < members.size(); ++m) {
                    const OsNotificationRequest& request = members[m]->request;
                    if (!delivered) {
                        giveBack(members[m]->dedupKey, false);
                        continue;
                    }
                    shownIds_.insert(appIds[m]);
                    NotificationDiagnostics::record(request.eventId, kMain, request.roomId, u"local_show"_s,
                                                    {request.targetUserId, presetId, true});
                }
                // 26. The picture of a media message follows when it arrives.
                if (delivered && awaitsPicture) {
                    for (size_t m = 0; m < members.size(); ++m)
                        refreshWithMediaWhenReady(members[m]->request, appIds[m]);
                }
            }
            answers->answered(1);
        });
    }
    // Groups not shown because the presenter went: their claims are given back.
    for (size_t rest = issued; rest < groups.size(); ++rest) {
        for (qsizetype i : groups[rest].members) {
            answers->failed.append(*claims[i]);
            answers->callers.emplace_back(items[size_t(i)], false);
        }
    }
    if (issued < groups.size())
        answers->answered(groups.size() - issued);
    // The callers of the events left quiet hear last: one of them may let go of the presenter.
    for (const auto& item : quiet)
        item->resolve(false);
}

void MessageNotificationPresenter::showThen(platform::LocalNotification notification,
                                            std::function<void(quint32, const QString&)> done)
{
    auto desktop = service();
    if (!desktop) {
        done(0, u"no desktop notification service"_s);
        return;
    }
    // Answered once, whether the service answers inside show() or later.
    auto answered = std::make_shared<bool>(false);
    auto once = [answered, done](quint32 id, QString error) {
        if (std::exchange(*answered, true))
            return;
        done(id, error);
    };
    try {
        desktop->show(notification, once);
    } catch (const std::exception& error) {
        once(0, QString::fromUtf8(error.what()));
    }
}

void MessageNotificationPresenter::refreshWithMediaWhenReady(OsNotificationRequest request, quint32 id)
{
    if (!d_.pictures)
        return;
    const QString key = request.targetUserId + u'|' + request.eventId;
    if (mediaRefreshKeys_.contains(key))
        return;
    mediaRefreshKeys_.insert(key);
    std::weak_ptr<int> alive = life_;
    [](MessageNotificationPresenter* self, std::weak_ptr<int> alive, OsNotificationRequest request, QString key,
       quint32) -> QCoro::Task<void> {
        const qint64 started = self->now();
        try {
            while (self->now() - started < kMediaWaitMs) {
                co_await sleepFor(kMediaPollMs);
                if (alive.expired())
                    co_return;
                if (!self->getSettingsForUser(request.targetUserId).showMessagePreview)
                    break;
                if (self->d_.pictures->peekPreview(request.targetUserId, request.eventId)) {
                    request.isMediaRefresh = true;
                    co_await self->showNotification(request);
                    if (alive.expired())
                        co_return;
                    notificationConsole(u"🖼️ [OS Notification] Replaced card with image preview"_s);
                    break;
                }
            }
        } catch (const std::exception& error) {
            notificationConsole(u"ℹ️ Notification media refresh skipped: "_s + errorType(error));
        }
        if (!alive.expired())
            self->mediaRefreshKeys_.remove(key);
    }(this, alive, std::move(request), key, id);
}

QCoro::Task<void> MessageNotificationPresenter::cancelForEvent(QString eventId, std::optional<QString> roomId)
{
    if (eventId.isEmpty())
        co_return;
    ++summaryGeneration_;
    const QString suffix = u'|' + eventId;
    for (const QString& key : summaryPollTimers_.keys()) {
        if (key.endsWith(suffix))
            stopPollTimer(key);
    }
    try {
        if (!nonEmpty(roomId)) {
            roomId.reset();
            for (const QString& room : std::as_const(roomOrder_)) {
                if (roomEvents_.value(room).contains(eventId)) {
                    roomId = room;
                    break;
                }
            }
        }
        if (d_.ledger)
            d_.ledger->tombstoneAlerts(eventId, roomId);
        withdraw(NotificationId::forSource(eventId));
        if (roomId) {
            const QString room = *roomId;
            auto queued = serialize([this, room, eventId] { return refreshDigestAfterEventRead(room, eventId); });
            co_await std::move(queued);
        }
        notificationConsole(u"[NOTIFDIAG] isolate=main stage=cancel_event"_s);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Error cancelling notification for event: "_s + errorType(error);
    }
}

QCoro::Task<void> MessageNotificationPresenter::cancelForRoom(QString roomId)
{
    if (roomId.isEmpty())
        co_return;
    std::weak_ptr<int> alive = life_;
    try {
        co_await refreshDigestAfterRoomRead(roomId);
        if (alive.expired())
            co_return;
        const QStringList events = roomEvents_.take(roomId);
        roomOrder_.removeOne(roomId);
        if (events.isEmpty())
            co_return;
        for (const QString& eventId : events) {
            co_await cancelForEvent(eventId, roomId);
            if (alive.expired())
                co_return;
        }
        notificationConsole(u"[NOTIFDIAG] isolate=main stage=cancel_room"_s);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Error cancelling notifications for room: "_s + errorType(error);
    }
}

void MessageNotificationPresenter::clearConversationHistory(const std::optional<QString>& accountId)
{
    if (d_.pictures)
        d_.pictures->clear(accountId);
    if (!nonEmpty(accountId)) {
        conversations_.clear();
        conversationOrder_.clear();
        return;
    }
    const QString prefix = *accountId + u'|';
    for (auto it = conversationOrder_.begin(); it != conversationOrder_.end();) {
        if (it->startsWith(prefix)) {
            conversations_.remove(*it);
            it = conversationOrder_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- the summary card ----

QCoro::Task<void> MessageNotificationPresenter::runAfter(std::weak_ptr<int> alive,
                                                         platform::async::SharedTask<void> previous,
                                                         std::function<QCoro::Task<void>()> job)
{
    if (previous.isValid()) {
        try {
            co_await previous;
        } catch (...) {
            // One failed job never holds up the next.
        }
    }
    // A job starts on a later turn of the event loop, never inside the call that queued it, so that a read or a
    // resume that follows at once still overtakes it.
    co_await sleepFor(0);
    // The presenter went while the job waited: its work goes with it.
    if (alive.expired())
        co_return;
    co_await job();
}

// Every caller makes its job into the queued task first and awaits only the task: GCC 12 destroys a capturing
// lambda handed over inside a co_await expression once more than it built it, which releases its captured
// strings (an event id the read state still holds) once too often.
QCoro::Task<void> MessageNotificationPresenter::serialize(std::function<QCoro::Task<void>()> job)
{
    platform::async::SharedTask<void> mine(runAfter(life_, summaryQueueTail_, std::move(job)));
    summaryQueueTail_ = mine;
    co_await mine;
}

QCoro::Task<void> MessageNotificationPresenter::updateSummarySilently(SummaryNotificationUpdate update)
{
    const quint64 generation = summaryGeneration_;
    auto queued = serialize([this, update, generation] { return updateSummaryJob(update, generation); });
    co_await std::move(queued);
}

void MessageNotificationPresenter::stopPollTimer(const QString& key)
{
    if (QTimer* timer = summaryPollTimers_.take(key)) {
        timer->stop();
        timer->deleteLater();
    }
}

void MessageNotificationPresenter::pollPendingClaim(const SummaryNotificationUpdate& update, quint64 generation)
{
    const QString key = update.targetUserId + u'|' + update.roomId + u'|' + update.eventId;
    stopPollTimer(key);
    auto* timer = new QTimer;
    timer->setInterval(kPollIntervalMs);
    summaryPollTimers_.insert(key, timer);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [this, key, update, generation, ticks] {
        if (++*ticks > kPollTicks || generation != summaryGeneration_) {
            stopPollTimer(key);
            return;
        }
        const std::optional<QString> state = d_.ledger->summaryClaimState(update.roomId, update.eventId);
        if (state == u"pending")
            return;
        stopPollTimer(key);
        if (state == u"shown" && generation == summaryGeneration_)
            updateSummarySilently(update);
    });
    timer->start();
}

QCoro::Task<void> MessageNotificationPresenter::updateSummaryJob(SummaryNotificationUpdate update, quint64 generation)
{
    std::weak_ptr<int> alive = life_;
    try {
        if (generation != summaryGeneration_ || !d_.ledger || !d_.digest)
            co_return;
        NotificationDiagnostics::record(update.eventId, kMain, update.roomId, u"summary_update"_s,
                                        {update.targetUserId, {}, {}});
        const std::optional<QString> activeUser = activeQueueUser();
        if (!update.targetUserId.isEmpty() && nonEmpty(activeUser) && *activeUser != update.targetUserId) {
            notificationConsole(u"🔇 Stale notification blocked after account change"_s);
            co_return;
        }
        const std::optional<QString> state = d_.ledger->summaryClaimState(update.roomId, update.eventId);
        if (generation != summaryGeneration_)
            co_return;
        if (state == u"pending") {
            pollPendingClaim(update, generation);
            NotificationDiagnostics::record(update.eventId, kMain, update.roomId, u"summary_update"_s,
                                            {update.targetUserId, u"waiting"_s, {}});
            co_return;
        }
        const auto eligible = [&] {
            return d_.ledger->canUpdateClaim(update.roomId, update.eventId)
                && d_.digest->isOnlyEvent(update.roomId, update.eventId);
        };
        if (!eligible()) {
            NotificationDiagnostics::record(update.eventId, kMain, update.roomId, u"summary_update"_s,
                                            {update.targetUserId, u"ineligible"_s, {}});
            co_return;
        }
        const bool preview = getSettingsForUser(update.targetUserId).showMessagePreview;
        platform::LocalNotification card;
        card.appId = NotificationId::kSummary;
        card.group = SummaryCard::kThreadId;
        card.silent = true;
        if (preview) {
            card.title = update.title;
            card.body = update.body;
        } else {
            card.title = kAppName;
            card.body = kPlaceholder;
            if (update.isSocialNotification)
                card.body = kSocialPlaceholder;
        }
        std::optional<QByteArray> picture;
        if (preview && !update.targetUserId.isEmpty() && d_.pictures)
            picture = d_.pictures->peekPreview(update.targetUserId, update.eventId);
        if (picture)
            card.image = *picture;
        // Checked again right before the show: a read or a resume may have overtaken this job.
        if (generation != summaryGeneration_ || !eligible() || generation != summaryGeneration_)
            co_return;
        NotificationPayload local;
        local.roomId = update.roomId;
        local.eventId = update.eventId;
        local.targetUserId = update.targetUserId;
        if (update.social) {
            local.route = update.social->route;
            local.socialPostId = update.social->postId;
            local.socialCommentId = update.social->commentId;
            local.socialKind = update.social->kind;
        }
        card.payload = encodeLocalNavigationPayload(local);
        Shown shown = co_await show(card);
        if (alive.expired())
            co_return;
        NotificationDiagnostics::record(update.eventId, kMain, update.roomId, u"summary_update_show"_s,
                                        {update.targetUserId, {}, shown.id != 0});
        if (shown.id == 0)
            co_return;
        // Shown after the event was read or the app resumed: undone at once.
        if (!d_.ledger->canUpdateClaim(update.roomId, update.eventId) || generation != summaryGeneration_) {
            withdraw(NotificationId::kSummary);
            co_return;
        }
        if (!update.isMediaRefresh && !picture && !update.targetUserId.isEmpty() && preview)
            refreshSummaryWithMediaWhenReady(update);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Error updating summary silently: "_s + errorType(error);
    }
}

void MessageNotificationPresenter::refreshSummaryWithMediaWhenReady(SummaryNotificationUpdate update)
{
    if (!d_.pictures)
        return;
    const QString key = update.targetUserId + u'|' + update.eventId;
    if (summaryMediaRefreshKeys_.contains(key))
        return;
    summaryMediaRefreshKeys_.insert(key);
    [](MessageNotificationPresenter* self, std::weak_ptr<int> alive, SummaryNotificationUpdate update,
       QString key) -> QCoro::Task<void> {
        const qint64 started = self->now();
        while (self->now() - started < kMediaWaitMs) {
            co_await sleepFor(kMediaPollMs);
            if (alive.expired())
                co_return;
            if (!self->getSettingsForUser(update.targetUserId).showMessagePreview)
                break;
            if (self->d_.pictures->peekPreview(update.targetUserId, update.eventId)) {
                update.isMediaRefresh = true;
                co_await self->updateSummarySilently(update);
                break;
            }
        }
        if (!alive.expired())
            self->summaryMediaRefreshKeys_.remove(key);
    }(this, life_, std::move(update), key);
}

QCoro::Task<bool> MessageNotificationPresenter::promoteClaimedEventToRichNotification(OsNotificationRequest request)
{
    std::weak_ptr<int> alive = life_;
    if (request.targetUserId.isEmpty()) {
        notificationConsole(u"[PushAlert] promoteClaimedEventToRichNotification fail-closed: missing targetUserId"_s);
        co_return false;
    }
    std::optional<QString> token;
    if (d_.ledger)
        token = d_.ledger->beginPromotionClaim(request.roomId, request.eventId, request.targetUserId);
    if (!token) {
        notificationConsole(u"[PushAlert] promoteClaimedEventToRichNotification: ineligible or tombstoned"_s);
        co_return false;
    }
    request.isPromoted = true;
    request.isMediaRefresh = false;
    request.social.reset();
    bool shown = false;
    try {
        shown = co_await showNotification(request);
    } catch (const std::exception& error) {
        notificationConsole(u"[PushAlert] promoteClaimedEventToRichNotification show error: "_s
                            + QString::fromUtf8(error.what()));
    }
    if (alive.expired())
        co_return false;
    d_.ledger->finishPromotionClaim(*token, shown);
    if (!shown)
        co_return false;
    std::optional<BackgroundPushSummary> remaining;
    if (d_.digest)
        remaining = d_.digest->clearEvent(request.roomId, request.eventId);
    co_await presentRemainingDigest(remaining);
    co_return true;
}

QCoro::Task<void> MessageNotificationPresenter::presentRemainingDigest(std::optional<BackgroundPushSummary> remaining)
{
    try {
        if (!remaining) {
            withdraw(NotificationId::kSummary);
            co_return;
        }
        platform::LocalNotification card;
        card.appId = NotificationId::kSummary;
        card.group = SummaryCard::kThreadId;
        card.title = u"Tin nhắn mới"_s;
        card.body = remaining->text;
        card.silent = true;
        co_await show(card);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Error refreshing background digest: "_s + errorType(error);
    }
}

QCoro::Task<void> MessageNotificationPresenter::refreshDigestAfterRoomRead(QString roomId)
{
    ++summaryGeneration_;
    auto queued = serialize([this, roomId]() -> QCoro::Task<void> {
        if (!d_.digest)
            co_return;
        try {
            std::optional<BackgroundPushSummary> remaining = d_.digest->clearRoom(roomId);
            co_await presentRemainingDigest(remaining);
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Error refreshing background digest: "_s + errorType(error);
        }
    });
    co_await std::move(queued);
}

QCoro::Task<void> MessageNotificationPresenter::refreshDigestAfterEventRead(QString roomId, QString eventId)
{
    if (!d_.digest || !d_.ledger)
        co_return;
    if (d_.ledger->summaryClaimState(roomId, eventId) != u"tombstone" || !d_.digest->containsEvent(roomId, eventId))
        co_return;
    std::optional<BackgroundPushSummary> remaining = d_.digest->clearEvent(roomId, eventId);
    co_await presentRemainingDigest(remaining);
}

QCoro::Task<void> MessageNotificationPresenter::cancelBackgroundSummaryOnResume()
{
    ++summaryGeneration_;
    auto queued = serialize([this]() -> QCoro::Task<void> {
        for (const QString& key : summaryPollTimers_.keys())
            stopPollTimer(key);
        try {
            withdraw(NotificationId::kSummary);
            if (d_.digest)
                d_.digest->clear();
            if (d_.ledger)
                d_.ledger->tombstoneAlerts();
            notificationConsole(u"🔕 [OS Notification] Đã thu hồi thẻ tổng hợp nền khi mở app"_s);
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Error cancelling background summary on resume: "_s + errorType(error);
        }
        co_return;
    });
    co_await std::move(queued);
}

QCoro::Task<bool> MessageNotificationPresenter::isClaimedBySummary(QString roomId, QString eventId,
                                                                   std::optional<QString> userId)
{
    co_return d_.ledger && d_.ledger->isClaimedBySummary(roomId, eventId, userId);
}

QCoro::Task<bool> MessageNotificationPresenter::canUpdateClaim(QString roomId, QString eventId, bool allowPending)
{
    co_return d_.ledger && d_.ledger->canUpdateClaim(roomId, eventId, allowPending);
}

QCoro::Task<bool> MessageNotificationPresenter::isOnlyDigestEvent(QString roomId, QString eventId)
{
    co_return d_.digest && d_.digest->isOnlyEvent(roomId, eventId);
}

QCoro::Task<std::optional<QByteArray>> MessageNotificationPresenter::resolveMediaPreview(QString userId,
    QString eventId, std::optional<matrix::Event> event)
{
    if (!d_.pictures)
        co_return std::nullopt;
    std::optional<QByteArray> preview = co_await d_.pictures->resolvePreview(userId, eventId, std::move(event));
    co_return preview;
}

} // namespace zv
