#pragma once

#include "core/matrix/rooms/chat_room_sort_options.h"
#include "platform/state/state_holder.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace zv {

class MatrixSessionAccess;

// The room-list order of one signed-in user (or of nobody): the choice stored in the preferences store under
// chatRoomSortPreferencesKey, handed to the room service so that its lists follow it.
//
// Created (by chatRoomSortOptionsProvider) for the user signed in at that moment, with the room service's
// current order as its state; the user's stored choice replaces it at once when there is one. Every change
// is made the state first (listeners see it at once), then handed to the room service, then stored. Setting
// the value it already has touches nothing. Failures of the store are logged to the debug console and leave
// the order in force. The room service keeps the last order across an account switch until the next user's
// holder hands over that user's choice.
class ChatRoomSortOptionsNotifier final : public platform::state::StateHolder<ChatRoomSortOptions>
{
public:
    // `session` may be null (no room service to hand the order to).
    ChatRoomSortOptionsNotifier(std::optional<QString> userId, MatrixSessionAccess* session);

    void setMode(ChatRoomSortMode mode);
    void setKeepPinnedOrder(bool keep);
    void setDeprioritizeMuted(bool deprioritize);
    void update(const ChatRoomSortOptions& options);
    void resetToDefault();

    // The preferences key this holder reads and writes.
    QString preferencesKey() const { return prefsKey_; }

private:
    void load();
    void persist(const ChatRoomSortOptions& options);
    void handToRoomService(const ChatRoomSortOptions& options, bool emitList) const;

    QString prefsKey_;
    QPointer<MatrixSessionAccess> session_;
};

} // namespace zv
