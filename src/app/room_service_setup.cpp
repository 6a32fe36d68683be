#include "app/room_service_setup.h"

#include "core/matrix/threads/open_thread_registry.h"

#include "core/connectivity/connectivity_service.h"

#include "app/notification_push_setup.h"
#include "app/notification_wiring.h"
#include "core/notifications/context/notification_context_writer_service.h"
#include "core/notifications/push/push_notification_service.h"

#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/room_admin/matrix_room_administration.h"
#include "core/matrix/room_admin/room_administration_provider.h"
#include "core/matrix/crypto/devices/engine_session_repair.h"
#include "core/matrix/face/matrix_face_directory_backend.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/sync/auto_member_loader.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/matrix/sync/fast_room_list_controller.h"
#include "core/matrix/sync/message_read_evidence.h"
#include "core/matrix/sync/room_members_snapshot_store.h"
#include "core/matrix/threads/thread_providers.h"
#include "core/matrix/threads/thread_read_markers.h"
#include "core/matrix/session/matrix_session_hooks.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "app/notification_presentation_setup.h"
#include "app/social_service_setup.h"
#include "core/matrix/social/social_room_directory.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "core/notifications/presentation/message_notification_presenter.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "core/sign_in/sign_in_completion.h"
#include "core/voip/call_history_projection.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/voip/call_kit_service.h"
#include "core/voip/webrtc_service.h"
#include "core/voip_media/turn_credentials_service.h"

#include <QPointer>

namespace zv {

namespace {

// The session resets the room service when an account signs in, switches or signs out.
class RoomResetSessionHooks final : public MatrixSessionHooks
{
public:
    explicit RoomResetSessionHooks(MatrixRoomServiceImpl& service) : service_(&service) {}
    ~RoomResetSessionHooks() override
    {
        // The source reads the session these hooks served.
        if (installedUserSource_) {
            LocalDecryptedMessageStore::setCurrentUserIdResolver({});
            LocalMediaCacheService::setUserIdResolver({});
        }
    }

    // The signed-in user's notification settings become the current ones.
    QCoro::Task<void> loadNotificationSettings(QString userId) override
    {
        co_await NotificationSettingsService::instance().loadSettingsForUser(std::move(userId));
    }

    // Sign-out and account switch: the native call UI's calls end, the media of any call is released and the
    // account's TURN credentials are forgotten.
    QCoro::Task<void> endAllCalls() override
    {
        TurnCredentialsService::instance().clear();
        co_await CallKitService::instance().endAllCalls();
        co_await WebRTCService::instance().hangUp();
    }

    // The pusher of the account that starts syncing, and its removal at sign-out.
    QCoro::Task<void> registerMatrixPusher(matrix::Client* client) override
    {
        if (NotificationPushSetup* push = NotificationPushSetup::current()) {
            auto registering = push->push().registerMatrixPusher(client);
            co_await std::move(registering);
        }
    }

    QCoro::Task<void> unregisterMatrixPusher(matrix::Client* client) override
    {
        if (NotificationPushSetup* push = NotificationPushSetup::current()) {
            auto removing = push->push().unregisterMatrixPusher(client);
            co_await std::move(removing);
        }
    }

    QCoro::Task<void> clearNotificationContext() override
    {
        if (NotificationPushSetup* push = NotificationPushSetup::current())
            push->contextWriter()->clearAll();
        co_return;
    }

    void resetRoomService(bool rebindListeners) override
    {
        // The room service forgets the thread receipts it sent; the opened-at markers in memory go with them.
        resetThreadReadStateForAccountSwitch();
        if (service_)
            service_->resetForNewAccount(rebindListeners);
    }

    // The signed-out user's opened-at markers of threads.
    QCoro::Task<void> clearThreadReadMarkers(QString userId) override
    {
        ThreadReadMarkerStore::instance().clearForUser(userId);
        // The threads the signed-out account had open go with it.
        OpenThreadRegistry::resetAccount(userId);
        co_return;
    }

    void resetThreadReadState() override
    {
        resetThreadReadStateForAccountSwitch();
        if (service_)
            service_->readState().resetThreadReceiptGate();
    }

    // Decrypted bodies, room snapshots and media bytes are scoped to the session's user.
    void setCurrentUserSource(std::function<QString()> currentUserId) override
    {
        LocalMediaCacheService::setUserIdResolver(currentUserId);
        LocalDecryptedMessageStore::setCurrentUserIdResolver(std::move(currentUserId));
        installedUserSource_ = true;
    }

