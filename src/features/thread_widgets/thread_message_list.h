#pragma once

#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/theme/app_theme.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class ListAvatarPainter;
class ReplyThumbnailSource;

// What the reply list asks of the room service; absent while no room service exists (no badge, never seen, no
// retry).
class ThreadMessageServices
{
public:
    virtual ~ThreadMessageServices() = default;
    // "Đã khóa", "Đã bị chặn", "Đã rời phòng" or none.
    virtual std::optional<QString> senderAccountStatusLabel(const QString& roomId, const QString& senderId) const = 0;
    // Another member has read the reply.
    virtual bool isSeen(const QString& roomId, const QString& eventId) const = 0;
    virtual std::optional<RoomSends::RetryAction> retryAction(const QString& roomId, const QString& eventId) const = 0;
    // Downloads, decrypts when needed and saves the attachment, reporting in snack bars over `context`.
    virtual void downloadAndSave(QWidget* context, const QString& eventId, const QString& fileName,
        const std::optional<QString>& mediaUrl, const QString& roomId) = 0;
};

// One row of the reply list: a reply with its place in its group, or a system notice.
struct ThreadMessageRow
{
    TimelineMessage message;
    bool firstInGroup = true;
    bool lastInGroup = true;
    // A system notice, drawn as a centred pill.
    bool notice = false;
    // Of everything the row shows of the message: a changed reply is laid out again.
    size_t contentHash = 0;
};

// The replies of one thread as rows, regrouped (ThreadMessageGrouping) on every change of the replies. An
// appended reply inserts its row and refreshes only the rows whose group place changed, so the view keeps its
// layouts and its scroll position; any other change resets the model.
class ThreadMessageListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1, EventIdRole };

    explicit ThreadMessageListModel(QObject* parent = nullptr);

    // The thread's replies, oldest first.
    void setMessages(std::vector<TimelineMessage> messages);
    const std::vector<TimelineMessage>& messages() const { return messages_; }
    const std::vector<ThreadMessageRow>& rows() const { return rows_; }
    // The row of the reply; invalid when it is not in the list.
    QModelIndex indexOfEvent(const QString& eventId) const;
    // The first reply with that event id, scanning from the start; null when absent.
    const TimelineMessage* messageById(const QString& eventId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    static std::vector<ThreadMessageRow> flatten(const std::vector<TimelineMessage>& messages);

    std::vector<TimelineMessage> messages_;
    std::vector<ThreadMessageRow> rows_;
    QHash<QString, int> rowOfEvent_;
};

// What a point of a reply row does.
struct ThreadMessageHit
{
    enum class Action {
        none,
        // The bubble: long press opens the action sheet, double tap makes the reply the target.
        bubble,
        // The sender's avatar: the profile.
        avatar,
        // The quote block: payload the quoted event id.
        quote,
        // The attachment card: download and save.
        card,
        // A reaction chip: payload the emoji.
        reaction,
        // "Gửi lại" of the send mark.
        retry,
        // A control of the picture's media view.
        media,
    };
    Action action = Action::none;
    QString payload;
};

// Measures, paints and hit-tests reply rows. Layouts are cached by reply, content, place and width, so a row is
// laid out again only when something it shows changed.
class ThreadMessagePainter
{
public:
    struct Inputs
    {
        QString roomId;
        QString threadRootId;
        std::optional<QString> highlightedEventId;
        std::optional<QString> highlightQuery;
    };

    explicit ThreadMessagePainter(ListAvatarPainter* avatars);
    ~ThreadMessagePainter();

    void setTheme(const AppThemeData& theme);
    void setInputs(const Inputs& inputs);
    void setServices(std::shared_ptr<ThreadMessageServices> services);
    void setThumbnailSource(std::shared_ptr<ReplyThumbnailSource> source);
    // The messages the quotes look their answered message up in.
    void setMessages(const ThreadMessageListModel* model);
    // The ids of replies whose retry runs (their mark shows the spinner).
    void setRetrying(const QSet<QString>& eventIds);
    void setDevicePixelRatio(qreal ratio);
    // Called when something fetched for a row (a quoted picture) arrived.
    void setRepaint(std::function<void()> repaint);
    const AppThemeData& theme() const { return theme_; }

    // The row's size: measured when it has been, else an estimate made without laying its text out (rows are
    // measured when they come near the viewport, see ThreadMessageList).
    QSize sizeFor(const ThreadMessageRow& row, int width) const;
    // The row's exact size, laying it out when needed.
    QSize measure(const ThreadMessageRow& row, int width) const;
    bool isMeasured(const ThreadMessageRow& row, int width) const;
    void paint(QPainter& painter, const QRect& rect, const ThreadMessageRow& row) const;
    ThreadMessageHit hitTest(const ThreadMessageRow& row, const QRect& rect, const QPoint& point) const;
    // The picture's box in the row drawn into `rect`; null when the row shows none.
    QRectF pictureRect(const ThreadMessageRow& row, const QRect& rect) const;
    void clearCache();
    int cachedLayoutCount() const;

