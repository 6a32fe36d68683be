#pragma once

#include "features/chat_room/bubbles/bubble_services.h"

namespace zv {

class ClientRoomFeed;

// The conversation rows' taps over the process's room service, Matrix client and media saver.
class ChatRoomBubblesAdapter final : public BubbleServices
{
public:
    explicit ChatRoomBubblesAdapter(ClientRoomFeed& feed);

    QCoro::Task<KeyRequestOutcome> requestKeyForMessage(QString roomId, QString eventId) override;
    std::optional<RoomSends::RetryAction> messageRetry(const QString& roomId, const TimelineMessage& message) override;
    bool claimManualRoomBackupRetry(const QString& roomId) override;
    void attemptDecryptionRetry(const QString& roomId) override;
    bool isEventStillUndecrypted(const QString& roomId, const QString& eventId) const override;
    std::optional<QString> homeserverMediaMxc(const QUrl& link) const override;
    void downloadAndSave(const QString& eventId, const QString& fileName, const std::optional<QString>& mediaAddress,
                         const QString& roomId, SnackBarHost* messenger) override;
    void askAiAboutFile(QWidget* context, const QString& eventId, const QString& fileName, const QString& roomId,
                        const std::optional<QString>& mediaAddress) override;

private:
    ClientRoomFeed& feed_;
};

} // namespace zv
