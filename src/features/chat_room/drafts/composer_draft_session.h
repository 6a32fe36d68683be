#pragma once

#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/storage/encrypted_draft_store.h"
#include "features/chat_room/composer_text/composer_text_controller.h"
#include "platform/async/shared_task.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class ComposerAccess;

// One composer's unsent text and reply target in the encrypted draft store, for one scope (a room's main
// timeline or a thread, of one account).
//
// Lifecycle: created by bindComposerDraft (it claims the scope and starts loading the stored draft into an
// empty composer) -> changes of the text controller, setReply, setEditing -> for each send captureSendSnapshot,
// waitForLastWrite, the send, finishSend with its outcome -> dispose (the destructor disposes too).
//
// Every change is kept in the store's session memory at once; the encrypted write follows 1500 ms after the last
// change, when the application leaves the foreground, when editing starts, on capture, after a send and on
// dispose. The session turns inactive (isActive false, writes stop) when its view no longer shows its scope,
// the Matrix session changed, the owner's drafts were purged or a newer session claimed the same scope; its
// view then binds a new one. Main thread only.
class ComposerDraftSession : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        EncryptedDraftStore& store;
        DraftScope scope;
        ComposerTextController& controller;
        // True while the session still belongs to the mounted view, its room or thread, and the Matrix session
        // it was created under.
        std::function<bool()> isCurrent;
        // Restores the reply target of a loaded draft; false when that target is gone, and the session then
        // drops the stored reply.
        std::function<QCoro::Task<bool>(TextDraft)> restoreReply;
        // The 1500 ms save delay runs on it.
        RoomServiceClock& clock;
        // Drops the reply target that a restored draft brought back, once that draft turned out to have been
        // sent by an earlier composer of the same scope.
        std::function<void()> dropRestoredReply = {};
    };

    static constexpr std::chrono::milliseconds kSaveDelay{1500};

    explicit ComposerDraftSession(Dependencies dependencies, QObject* parent = nullptr);
    ~ComposerDraftSession() override;

    const DraftScope& scope() const { return scope_; }

    bool isActive() const;
    // The draft that is stored: the live draft when it has text or a reply, else the draft of a send that failed
    // while the composer was empty, else the draft being sent, else the (empty) live draft.
    TextDraft snapshot() const;
    // Has the first load finished (restored or not)?
    bool isLoaded() const { return loaded_; }

    // A reply id that is not a server event id counts as none.
    void setReply(std::optional<QString> replyEventId);
    // While editing an existing message its text is not a draft; entering editing saves the draft first.
    void setEditing(bool editing);

    // Captures the text being sent (raw, as typed) and its reply target and starts writing it; the caller waits
    // for waitForLastWrite before sending. Throws DraftUnavailable on an inactive session, changing nothing. The
    // returned object identifies this send to finishSend.
    std::shared_ptr<const TextDraft> captureSendSnapshot(const QString& rawText, std::optional<QString> replyEventId);
    // Decides after a send whether the stored draft is dropped (success with nothing typed since the capture)
    // or kept (failure, or new text typed meanwhile). Never throws.
    QCoro::Task<void> finishSend(std::shared_ptr<const TextDraft> snapshot, bool succeeded);

    // Writes the current snapshot now (when the session still owns its scope); completes when the write ended.
    // Never throws: durable failures are reported to the store's log and the draft stays in session memory.
    QCoro::Task<void> flush();
    // Completes when the last write started by flush ended; may be awaited any number of times.
    QCoro::Task<void> waitForLastWrite() const;

    // Saves (not awaited) and stops listening; nothing when already disposed. A disposed session still takes
    // finishSend for the sends captured on it, so its owner keeps it until those have been told their outcome.
    void dispose();

private:
    QCoro::Task<void> load();
    void onSentElsewhere(const DraftScope& scope, const TextDraft& sent);
    void onControllerChanged();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void schedule();
    void startFlush();
    bool current() const;
    bool ownsLease() const;
    bool epochCurrent() const;
    void unavailable(std::exception_ptr failure);

    EncryptedDraftStore& store_;
    DraftScope scope_;
    QPointer<ComposerTextController> controller_;
    std::function<bool()> isCurrent_;
    std::function<QCoro::Task<bool>(TextDraft)> restoreReply_;
    std::function<void()> dropRestoredReply_;
    RoomServiceClock& clock_;
    const qint64 epoch_;
    const std::shared_ptr<const DraftClaim> lease_;
    platform::async::SharedTask<void> lastWrite_;
    std::unique_ptr<RoomServiceTimer> saveTimer_;
    ComposerValue lastValue_;
    TextDraft draft_;
    std::shared_ptr<const TextDraft> sending_;
    std::optional<TextDraft> failedSend_;
    std::optional<QString> replyEventId_;
    // The draft the load restored, while nothing has changed since; and a draft of this scope that an earlier
    // composer sent while the load ran.
    std::optional<TextDraft> restored_;
    quint64 restoredRevision_ = 0;
    std::optional<TextDraft> sentDuringLoad_;
    quint64 revision_ = 0;
    quint64 sentRevision_ = 0;
    quint64 contentRevision_ = 0;
    bool loaded_ = false;
    bool restoring_ = false;
    bool disposed_ = false;
    bool editing_ = false;
    // A change, a reply or a send snapshot has gone into the live draft since the session started.
    bool recorded_ = false;
    QMetaObject::Connection controllerConnection_;
    QMetaObject::Connection lifecycleConnection_;
    // Cleared on destruction so that a load still running drops its result.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct BindComposerDraftArgs
{
    ComposerTextController& controller;
    // The view is still mounted.
    std::function<bool()> isMounted;
    // The view still shows the room (or thread) it bound for.
    std::function<bool()> isCurrentTarget;
    // The room's current timeline messages.
    std::function<std::vector<TimelineMessage>()> messages;
    // Called with the restored reply target, or none when the stored one is gone or cannot be replied to.
    std::function<void(std::optional<TimelineMessage>)> onReplyRestored;
    QString roomId;
    ComposerAccess& access;
    // Set by thread composers.
    std::optional<QString> threadRootId = std::nullopt;
    RoomServiceClock& clock;
    EncryptedDraftStore& store = EncryptedDraftStore::instance();
};

// A session for the composer under the access's current Matrix session, or none without a signed-in user id or
// homeserver URL, or when no draft owner can be formed from them (the composer then works without drafts).
std::unique_ptr<ComposerDraftSession> bindComposerDraft(BindComposerDraftArgs args);

} // namespace zv
