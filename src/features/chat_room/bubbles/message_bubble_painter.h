#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/threads/thread_summary.h"
#include "core/preferences/chat_preferences.h"
#include "core/theme/app_theme.h"
#include "core/theme/appearance_settings.h"
#include "features/chat_room/bubbles/bubble_text_layout.h"

#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace zv {

class ListAvatarPainter;

// One reader drawn as a small avatar beside a message.
struct BubbleReceipt
{
    QString userId;
    QString displayName;
    std::optional<QString> avatarUrl;
};

// Everything one row of the conversation needs to be measured, painted and hit-tested. The message list builds
// it from its model; the painter keeps nothing of it beyond a bounded layout cache.
struct BubbleRow
{
    TimelineMessage message;
    QString roomId;
    // Grouping with the neighbours: not grouped with the older one / not grouped with the newer one.
    bool firstInGroup = true;
    bool lastInGroup = true;
    // Grouped with the newer neighbour and in the same local minute.
    bool sameMinuteAsNext = false;
    // Group rooms show the sender's avatar and name on the first message of a group; direct rooms and the
    // personal room show neither.
    bool isGroupRoom = false;
    // The sender's account status label shown beside the name, when the room service gives one.
    std::optional<QString> senderStatusLabel;
    // The message being flashed after a jump, with the search text marked in it.
    bool highlighted = false;
    std::optional<QString> searchQuery;
    // The message selected by a tap.
    bool selected = false;
    // A long text body shown whole ("Xem thêm" was tapped).
    bool textExpanded = false;
    // The readers to draw beside the message: those whose newest read message this is (empty when read receipts
    // are off).
    std::vector<BubbleReceipt> receipts;
    // Someone other than the user has read the message (its send mark shows two ticks), drawn here or beside a
    // newer message.
    bool readByOthers = false;
    // The message this one replies to, when the list holds it.
    std::shared_ptr<const TimelineMessage> replyTarget;
    // The summary of the thread this message is the root of, when the thread summaries know it; without one the
    // bar under a root reads the root's own reply count and newest reply.
    std::optional<ThreadSummary> threadSummary;
    // A failed own text message that can be sent again shows "Gửi lại".
    bool canRetry = false;
    // Its retry runs: the mark shows the spinner.
    bool retrying = false;

    bool isMine() const { return message.isMe; }
};

// What a point of a row does when tapped.
enum class BubbleAction {
    none,
    // Tap on a selectable bubble: toggles the selection. Payload: event id.
    select,
    // The reply quote: jump to the replied message. Payload: the event id to jump to.
    replyQuote,
    // The reader avatars: open the read receipts sheet. Payload: event id.
    receipts,
    // The file card or its "Tải tệp về máy" button. Payload: the media URL (mxc).
    fileDownload,
    // The forwarded-file card of a link on the signed-in homeserver's media paths. Payload: that mxc URL.
    forwardedFileDownload,
    // The "Hỏi AI" button of a file card: questions to the AI about the file. Payload: event id.
    fileAskAi,
    // The "Hỏi AI" button of a forwarded-file card. Payload: event id.
    forwardedFileAskAi,
    // A web link or e-mail address in the text. Payload: the link target.
    link,
    // A mention pill. Payload: the member's user id.
    mentionPill,
    // The "Xem thêm" / "Thu gọn" toggle under a long text. Payload: event id.
    foldToggle,
    // The location card with a link. Payload: the http(s) URL to open.
    location,
    // The undecryptable view of a missing or earlier-index key: ask other devices for the key. Payload: event id.
    keyRequest,
    // "Gửi lại" under a failed own message. Payload: event id.
    retry,
    // The sender's avatar in group rooms. Payload: sender id.
    senderAvatar,
    // A control of a media view the application installed (BubbleMediaEmbed). Payload: read by that view.
    media,
    // The thread summary bar under a thread root. Payload: the root's event id.
    thread,
    // The player of a voice or audio message: the list puts a live player there. Payload: event id.
    voice,
    // A reaction chip under the bubble: a tap toggles the reaction, a long press lists the reactors. Payload:
    // the reaction key.
    reaction,
    // A control of the quick-reaction bar over the bubble's corner. Payload: "reply", "more" or the reaction key.
    quickReaction,
    // The "Tạo việc / Lịch hẹn (AI)" chip under an own text that reads like a task or an appointment: opens the
    // task dialog with the text. Payload: event id.
    createTask,
};

struct BubbleHit
{
    BubbleAction action = BubbleAction::none;
    QString payload;
    // The region of the row (in the row's coordinates) that answers this action, for hover and tooltips.
    QRect region;
    // A tooltip for the region ("Tải tệp về máy", the full time, a location's host...), empty when none.
    QString toolTip;

    // The control's stable name where it has one ("file_ai_button_" + event id for a file card's "Hỏi AI"), for
    // tests and accessibility; empty otherwise.
    QString key() const;
};

