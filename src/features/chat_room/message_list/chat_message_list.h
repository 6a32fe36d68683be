#pragma once

#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/timeline_message.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/chat_room/message_list/thread_reply_notice.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemView;

namespace zv {

class VoicePlayerServices;

class ChatMessageListAccess;
struct TimelineState;

// The scrolling message list of one room: a virtualised, painted view (newest at the bottom, offset 0 = the
// newest end) with the older-history row at the top, date and session-time separators, the loading, error and
// empty views, the jump-to-newest button ("Mới nhất" / "<n> tin mới") and the thread reply pill.
//
// It follows the room's timeline through the access given, marks the room read as the user sees new messages,
// keeps the message being read in place while rows arrive above or below it, pages older history near the top,
// and jumps to any message of the room (paging history when needed) and flashes it.
//
// The screen owns the rest of the room view: it places the searching row under its header while isJumping()
// holds, the vault filter bar for a self chat (setVaultFilter), and reacts to the requests below. Main thread
// only. The access must outlive the list.
class ChatMessageList : public QWidget
{
    Q_OBJECT

public:
    // What the live player of a tapped voice message uses of the room service.
    void setVoicePlayerServices(std::shared_ptr<VoicePlayerServices> services);
    // `isEmbedded`: the list sits in the wide-window workspace, where it is always visible (thread reply pills).
    ChatMessageList(ChatMessageListAccess& access, QString roomId, bool isEmbedded, QWidget* parent = nullptr);
    ~ChatMessageList() override;

    const QString& roomId() const { return roomId_; }
    // Room change in place: drops the counters, the pill, the jump and the flash, follows the new room's
    // timeline and reloads its hidden messages. The same id does nothing.
    void setRoomId(const QString& roomId);

    // The self chat (told by the room service's personal-room test) may filter by category.
    void setSelfChat(bool isSelfChat);
    bool isSelfChat() const;
    // Where the retry of a failed own message comes from; without one no failed message offers "Gửi lại".
    void setRetrySource(std::function<std::optional<RoomSends::RetryAction>(const TimelineMessage&)> source);
    // Sends the failed own message again ("Gửi lại"); a press while its retry runs is ignored.
    void retry(const TimelineMessage& message);
    // Group rooms show senders' names and avatars on the first bubble of a run.
    void setGroupRoom(bool isGroupRoom);
    // 0 "Tất cả", 1 "Ảnh", 2 "File", 3 "Link", 4 "Văn bản"; only used in the self chat.
    void setVaultFilter(int index);
    int vaultFilter() const;
    // Whether the screen's page is the one in front (narrow windows); pills show only then, or when embedded.
    void setScreenVisible(bool visible);

    // The preference key of the messages hidden on this device: "vanu_hidden_msgs_<user>_<room>", each part with
    // every character outside [a-zA-Z0-9_] made an underscore; "anon" for no user.
    static QString hiddenMessagesKey(const QString& userId, const QString& roomId);
    // Messages hidden on this device, as stored for the signed-in user and this room.
    void reloadHiddenMessages();
    const QSet<QString>& hiddenMessageIds() const;
    // Leaves the message out at once (hidden on this device; the caller stores it).
    void hideMessage(const QString& eventId);

    // After the screen's first frame: marks the room read up to the newest visible main-timeline message.
    void markOpened();

    // Brings the message into view (paging older history when needed) and flashes it for 1500 ms with the
    // query marked; "Không tìm thấy tin nhắn trong lịch sử đã tải" when it cannot be found. A newer jump, a
    // room change, an account switch or a tap on the jump-to-newest button cancels it silently.
    QCoro::Task<void> jumpToMessage(QString eventId, std::optional<QString> searchQuery = std::nullopt);
    // Scrolls to the newest message and clears the new-message counter.
    void scrollToBottom(bool animated = true);