    // "<size / 1024 with one decimal> KB".
    static QString formatKilobytes(qint64 bytes);
    // The name ends in a picture extension (".png", ".jpg", ".jpeg", ".webp", ".gif", ".heic"), case aside.
    static bool isImageFile(const std::optional<QString>& name);
    static bool showsPicture(const TimelineMessage& message);
    static bool showsCard(const TimelineMessage& message);
    // The reaction chips shown: the first three of the counts, in their order.
    static std::vector<std::pair<QString, int>> shownReactions(const TimelineMessage& message);

    struct Layout;
    // The body text's measures and the fixed line heights the estimates use, for the current theme.
    struct Metrics
    {
        bool valid = false;
        qreal bodyLine = 0;
        qreal bodyChar = 0;
        qreal name = 0;
        qreal notice = 0;
    };

private:
    const Metrics& metrics() const;
    int estimateHeight(const ThreadMessageRow& row, int width) const;
    std::shared_ptr<const Layout> layoutOf(const ThreadMessageRow& row, int width) const;
    Layout build(const ThreadMessageRow& row, int width) const;

    struct Private;
    std::unique_ptr<Private> d_;
    AppThemeData theme_;
};

// The replies of one thread inside the thread view: grouped runs of chat bubbles with sender, time, mention
// text, the quote of the answered reply, an inline picture or an attachment card, reactions and, on own replies,
// the send mark. It keeps no state of its own beyond layouts: the host gives the replies and gets every action
// back through the signals; it never sends, scrolls by itself or loads anything. Pending uploads are not part of it.
class ThreadMessageList final : public QListView
{
    Q_OBJECT

public:
    explicit ThreadMessageList(QWidget* parent = nullptr);
    ~ThreadMessageList() override;

    void setRoom(const QString& roomId, const QString& threadRootId);
    void setMessages(std::vector<TimelineMessage> messages);
    void setHighlight(const std::optional<QString>& eventId, const std::optional<QString>& query);
    void setServices(std::shared_ptr<ThreadMessageServices> services);
    void setThumbnailSource(std::shared_ptr<ReplyThumbnailSource> source);

    ThreadMessageListModel* messageModel() const { return model_; }
    ThreadMessagePainter& painter() const { return *painter_; }
    // Brings the reply into view; false when it is not in the list.
    bool scrollToEvent(const QString& eventId);
    // The rectangle of the reply's row in the viewport; empty when absent.
    QRect rowRect(const QString& eventId) const;
    // Carries out what a tap (or long press, or double tap) at a viewport point does.
    void activateAt(const QPoint& point, bool longPress, bool doubleTap);
    // The height of all rows, the ones not measured yet by their estimate.
    int contentsHeight() const;
    // The list takes the height of its rows (for a host that scrolls it inside a page of its own) and keeps it
    // as rows are measured and replies come and go; off by default (the list scrolls by itself). A list whose
    // vertical scroll bar is always off does the same: it cannot scroll, so it shows every row.
    void setFitsContents(bool fits);
    // Measures the rows that meet `area` (viewport coordinates) and lays the list out again while that changed
    // their heights; the paint of the area does this first. Whether anything was measured.
    bool measureRowsIn(const QRect& area);

signals:
    void messageLongPressed(const zv::TimelineMessage& message, bool isMe);
    void reactRequested(const QString& eventId, const QString& emoji);
    void replyToRequested(const QString& eventId);
    void profileRequested(const QString& userId, const QString& displayName, const std::optional<QString>& avatarUrl,
        const QString& roomId);
    // contentsHeight() changed (rows measured, replies added or removed, a new width).
    void contentsHeightChanged(int height);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;

private:
    class Delegate;

    void applyTheme();
    void retry(const QString& eventId);

    ThreadMessageListModel* model_;
    ListAvatarPainter* avatars_;
    std::unique_ptr<ThreadMessagePainter> painter_;
    Delegate* delegate_;
    ThreadMessagePainter::Inputs inputs_;
    std::shared_ptr<ThreadMessageServices> services_;
    QSet<QString> retrying_;
    QTimer* longPress_;
    QPoint pressAt_;
    bool longPressFired_ = false;
    bool fitsContents_ = false;
    int lastContentsHeight_ = -1;
};

} // namespace zv