// Measures, paints and hit-tests the rows of a room's conversation: own messages on the right, others' on the
// left, group corners and avatars, notice pills, texts with mentions and links, reply quotes, file, forwarded-
// file and location cards, recalled and undecryptable messages, big emoji, stand-in cards for media, calls,
// polls and tasks, the time line with edit, send and lock marks, reader avatars and the thread bar. Texts from
// other users are laid out as plain text or as spans built by the message text rules, never as rich text.
//
// Layouts are cached by message, its content and the width; the cache is bounded, so a list of any length keeps
// only the rows painted recently. Settings changes (theme, appearance, preferences, clock) drop the cache.
//
// A list delegate uses it so: sizeHint returns sizeFor(row, viewport width); paint calls paint(painter,
// option.rect, row); a mouse release at a point asks hitTest(row, option.rect, point) and hands the hit to
// BubbleTapHandler::activate, and a hover shows the hit's toolTip. A row's height changes only when its data
// does (a new body, status, receipts, expansion, flash), which the list reports as a changed row.
class MessageBubblePainter
{
public:
    // The size of the big-emoji text.
    static constexpr int kBigEmojiSize = 42;
    // How many row layouts are kept: the rows a list measures around its viewport are a few dozen, so this
    // keeps several screens of them while bounding the memory of an open room (a laid-out text keeps its
    // shaped glyphs for painting).
    static constexpr int kLayoutCacheSize = 150;
    // How many texts are kept apart from their rows, so that a row laid out again for a change beside its text
    // (grouping, time line, readers) does not lay the text out again: the rows on screen and near it.
    static constexpr int kTextCacheSize = 64;

    // `avatars` paints the pictures of senders and readers; the painter creates its own when none is given.
    explicit MessageBubblePainter(ListAvatarPainter* avatars = nullptr);
    ~MessageBubblePainter();
    MessageBubblePainter(const MessageBubblePainter&) = delete;
    MessageBubblePainter& operator=(const MessageBubblePainter&) = delete;

    void setTheme(const AppThemeData& theme);
    void setAppearance(const AppearanceSettings& appearance);
    void setPreferences(const ChatPreferences& preferences);
    void setDevicePixelRatio(qreal ratio);
    // The time "today" is judged by; the system clock by default.
    void setClock(std::function<QDateTime()> now);
    // The maps site location cards search coordinates on (scheme and host).
    void setMapsHost(const QString& host);
    // A list under a mouse pointer shows a message's quick-reaction bar only while the pointer is over its row
    // (and on the selected message); without a call every row that has one shows it. `eventId` is the row under
    // the pointer, none when it is over no message.
    void setPointerRow(const std::optional<QString>& eventId);
    // Whether the row's quick-reaction bar is painted and answers taps now.
    bool showsQuickBar(const BubbleRow& row) const;

    const AppThemeData& theme() const { return theme_; }
    ListAvatarPainter& avatars() const { return *avatars_; }

    // The row's height (and the given width) when laid out `width` px wide.
    QSize sizeFor(const BubbleRow& row, int width) const;
    // Paints the row into `rect` (its width is the layout width).
    void paint(QPainter& painter, const QRect& rect, const BubbleRow& row) const;
    // What a tap at `point` (in the coordinates `rect` is in) does.
    BubbleHit hitTest(const BubbleRow& row, const QRect& rect, const QPoint& point) const;

    // Drops every cached layout (fonts or catalogues changed outside the painter).
    void clearCache();
    int cachedLayoutCount() const;

    struct Layout;

private:
    std::shared_ptr<const Layout> layoutOf(const BubbleRow& row, int width) const;
    // The text laid out `maxWidth` wide; the same text of the same message is laid out once while it is kept,
    // whatever else of its row changes (grouping, time line, readers).
    std::shared_ptr<BubbleTextLayout> textLayoutOf(const QString& key, const BubbleTextLayout::Inputs& inputs,
        qreal maxWidth) const;
    Layout build(const BubbleRow& row, int width) const;

    AppThemeData theme_;
    AppearanceSettings appearance_;
    ChatPreferences preferences_;
    qreal devicePixelRatio_ = 1.0;
    std::function<QDateTime()> now_;
    // The system clock's local date, read again at most once a second: reading the local time asks the C
    // library, which checks the zone file on disk, and every row asks for its layout on every paint.
    bool systemClock_ = true;
    QDate today() const;
    mutable QDate today_;
    mutable qint64 todayReadAt_ = 0;
    QString mapsHost_;
    bool followsPointer_ = false;
    std::optional<QString> pointerRow_;
    std::unique_ptr<ListAvatarPainter> ownAvatars_;
    ListAvatarPainter* avatars_ = nullptr;
    class Cache;
    std::unique_ptr<Cache> cache_;
};

} // namespace zv
