#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "features/chat_room/message_actions/message_action_catalogue.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class MessageActionServices;

// What the menus reach outside this folder: the composer, the message list, the screen's other sheets and the
// views later parts of the screen add. An empty hook leaves its entry disabled.
struct MessageActionHooks
{
    std::function<void(const TimelineMessage&)> setReply;
    std::function<void(const TimelineMessage&)> setEdit;
    std::function<void(const TimelineMessage&)> openThread;
    std::function<void(const TimelineMessage&)> showReadReceipts;
    // The message list leaves the message out at once.
    std::function<void(const QString& eventId)> hideMessage;
    // "Xem Cloud" in the full-screen form: a chat room screen for the personal room. None when embedded.
    std::function<void(const QString& roomId)> openPersonalRoom;
    std::function<void(const TimelineMessage&)> aiExplain;
    std::function<void(const TimelineMessage&)> aiTranslate;
    std::function<void(const TimelineMessage&)> speak;
    std::function<void(const TimelineMessage&)> createTask;
    // The full emoji picker: hands one emoji to the callback.
    std::function<void(QWidget* context, std::function<void(const QString& emoji)>)> pickEmoji;
    std::function<void(const TimelineMessage&)> copyToClipboard;
    // Saves the attachment (not awaited; the saver reports through its own snack bars).
    std::function<void(const TimelineMessage&, const QString& fileName)> download;
    // Shares a media message outside the app; none keeps the text road only.
    std::function<QCoro::Task<void>(TimelineMessage message)> shareMedia;
    // The local clock (tests move it).
    std::function<QDateTime()> now;
    // The active text catalogue's language (the options dialog's localised labels); Vietnamese without it.
    std::function<L10n::Language()> language;
};

// The message menus of the chat room screen and every action behind them: reactions (toggle, reactors, the
// quick popup), the context menu and the options dialog, pin and star, download, recall, hide on this device,
// report, share, copy link, and the follow-up views (event details, quick template, select and copy, personal
// cloud, reminder, forward). Every step after a wait checks that the screen is still there, still shows the room
// it started with and still belongs to the same sign-in; stale work ends silently. Main thread only.
class MessageActionsController : public QObject
{
    Q_OBJECT

public:
    MessageActionsController(QWidget* screen, std::shared_ptr<MessageActionServices> services,
        std::function<QString()> roomId, MessageActionHooks hooks);
    ~MessageActionsController() override;

    // -- reactions --
    QCoro::Task<void> addReaction(TimelineMessage message, QString emoji);
    void showReactionUsersSheet(const TimelineMessage& message);
    void showQuickReactionPopup(const TimelineMessage& message);

    // -- menus --
    // Nothing within 400 ms of the last opening; the options dialog when the screen has no window to lay it over.
    void showMessageContextMenu(const TimelineMessage& message, const QPoint& globalPos);
    void showMessageOptions(const TimelineMessage& message);
    void run(MessageActionId id, const TimelineMessage& message, const QString& emoji = {});
    bool isAvailable(MessageActionId id) const;
    MessageMenuFacts factsOf(const TimelineMessage& message) const;
    std::optional<qint64> lastContextMenuAt() const { return lastContextMenuAt_; }

    // -- the toggles and the download --
    QCoro::Task<void> togglePin(TimelineMessage message);
    QCoro::Task<void> toggleStar(TimelineMessage message, bool fromOptions);
    void downloadMedia(const TimelineMessage& message);

    // -- removal, reporting, sharing, links --
    void confirmAndRedactMessage(const TimelineMessage& message, bool own);
    QCoro::Task<void> deleteMessage(TimelineMessage message);
    void deleteMessageForMe(const TimelineMessage& message);
    // The key of the messages hidden on this device for the signed-in user and the room.
    QString hiddenMessagesPrefKey() const;
    void reportMessage(const TimelineMessage& message);
    QCoro::Task<void> sendReport(TimelineMessage message);
    QCoro::Task<void> shareMessage(TimelineMessage message);
    void copyMessageLink(const TimelineMessage& message);

    // -- follow-ups --
    void showEventSourceDialog(const TimelineMessage& message);
    void showQuickTemplateDialog(const TimelineMessage& message);
    QCoro::Task<void> saveQuickTemplate(QString text);
    // The user's saved templates as last read (loaded once, then kept after each save); for the composer's sheet.
    const QStringList& quickTemplates() const { return templates_; }
    QCoro::Task<void> loadQuickTemplates();
    void showSelectableTextSheet(const TimelineMessage& message);
    QCoro::Task<void> saveToPersonalCloud(TimelineMessage message);
    void showSetReminderDialog(const TimelineMessage& message);
    QCoro::Task<void> applyReminder(TimelineMessage message, QDateTime when);
    void showForwardDialog(const TimelineMessage& message);
    QCoro::Task<void> forwardTo(TimelineMessage message, QString targetRoomId, QString targetName);

    // The pending-upload guard: true (with "Tệp đang gửi, hãy đợi gửi xong") for a local id.
    bool blockLocalIdAction(const TimelineMessage& message);

signals:
    // Every snack bar and toast the actions show, for the screen's overlay (and tests).
    void feedback(const QString& text);

private:
    struct Stamp
    {
        QString roomId;
        quint64 generation = 0;
    };
    Stamp stamp() const;
    bool isCurrent(const Stamp& stamp) const;
    void snack(const QString& text, int durationMs = 4000, int colorRgb = 0,
        std::optional<QString> actionLabel = std::nullopt, std::function<void()> action = {});
    void toast(const QString& text);
    QDateTime now() const;
    L10n::Language language() const;

    QPointer<QWidget> screen_;
    std::shared_ptr<MessageActionServices> services_;
    std::function<QString()> roomId_;
    MessageActionHooks hooks_;
    std::optional<qint64> lastContextMenuAt_;
    // The insertion-ordered hidden ids per preference key, as last written.
    QHash<QString, QStringList> hidden_;
    QStringList templates_;
};

} // namespace zv
