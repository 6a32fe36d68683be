#include "app/media_saver_binding.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/matrix_media_session.h"
#include "core/matrix/room_media_access.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/session/matrix_service.h"
#include "core/media/files/media_file_actions.h"
#include "core/media_saver/media_saver.h"
#include "platform/matrix/client/client.h"
#include "shared/widgets/shared_widget_services.h"
#include "shared/widgets/vanu_toast.h"

#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// One account session of the Matrix service: its user and generation. It is current while the service still
// runs that session; afterwards nothing of it may be used.
struct AccountSession
{
    QPointer<MatrixService> matrix;
    QString userId;
    qint64 generation = 0;

    matrix::Client* client() const
    {
        if (!matrix || matrix->sessionGeneration() != generation || matrix->currentUserId() != userId)
            return nullptr;
        return matrix->currentClient();
    }
};

// The homeserver and access token of one account session; not ready once the session ended.
class AccountMediaSession final : public MatrixMediaSession
{
public:
    explicit AccountMediaSession(AccountSession session) : session_(std::move(session)) {}

    bool isReady() const override
    {
        const matrix::Client* client = session_.client();
        return client && !client->accessToken().isEmpty();
    }

    std::optional<QUrl> homeserverUrl() const override
    {
        const matrix::Client* client = session_.client();
        if (!client || client->homeserver().isEmpty())
            return std::nullopt;
        return client->homeserver();
    }

    std::optional<QString> accessToken() const override
    {
        const matrix::Client* client = session_.client();
        if (!client || client->accessToken().isEmpty())
            return std::nullopt;
        return client->accessToken();
    }

private:
    AccountSession session_;
};

// The room service's attachment bytes for one account session; bytes that arrive after the session ended are
// dropped.
class AccountRoomMedia final : public RoomMediaAccess
{
public:
    AccountRoomMedia(AccountSession session, QPointer<MatrixRoomServiceImpl> rooms)
        : session_(std::move(session)), rooms_(std::move(rooms))
    {
    }

    QCoro::Task<AttachmentDownload> downloadAttachmentBytes(const QString& roomId, const QString& eventId) override
    {
        // The arguments are copied before the first suspension: the caller's may be gone by then.
        const AccountSession session = session_;
        const QPointer<MatrixRoomServiceImpl> rooms = rooms_;
        const QString room = roomId;
        const QString event = eventId;
        if (!session.client() || !rooms)
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        auto downloading = rooms->media().downloadAttachment(room, event);
        AttachmentDownload download = co_await std::move(downloading);
        if (!session.client())
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        co_return download;
    }

private:
    AccountSession session_;
    QPointer<MatrixRoomServiceImpl> rooms_;
};

// The room service's bytes of a message while the session lasts. A coroutine of its own, so that it holds copies
// of what it uses however long the load takes.
QCoro::Task<std::optional<QByteArray>> roomMediaBytes(AccountSession session, QPointer<MatrixRoomServiceImpl> rooms,
    QString roomId, TimelineMessage message)
{
    if (!session.client() || !rooms)
        co_return std::nullopt;
    auto loading = rooms->media().getMediaBytes(std::move(roomId), std::move(message));
    std::optional<QByteArray> bytes = co_await std::move(loading);
    if (!session.client())
        co_return std::nullopt;
    co_return bytes;
}

// The file actions of one account session: the room service's media bytes while the session lasts, and toasts
// over the calling view.
MediaFileActions::Environment fileActionsFor(AccountSession session, QPointer<MatrixRoomServiceImpl> rooms)
{
    MediaFileActions::Environment environment;
    environment.toast = [](QObject* context, const QString& text) {
        if (auto* view = qobject_cast<QWidget*>(context))
            VanuToast::show(view, text);
    };
    if (!rooms)
        return environment;
    environment.roomMediaBytes = [session, rooms](QString roomId, TimelineMessage message) {
        return roomMediaBytes(session, rooms, std::move(roomId), std::move(message));
    };
    return environment;
}

} // namespace

MediaSaverBinding::MediaSaverBinding(MatrixService& matrix, MatrixRoomServiceImpl* rooms, QObject* parent)
    : QObject(parent), matrix_(&matrix), rooms_(rooms)
{
    // Whatever an earlier run left in the private folders (a recording cut short, a copy made for sharing) is
    // removed before anyone is bound.
    MediaSaver::instance().clearShareCache();
    connect(&matrix, &MatrixService::stateAssigned, this, &MediaSaverBinding::follow);
    follow();
}

MediaSaverBinding::~MediaSaverBinding()
{
    MediaSaver::instance().setRoomMediaAccess(nullptr);
    MediaSaver::instance().setMatrixSession(nullptr, {});
    MediaFileActions::setEnvironment({});
    SharedWidgetServices::setMediaSession(nullptr);
}

void MediaSaverBinding::follow()
{
    const std::optional<QString> user = matrix_ ? matrix_->currentUserId() : std::nullopt;
    if (!user) {
        unbind();
        return;
    }
    const qint64 generation = matrix_->sessionGeneration();
    if (user == boundUser_ && generation == boundGeneration_)
        return;
    const AccountSession session{matrix_, *user, generation};
    auto mediaSession = std::make_shared<AccountMediaSession>(session);
    MediaSaver::instance().setRoomMediaAccess(rooms_ ? std::make_shared<AccountRoomMedia>(session, rooms_) : nullptr);
    MediaSaver::instance().setMatrixSession(mediaSession, [session]() -> std::optional<QString> {
        if (!session.client())
            return std::nullopt;
        return session.userId;
    });
    SharedWidgetServices::setMediaSession(mediaSession);
    MediaFileActions::setEnvironment(fileActionsFor(session, rooms_));
    boundUser_ = user;
    boundGeneration_ = generation;
}

void MediaSaverBinding::unbind()
{
    if (!boundUser_)
        return;
    MediaSaver::instance().setRoomMediaAccess(nullptr);
    MediaSaver::instance().setMatrixSession(nullptr, {});
    SharedWidgetServices::setMediaSession(nullptr);
    MediaFileActions::setEnvironment(fileActionsFor(AccountSession{}, nullptr));
    // Decrypted files the signed-out user prepared for sharing, and a recording left behind, do not outlive the
    // session.
    MediaSaver::instance().clearShareCache(*boundUser_);
    boundUser_.reset();
    boundGeneration_ = -1;
}

} // namespace zv