    // The user's media cache (memory, sealed files and their key), or every user's when no user is known.
    QCoro::Task<void> clearMediaCache(QString userId) override
    {
        LocalMediaCacheService& cache = LocalMediaCacheService::instance();
        if (userId.isEmpty()) {
            auto clearing = cache.clearCache();
            co_await std::move(clearing);
        } else {
            auto clearing = cache.clearUserCache(userId);
            co_await std::move(clearing);
        }
    }

    // A purge of one user's data, or of everyone's when no user is known.
    QCoro::Task<void> clearDecryptedMessages(QString userId) override
    {
        LocalDecryptedMessageStore& store = LocalDecryptedMessageStore::instance();
        if (userId.isEmpty())
            store.clearAll();
        else
            store.clearUserStore(userId);
        co_return;
    }

    // The replaced account's conversations and pictures leave the notifications' memory.
    QCoro::Task<void> clearConversationHistory(QString userId) override
    {
        std::optional<QString> account;
        if (!userId.isEmpty())
            account = userId;
        NotificationPresentationSetup::instance().presenter()->clearConversationHistory(account);
        co_return;
    }

    // After each sync that finished without error: the own public wall's upkeep, in the background; whatever
    // happens in it stays there.
    void autoSyncMyPublicWall() override { runQuietly(configuredSocialService().autoSyncMyPublicWall()); }

    // The sync loop's health is what the connection banner and the presence online test read.
    void reportSyncSuccess() override { ConnectivityService::instance().reportSyncSuccess(); }
    void reportSyncError(std::exception_ptr error) override { ConnectivityService::instance().reportSyncError(error); }

    // Upload jobs made more than 7 days ago go at every start, whichever account they belong to.
    QCoro::Task<void> purgeExpiredUploads() override
    {
        co_await MediaUploadJournal::instance().purgeExpired();
    }

    // A signed-out account's upload jobs, staged attachments and journal key go with it.
    QCoro::Task<void> clearUploadJournal(QString userId) override
    {
        co_await MediaUploadJournal::instance().clearAccount(std::move(userId));
    }

private:
    QPointer<MatrixRoomServiceImpl> service_;
    bool installedUserSource_ = false;
};

// What a completed sign-in resets: the service, then its providers in order.
class CompletedSignInRoomService final : public AccountBoundRoomService
{
public:
    explicit CompletedSignInRoomService(MatrixRoomServiceImpl& service) : service_(&service) {}

    void resetForNewAccount() override
    {
        if (service_)
            service_->resetForNewAccount();
    }

