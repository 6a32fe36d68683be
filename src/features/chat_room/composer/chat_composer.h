#pragma once

// The room composer's state and actions: the composer side of the conversation screen. The footer widgets
// (composer_surface) draw it and call its actions; the screen creates one per screen, tells it the room
// changed and destroys it on unmount. Declared here first so that the state and the surface can be built side
// by side; the implementation lives in chat_composer.cpp.

#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/preferences/chat_preferences.h"
#include "features/chat_room/composer_text/composer_text_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class ComposerAccess;
class ComposerDraftSession;
class ComposerTyping;
class EncryptedDraftStore;
class RoomServiceClock;
struct MentionSuggestionState;

class ChatComposer : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ComposerAccess& access;
        // The composer's timers (120 ms mention check, 1500 ms draft save, 10 s typing, 30 s send preparation).
        RoomServiceClock& clock;
        // The current chat preferences of the signed-in account, read at each use.
        std::function<ChatPreferences()> preferences;
        // Whether the screen still shows (is mounted); stale work ends silently once it is false.
        std::function<bool()> isMounted = [] { return true; };
        // Whether the pending-media queue is preparing a send (blocks text sends); false until media sends exist.
        std::function<bool()> isSendingMedia = [] { return false; };
        // Whether the room's direct peer is unavailable (sends stop at once).
        std::function<bool()> isPeerUnavailable = [] { return false; };
        // Where drafts are kept; null: the process's encrypted draft store.
        EncryptedDraftStore* draftStore = nullptr;
    };

    // Snack bars the screen shows for the composer.
    enum class SnackKind
    {
        Plain,
        // Red, floating, with an error icon (send failures).
        Error,
    };

    ChatComposer(Dependencies dependencies, QString roomId, QObject* parent = nullptr);
    // The unmount steps of the composer: the draft session flushes and goes, the typing owner retires (a
    // running notice is stopped), the timers stop.
    ~ChatComposer() override;

    const QString& roomId() const { return roomId_; }
    // The composer's part of a room change in place: typing retired, draft flushed and dropped, text, reply and
    // edit cleared, a draft session bound for the new room. Nothing for the same id.
    void setRoomId(const QString& roomId);

    ComposerTextController& controller() { return controller_; }
    // Keeps the bound draft session or binds a new one when it became inactive (the screen calls it on every
    // refresh, e.g. after an account switch).
    void bindDraft();
    ComposerDraftSession* draftSession() const;

    // -- what the footer shows --
    const std::optional<TimelineMessage>& replyTo() const { return replyTo_; }
    const std::optional<TimelineMessage>& editingMessage() const { return editingMessage_; }
    bool isSending() const { return isSending_; }
    // The trimmed text is not empty (changes only when it turns blank or not blank).
    bool hasContent() const { return hasContent_; }
    const MentionSuggestionState& mentionState() const;
    // "<A> đang nhập..." and its longer forms; none while nobody else types or "show_typing" is off.
    std::optional<QString> typingText() const;

    // -- actions --
    QCoro::Task<void> sendMessage();
    QCoro::Task<void> sendStandaloneText(QString text);
    QCoro::Task<void> sendQuickLike();
    // Reply mode for a message (refused silently when it cannot be replied to or is a pending upload).
    void setReply(const TimelineMessage& message);
    // Edit mode for a message: the composer takes its editable text.
    void setEdit(const TimelineMessage& message);
    // True, after a snack bar, when the message is an upload still being sent (its id is a pending local id):
    // every action that needs the server's event refuses it.
    bool blockLocalIdAction(const TimelineMessage& message);
    // The text editing starts from: the body without reply fallback and markup, trimmed.
    static QString editableTextOf(const TimelineMessage& message);
    void clearReply();
    void clearEdit();
    // With an empty composer and no edit running: edits the user's newest own text message.
    void editMyLastMessage();

    // -- mention box --
    // Runs the detection at once (the 120 ms timer calls it after each change).
    void checkMentionInput();
    // Arrow up/down, Enter, numpad Enter, Tab, Escape while the box shows candidates; false for anything else.
    bool handleMentionKey(int key);
    void selectMentionCandidate(int index);

signals:
    void replyChanged();
    void editingChanged();
    void sendingChanged();
    void hasContentChanged(bool hasContent);
    void mentionStateChanged();
    void typingTextChanged();
    void snackRequested(const QString& text, zv::ChatComposer::SnackKind kind, int durationMs);
    // The list should bring the newest message into view (after a send or its echo).
    void scrollToNewestRequested(bool animated);
    void focusRequested();

private:
    struct Private;
    struct SendRun;
    using PreparationRace = LimitedWait;

    // Neither unmounted nor told by the screen that it is gone.
    bool isMounted() const;
    // Still mounted, on the run's room, under the run's session and user.
    bool isCurrent(const SendRun& run) const;
    void onMessageTextChanged();
    void checkEmoticonAutoReplace();
    static QCoro::Task<void> prepareSend(QPointer<ChatComposer> self, std::shared_ptr<SendRun> run,
        std::shared_ptr<PreparationRace> race);
    void reportSendFailure(const SendRun& run, bool pending);
    void handleEcho(SendRun& run);
    // Tells the send's draft session, once, that the message is in the outbound queue now.
    static void handOverDraft(SendRun& run);
    void setMentionState(MentionSuggestionState state);
    void selectMentionMember(const QString& name);

    std::unique_ptr<Private> d_;
    Dependencies deps_;
    QString roomId_;
    ComposerTextController controller_;
    std::optional<TimelineMessage> replyTo_;
    std::optional<TimelineMessage> editingMessage_;
    bool isSending_ = false;
    bool hasContent_ = false;
    bool unmounted_ = false;
};

} // namespace zv
