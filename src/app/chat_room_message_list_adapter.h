#pragma once

#include "features/chat_room/message_list/chat_message_list_access.h"

namespace zv {

class MatrixRoomService;
class MatrixService;

namespace platform::state {
class ProviderContainer;
}

// The message list's access over the process's Matrix service and room service: each followed timeline is a
// timeline notifier of its own (one lease on the room's open timeline), read marking and receipts go through the
// room service's read state, the hidden-message list through the preferences store, the bars under thread roots
// read the thread summary providers (none without a provider container).
class ChatRoomMessageListAdapter final : public ChatMessageListAccess
{
public:
    // `providers` gives the active text catalogue; without it the Vietnamese one counts.
    ChatRoomMessageListAdapter(MatrixService& matrix, MatrixRoomService& rooms,
        platform::state::ProviderContainer* providers = nullptr);

    std::unique_ptr<ChatTimelineFeed> watchTimeline(const QString& roomId) override;
    bool roomServiceExists() const override { return true; }
    QCoro::Task<bool> loadMoreMessages(QString roomId) override;
    void markAsRead(const QString& roomId, const MarkAsReadOptions& options) override;
    std::map<QString, QList<ReadReceiptInfo>> readReceipts(const QString& roomId,
        const std::vector<const TimelineMessage*>& messages) override;
    QString signedInUserId() const override;
    quint64 sessionGeneration() const override;
    ChatPreferences chatPreferences() const override;
    L10n::Language language() const override;
    QStringList preferenceStringList(const QString& key) const override;
    bool isThreadOpen(const QString& roomId, const QString& threadRootId) const override;
    std::vector<ThreadSummary> threadSummaries(const QString& roomId) override;
    void watchThreadSummaries(const QString& roomId, QObject* context, std::function<void()> onChange) override;

private:
    MatrixService& matrix_;
    MatrixRoomService& rooms_;
    platform::state::ProviderContainer* providers_;
};

} // namespace zv