    // The visible messages, newest first (the list, the jump and the in-room search use this one list).
    std::vector<TimelineMessage> visibleMessages() const;
    // One visible message by its event id (a menu or a long press on its row), without copying the others.
    std::optional<TimelineMessage> visibleMessage(const QString& eventId) const;
    // The room's timeline as the list follows it, newest first, hidden and thread messages included (the AI
    // tools and the pinned banner read it); null before the list follows a room.
    const TimelineState* timelineState() const;

    bool isJumping() const;
    bool isLoadingOlder() const;
    bool showJumpToLatest() const;
    int newMessagesBelow() const;
    const std::optional<ThreadReplyNotice>& threadReplyNotice() const;
    void dismissThreadReplyNotice();
    std::optional<QString> highlightedMessageId() const;
    // Distance of the view from the newest end, in pixels.
    qreal scrollOffset() const;
    // The painted view (tests and screenshots).
    QAbstractItemView* view() const;

signals:
    // A retry failed: the screen shows `text` for a few seconds.
    void retryFailed(const QString& text);
    // The list's room timeline changed (the list reads it right after).
    void timelineChanged();
    // The searching row under the header is shown while this is true.
    void jumpingChanged(bool jumping);
    // A thread is to be opened (thread reply pill, a target inside a thread); `eventId` is the reply to locate.
    void openThreadRequested(const QString& threadRootId, const std::optional<QString>& eventId);
    // The receipt avatars of a message were tapped (the read receipts sheet).
    void readReceiptsRequested(const QString& eventId);
    // A tap on a part of a bubble the list does not handle itself (links, files, location, key request, retry,
    // mention pills, sender avatars, selection).
    void bubbleActionRequested(const QString& eventId, const zv::BubbleHit& hit);
    // A message was swiped sideways past the threshold and released: the composer replies to it.
    void replySwiped(const QString& eventId);
    // A message's context menu was asked for at that global position.
    void messageMenuRequested(const QString& eventId, const QPoint& globalPos);
    // A message was held down: `hit` says what lies under the press.
    void messageLongPressed(const QString& eventId, const zv::BubbleHit& hit);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme();
    // Follows the current room's timeline from its present state.
    void follow();
    std::vector<const TimelineMessage*> visibleOf(const std::vector<TimelineMessage>& messages) const;
    bool isShownMessage(const QString& eventId) const;
    // Marks the main timeline read up to the newest visible message outside threads, then the whole room.
    void markRead(const std::vector<const TimelineMessage*>& visible);
    void showWhichView();
    // New rows from the current state, keeping the reader's row in place.
    void rebuild();
    // What a new list brought at its newest end when it is the last list with its newest messages replaced by
    // new or changed ones (none, some or more of them).
    struct Arrivals
    {
        // The new or changed messages at the newest end, visible or not.
        size_t messages = 0;
        // The visible messages among them.
        size_t visible = 0;
        // The newest rows to build again; 0 when every row is to be built.
        size_t rows = 0;
        // The newest rows of the model those replace.
        size_t replaced = 0;
        // The ids of the last list's messages that were replaced.
        std::vector<QString> dropped;
    };
    Arrivals takeArrivals();
    // Rows from the visible list; `arrivals.rows` above 0 builds only the newest rows again.
    void applyRows(bool keepAnchor, Arrivals arrivals);
    // The timeline listener: counts arrivals, marks read, raises thread reply pills, keeps the place.
    void onTimelineChanged();
    void onScrollChanged(qreal offset, qreal maximum);
    void setShowJumpToLatest(bool shown);
    QCoro::Task<void> loadOlderMessages();
    void setJumping(bool jumping);
    void setHighlight(const std::optional<QString>& eventId, const std::optional<QString>& query);

    void flashMessage(const QString& eventId, const std::optional<QString>& query);
    static QCoro::Task<bool> loadPageForJump(QPointer<ChatMessageList> self, std::function<bool()> cancelled,
        QString room);
    bool scrollRowIntoView(const QString& eventId);
    void updateOverlays();
    void placeOverlays();

    struct State;
    std::unique_ptr<State> d_;
    QString roomId_;
};

} // namespace zv
