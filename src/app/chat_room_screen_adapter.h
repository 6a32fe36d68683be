#pragma once

#include "features/chat_room/chat_room_access.h"

#include <QPointer>

namespace zv {

class ClientRoomFeed;
class MatrixRoomService;
class MatrixRoomServiceImpl;
class WorkspaceServices;

namespace platform::state {
class ProviderContainer;
}

// The room service's implementation behind the interface; null when the process runs another one.
MatrixRoomServiceImpl* roomServiceImpl(MatrixRoomService& rooms);
// Whether the room is the user's personal room by the room creation's test; false without a service or for a
// room it does not hold.
bool isPersonalChatRoom(const MatrixRoomServiceImpl* rooms, const QString& roomId);

// The conversation screen's access to the process's room service (its active room, read state, room
// creation's personal-room test and room actions), to the Matrix session, the preferences store, the
// session's presence repository and the shell's record of the room whose banners are held back.
class MatrixChatRoomAccess final : public ChatRoomAccess
{
public:
    MatrixChatRoomAccess(ClientRoomFeed& feed, WorkspaceServices& workspace,
                         platform::state::ProviderContainer& providers);

    bool roomServiceExists() const override;
    QString signedInUserId() const override;
    QString ownRoomName(const QString& roomId) const override;
    quint64 sessionGeneration() const override;
    void recordActiveRoom(const QString& roomId) override;
    void clearActiveRoom(const QString& roomId) override;
    void showRoomOnScreen(const void* view, const QString& roomId) override;
    void leaveScreen(const void* view) override;
    void trimTimelines() override;
    void markAsRead(const QString& roomId, const MarkAsReadOptions& options) override;
    void cancelSystemNotifications(const QString& roomId) override;
    bool isPersonalRoom(const QString& roomId) const override;
    bool isInvite(const QString& roomId) const override;
    bool holdsRoom(const QString& roomId) const override;
    QString calleeUserId(const QString& roomId) const override;
    void refreshPresence(const QString& userId) override;
    QCoro::Task<void> joinRoom(QString roomId) override;
    QCoro::Task<bool> leaveRoom(QString roomId) override;
    QCoro::Task<QString> sendVoiceMessage(QString roomId, VoiceMessageInfo info) override;
    QCoro::Task<QString> sendAudioFile(QString roomId, QByteArray bytes, QString fileName, QString mimeType) override;
    std::shared_ptr<VoicePlayerServices> voicePlayerServices() override;
    QCoro::Task<std::optional<QString>> sendLocation(QString roomId, QString body, QString geoUri) override;
    QCoro::Task<std::optional<QString>> sendPoll(QString roomId, MatrixPoll poll) override;
    QCoro::Task<std::optional<QString>> sendTask(QString roomId, MatrixTask task) override;

private:
    // The room service's implementation; null when the process runs another one.
    MatrixRoomServiceImpl* rooms() const;

    ClientRoomFeed& feed_;
    QPointer<WorkspaceServices> workspace_;
    platform::state::ProviderContainer& providers_;
    std::shared_ptr<VoicePlayerServices> voiceMedia_;
};

} // namespace zv
