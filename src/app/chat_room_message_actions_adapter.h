#pragma once

#include "features/chat_room/message_actions/message_action_services.h"

#include <memory>

namespace zv {

class QuickMessageTemplates;
class MatrixRoomService;
class MatrixService;

// The message menus' services over the Matrix service and the process's room service: redaction rights from the
// room's power levels, pins, stars, reactions, recall, reports, the personal cloud, reminders and forwarding.
// The user's own quick-message templates are the sealed QuickMessageTemplates of the signed-in account. A room service that is not the application's answers nothing and refuses every action.
class ChatRoomMessageActionsAdapter final : public MessageActionServices
{
public:
    ChatRoomMessageActionsAdapter(MatrixService& matrix, MatrixRoomService& rooms);
    ~ChatRoomMessageActionsAdapter() override;

    bool roomServiceExists() const override;
    QString signedInUserId() const override;
    quint64 sessionGeneration() const override;
    bool canRedactOthers(const QString& roomId) const override;
    bool isMessagePinned(const QString& roomId, const QString& eventId) const override;
    bool isMessageStarred(const QString& eventId) const override;
    bool isPersonalRoom(const QString& roomId) const override;
    QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId) override;
    QCoro::Task<bool> togglePin(QString roomId, QString eventId) override;
    QCoro::Task<bool> toggleStar(QString roomId, TimelineMessage message) override;
    QCoro::Task<bool> deleteMessage(QString eventId, QString roomId, QString reason) override;
    QCoro::Task<void> reportEvent(QString roomId, QString eventId, QString reason) override;
    QCoro::Task<QString> saveToPersonalVault(QString roomId, TimelineMessage message) override;
    QCoro::Task<std::optional<MessageReminderOutcome>> addReminder(TimelineMessage message, QDateTime when,
        QString roomId) override;
    std::vector<RoomInfo> forwardTargets() const override;
    QCoro::Task<QString> forwardMessage(QString sourceRoomId, QString targetRoomId, TimelineMessage message) override;
    QStringList preferenceStringList(const QString& key) const override;
    bool setPreferenceStringList(const QString& key, const QStringList& value) override;
    QCoro::Task<QStringList> quickTemplates() override;
    QCoro::Task<void> addQuickTemplate(QString text) override;

private:
    class MatrixRoomServiceImpl* impl() const;

    MatrixService& matrix_;
    MatrixRoomService& rooms_;
    std::unique_ptr<QuickMessageTemplates> templates_;
};

} // namespace zv