    QList<const platform::state::ProviderBase*> accountBoundProviders() const override
    {
        return {&matrixRoomServiceProvider, &roomListStreamProvider, &roomListProvider, &roomAdministrationProvider};
    }

private:
    QPointer<MatrixRoomServiceImpl> service_;
};

} // namespace

namespace {

// The neighbours this build has: OS notifications through the desktop's notification service, the read
// evidence of receipts, the in-app banner bus, the poll and task payload readers, the call entries and the social
// network's rooms, and the face directory room (kept out of the list and of notifications). Voice metadata and
// session repair come with their own subsystems.
RoomServiceNeighbours neighboursOf(MatrixService& matrix)
{
    RoomServiceNeighbours neighbours;
    neighbours.delivery = NotificationPresentationSetup::instance().presenter();
    neighbours.banners = InAppNotificationService::sink();
    if (NotificationPushSetup* push = NotificationPushSetup::current()) {
        NotificationPresentationSetup::instance().attachPushStores(&push->push().pushRequests(),
                                                                  &push->push().digest());
    }
    neighbours.readEvidence = std::make_shared<MessageReadEvidence>();
    neighbours.calls = std::make_shared<MatrixCallHistoryProjection>();
    neighbours.social = configuredSocialService(matrix).roomDirectory();
    neighbours.faceDirectory = std::make_shared<FaceDirectoryRoomRecognizer>();
    if (NotificationPushSetup* push = NotificationPushSetup::current())
        neighbours.notificationContext = push->contextWriter();
    neighbours.repair = std::make_shared<EngineSessionRepair>(matrix.cryptoService());
    return neighbours;
}

// The member snapshots load through the room service's member request; the wall clock times their 300 s and
// 250 ms rules and the automatic loader's queue.
void wireMemberSnapshots(MatrixService& matrix, MatrixServiceSessionAccess& access, MatrixRoomServiceImpl& service)
{
    static SystemRoomServiceClock clock;
    const QPointer<MatrixRoomServiceImpl> rooms(&service);
    matrix.setRoomMembersRequest([rooms](QString roomId) -> QCoro::Task<std::vector<matrix::Member>> {
        if (!rooms)
            throw MatrixServiceError(QStringLiteral("Matrix client not initialized"));
        return rooms->getRoomMembers(std::move(roomId));
    });
    matrix.setRoomMembersSnapshotStoreFactory([](RoomMembersFullLoad fullLoad, RoomLookup lookup) {
        return std::make_unique<MatrixRoomMembersSnapshotStore>(std::move(fullLoad), std::move(lookup), clock);
    });
    access.setAutoMemberLoaderFactory([](EnsureFullMembers ensure) {
        return std::make_unique<QueuedAutoMemberLoader>(std::move(ensure), clock);
    });
}

// The engine's repair of mismatched sessions reads the rooms' open timelines and has their messages rebuilt.
void wireSessionRepair(MatrixService& matrix, MatrixRoomServiceImpl& service)
{
    const QPointer<MatrixRoomServiceImpl> rooms(&service);
    matrix.cryptoService().bindRoomRepair({
        .timelineFor = [rooms](const QString& roomId) -> std::optional<std::vector<matrix::Event>> {
            return rooms ? rooms->timelines().timelineFor(roomId) : std::nullopt;
        },
        .invalidateDecryptedBodyCache = [rooms](const QStringList& eventIds) {
            if (rooms)
                rooms->bodies().invalidateDecryptedBodyCache(eventIds);
        },
        .refreshTimeline = [rooms](const QString& roomId) {
            if (rooms)
                rooms->timelines().refreshTimeline(roomId);
        },
    });
}

} // namespace

RoomServiceSetup::RoomServiceSetup(MatrixService& matrix, MatrixServiceSessionAccess& access)
    : matrix_(matrix), access_(access), service_(std::make_unique<MatrixRoomServiceImpl>(matrix, neighboursOf(matrix)))
{
    access_.attachRoomService(service_.get());
    // The social service reaches the room list's rows, push settings and room keys through the room service.
    configuredSocialService(matrix_).attachRoomService(service_.get());
    attachRoomAdministration();
    access_.setSlidingRoomListControllerFactory([](SlidingSyncFetch fetch) {
        return std::make_unique<FastRoomListController>(std::move(fetch));
    });
    SignInCompletion::setRoomService(std::make_shared<CompletedSignInRoomService>(*service_));
    matrix_.setHooks(std::make_shared<RoomResetSessionHooks>(*service_));
    wireMemberSnapshots(matrix_, access_, *service_);
    NotificationPresentationSetup::instance().attachRoomService(service_.get());
    NotificationWiring::attachRoomService(service_.get());
    wireSessionRepair(matrix_, *service_);
    // Rows that show the own name refresh after the own contact profile was saved.
    QObject::connect(&configuredSocialService(matrix_), &MatrixSocialService::ownProfileSaved, service_.get(),
        [rooms = service_.get()] { rooms->notifyRoomListChanged(); });
    attachThreadFacts(makeRoomServiceThreadFacts(*service_, &access_));
    service_->hooks().showIncomingCall = [](const QString& callId, const QString& avatarUrl,
                                             const QString& callerName, bool isVideo, const QString& roomId) {
        runQuietly(CallKitService::instance().showIncomingCall(callId, avatarUrl, callerName, isVideo, roomId));
    };
}

// The room administration follows the room service's client; screens reach it through its provider.
void RoomServiceSetup::attachRoomAdministration()
{
    administration_ = std::make_unique<MatrixRoomAdministration>(*service_);
    setProcessRoomAdministration(administration_.get());
}

RoomServiceSetup::~RoomServiceSetup()
{
    setProcessRoomAdministration(nullptr);
    administration_.reset();
    attachThreadFacts(nullptr);
    NotificationPresentationSetup::instance().attachRoomService(nullptr);
    NotificationWiring::attachRoomService(nullptr);
    matrix_.cryptoService().bindRoomRepair({});
    matrix_.setHooks(nullptr);
    matrix_.setRoomMembersRequest({});
    SignInCompletion::setRoomService(nullptr);
    access_.setSlidingRoomListControllerFactory(nullptr);
    access_.attachRoomService(nullptr);
}

} // namespace zv
