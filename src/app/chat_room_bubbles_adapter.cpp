#include "app/chat_room_bubbles_adapter.h"

#include "app/client_room_feed.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/media_saver/media_saver.h"
#include "features/chat_media/media_ai_flow.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"

namespace zv {

namespace {

QCoro::Task<void> flowQuietly(QCoro::Task<void> flow)
{
    // The flow reports its own outcome on the screen; a failure only leaves a log line.
    try {
        co_await std::move(flow);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("⚠️ [MediaAiFlow] failed: ") + QString::fromUtf8(error.what());
    }
}

} // namespace

ChatRoomBubblesAdapter::ChatRoomBubblesAdapter(ClientRoomFeed& feed) : feed_(feed) {}

QCoro::Task<BubbleServices::KeyRequestOutcome> ChatRoomBubblesAdapter::requestKeyForMessage(QString roomId, QString eventId)
{
    MatrixRoomServiceImpl* rooms = feed_.roomServiceImpl();
    if (!rooms)
        co_return KeyRequestOutcome::unavailable;
    auto asking = rooms->timelines().requestKeyForMessage(roomId, eventId);
    const ManualKeyRequestOutcome outcome = co_await std::move(asking);
    switch (outcome) {
    case ManualKeyRequestOutcome::requested:
        co_return KeyRequestOutcome::requested;
    case ManualKeyRequestOutcome::alreadyRequested:
        co_return KeyRequestOutcome::alreadyRequested;
    case ManualKeyRequestOutcome::unavailable:
        break;
    }
    co_return KeyRequestOutcome::unavailable;
}

std::optional<RoomSends::RetryAction> ChatRoomBubblesAdapter::messageRetry(const QString& roomId,
    const TimelineMessage& message)
{
    MatrixRoomServiceImpl* rooms = feed_.roomServiceImpl();
    if (!rooms)
        return std::nullopt;
    return rooms->sends().messageRetry(roomId, message);
}

bool ChatRoomBubblesAdapter::claimManualRoomBackupRetry(const QString& roomId)
{
    MatrixRoomServiceImpl* rooms = feed_.roomServiceImpl();
    return rooms && rooms->timelines().claimManualRoomBackupRetry(roomId);
}

void ChatRoomBubblesAdapter::attemptDecryptionRetry(const QString& roomId)
{
    if (MatrixRoomServiceImpl* rooms = feed_.roomServiceImpl())
        runQuietly(rooms->timelines().redecryptStuckEvents(roomId));
}

bool ChatRoomBubblesAdapter::isEventStillUndecrypted(const QString& roomId, const QString& eventId) const
{
    MatrixRoomServiceImpl* rooms = feed_.roomServiceImpl();
    return rooms && rooms->timelines().isEventStillUndecrypted(roomId, eventId);
}

std::optional<QString> ChatRoomBubblesAdapter::homeserverMediaMxc(const QUrl& link) const
{
    matrix::Client* client = feed_.matrix().currentClient();
    if (!client)
        return std::nullopt;
    const auto mxc = matrix::mxcFromMediaUrl(client->api(), link);
    if (!mxc)
        return std::nullopt;
    return mxc->toString();
}

void ChatRoomBubblesAdapter::downloadAndSave(const QString& eventId, const QString& fileName,
                                             const std::optional<QString>& mediaAddress, const QString& roomId,
                                             SnackBarHost* messenger)
{
    // A file card carries its media as the homeserver's download address; the saver reads only mxc addresses,
    // so an address on the signed-in homeserver's media paths is handed over as its mxc URI.
    std::optional<QString> address = mediaAddress;
    if (address && !address->startsWith(u"mxc://"))
        if (auto mxc = homeserverMediaMxc(QUrl(*address)))
            address = std::move(mxc);
    runQuietly(MediaSaver::instance().downloadAndSave(eventId, fileName, address, roomId, messenger));
}

void ChatRoomBubblesAdapter::askAiAboutFile(QWidget* context, const QString& eventId, const QString& fileName,
                                            const QString& roomId, const std::optional<QString>& mediaAddress)
{
    const std::optional<RoomInfo> room = feed_.roomService().getRoomInfoById(roomId);
    // A room the client does not know counts as encrypted: its content is not sent without the user's consent.
    const bool encrypted = !room || room->isEncrypted;
    flowQuietly(MediaAiFlow::startFlow(context, eventId, fileName, encrypted, roomId, std::nullopt, mediaAddress));
}

} // namespace zv
