#pragma once

// A room service for message actions that answers at once and records nothing: for tests and benchmarks that
// look at the screen's side of an action, not at the service.

#include "features/chat_room/message_actions/message_action_services.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>
#include <vector>

namespace zv::test {

class QuietActionServices final : public MessageActionServices
{
public:
    explicit QuietActionServices(QString userId)
        : userId_(std::move(userId))
    {
    }

    bool roomServiceExists() const override { return true; }
    QString signedInUserId() const override { return userId_; }
    quint64 sessionGeneration() const override { return 1; }
    bool canRedactOthers(const QString&) const override { return true; }
    bool isMessagePinned(const QString&, const QString&) const override { return false; }
    bool isMessageStarred(const QString&) const override { return false; }
    bool isPersonalRoom(const QString&) const override { return false; }
    QCoro::Task<void> sendReaction(QString, QString, QString) override { co_return; }
    QCoro::Task<bool> togglePin(QString, QString) override { co_return true; }
    QCoro::Task<bool> toggleStar(QString, TimelineMessage) override { co_return true; }
    QCoro::Task<bool> deleteMessage(QString, QString, QString) override { co_return true; }
    QCoro::Task<void> reportEvent(QString, QString, QString) override { co_return; }
    QCoro::Task<QString> saveToPersonalVault(QString, TimelineMessage) override { co_return QString(); }
    QCoro::Task<std::optional<MessageReminderOutcome>> addReminder(TimelineMessage, QDateTime, QString) override
    {
        co_return std::nullopt;
    }
    std::vector<RoomInfo> forwardTargets() const override { return {}; }
    QCoro::Task<QString> forwardMessage(QString, QString, TimelineMessage) override { co_return QString(); }
    QStringList preferenceStringList(const QString&) const override { return {}; }
    bool setPreferenceStringList(const QString&, const QStringList&) override { return true; }
    QCoro::Task<QStringList> quickTemplates() override { co_return QStringList(); }
    QCoro::Task<void> addQuickTemplate(QString) override { co_return; }

private:
    QString userId_;
};

} // namespace zv::test
