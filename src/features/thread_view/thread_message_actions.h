#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "shared/widgets/draggable_sheet.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QToolButton;

namespace zv {

class DraggableSheet;
class ThreadMessageActionSheet;

// What the actions on a thread's messages ask of the room service. The application connects it to the
// process's one room service (which may not exist yet); tests give a fake.
class ThreadActionAccess
{
public:
    virtual ~ThreadActionAccess() = default;

    virtual bool roomServiceExists() const = 0;
    // The user may redact other people's events in the room; false when the client does not hold the room.
    virtual bool canRedactOthers(const QString& roomId) const = 0;
    virtual bool isMessagePinned(const QString& roomId, const QString& eventId) const = 0;
    // True when the message is pinned afterwards; throws the room service's failure.
    virtual QCoro::Task<bool> togglePin(QString roomId, QString eventId) = 0;
    // Takes the user's reaction with this key back when the open timeline shows it, else adds it.
    virtual QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId) = 0;
    virtual QCoro::Task<bool> deleteMessage(QString eventId, QString roomId) = 0;
    // Copies the message (an image's name once its bytes are at hand, else the body) and toasts over `context`.
    virtual QCoro::Task<bool> copyMessage(QObject* context, TimelineMessage message, QString roomId) = 0;
};

enum class ThreadMessageAction { quote, copy, forward, pin, recall };

struct ThreadActionRow
{
    ThreadMessageAction action;
    QString label;
    // Drawn in the theme's error colour.
    bool destructive = false;
};

// The quick reactions of the sheet, in order (the heart with its emoji presentation selector).
const QStringList& threadQuickReactions();

// The rows of a message's action sheet below the reactions, top to bottom.
std::vector<ThreadActionRow> threadMessageActionRows(const TimelineMessage& message, bool recallAllowed, bool pinned);

// The content of the action sheet: the quick reactions with the round add button, a divider and the rows.
class ThreadMessageActionSheet : public QWidget
{
    Q_OBJECT

public:
    ThreadMessageActionSheet(const std::vector<ThreadActionRow>& rows, QWidget* parent = nullptr);

    QToolButton* reactionButton(const QString& emoji) const;
    QToolButton* addReactionButton() const { return addReaction_; }
    QAbstractButton* rowButton(ThreadMessageAction action) const;
    // The row labels as shown, top to bottom.
    QStringList rowLabels() const;

signals:
    void reactionChosen(const QString& emoji);
    void morePicked();
    void actionChosen(ThreadMessageAction action);

private:
    std::vector<std::pair<QString, QToolButton*>> reactions_;
    std::vector<std::pair<ThreadMessageAction, QAbstractButton*>> rows_;
    QToolButton* addReaction_ = nullptr;
};

// The action sheet of the thread view's messages (the root and the replies) and the reaction toggle behind
// every reaction control of that view. Reactions and recalls are not awaited and fail silently; the pin toggle
// reports its outcome over the page it was asked on while that page lives. Main thread only.
class ThreadMessageActions : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Makes the message the composer's reply target.
        std::function<void(const TimelineMessage&)> setReply;
        // Opens the forward screen for the message of the room.
        std::function<void(const QString& roomId, const TimelineMessage&)> openForward;
        // Opens the full emoji picker; its choice goes to the callback.
        std::function<void(QWidget* context, std::function<void(const QString&)>)> pickEmoji;
    };

    ThreadMessageActions(std::shared_ptr<ThreadActionAccess> access, QString roomId, Hooks hooks,
        QObject* parent = nullptr);

    void setRoomId(QString roomId) { roomId_ = std::move(roomId); }

    // Opens the sheet for the message over `page`; `isOwn` is the message's own mark as the caller shows it.
    DraggableSheet* showMessageActions(QWidget* page, const TimelineMessage& message, bool isOwn);
    // Toggles the user's reaction with `emoji` on the event; not awaited.
    void sendReaction(const QString& eventId, const QString& emoji);
    // The chosen row; the sheet is already closed.
    void perform(QWidget* page, ThreadMessageAction action, const TimelineMessage& message);
    // Pins or unpins and says which over `page` for 2 s.
    QCoro::Task<void> togglePin(QPointer<QWidget> page, QString eventId);

    // The sheet on screen now, null when none.
    DraggableSheet* openSheet() const { return sheet_; }
    ThreadMessageActionSheet* openSheetContent() const { return sheetContent_; }

private:
    std::shared_ptr<ThreadActionAccess> access_;
    QString roomId_;
    Hooks hooks_;
    QPointer<DraggableSheet> sheet_;
    QPointer<ThreadMessageActionSheet> sheetContent_;
};

} // namespace zv
