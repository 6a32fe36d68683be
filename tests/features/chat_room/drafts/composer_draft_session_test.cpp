// The composer's draft session over the real encrypted draft store: a real preferences file and the real
// Secret Service of the keyring fixture. Only the session facts and the room's messages come from a double.
// Each test works for an owner of its own and purges it at the end, so tests may run in parallel.
#include "features/chat_room/drafts/composer_draft_session.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/services/app_log_service.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/storage/encrypted_draft_store.h"
#include "features/chat_room/composer_text/composer_access.h"
#include "features/chat_room/composer_text/composer_text_controller.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/case_names.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

// The session facts and the messages of one room; the room service's own reply test. Nothing is sent.
class DraftAccess final : public ComposerAccess
{
public:
    ComposerSessionStamp stamp{1, this};
    QString userId;
    QString homeserver = u"https://matrix.example.org"_s;
    std::vector<TimelineMessage> messages;
    std::vector<TimelineMessage> threadMessages;

    ComposerSessionStamp session() const override { return stamp; }
    QString signedInUserId() const override { return stamp.client ? userId : QString(); }
    QString homeserverUrl() const override { return stamp.client ? homeserver : QString(); }
    std::optional<QString> membership(const QString&) const override { return u"join"_s; }
    bool isPersonalRoom(const QString&) const override { return false; }
    std::vector<TimelineMessage> timelineMessages(const QString&) const override { return messages; }
    std::vector<TimelineMessage> threadReplies(const QString&, const QString&) const override
    {
        return threadMessages;
    }
    bool canReplyTo(const TimelineMessage& message) const override { return MatrixRoomServiceImpl::canReplyTo(message); }
    std::optional<std::vector<ComposerParticipant>> participants(const QString&) const override { return std::nullopt; }
    QCoro::Task<QString> sendTextMessage(QString, QString, std::function<void()>) override { return refused(); }
    QCoro::Task<QString> sendReply(QString, QString, QString, std::function<void()>) override { return refused(); }
    QCoro::Task<void> editMessage(QString, QString, std::function<void()>, QString) override
    {
        throw std::logic_error("the draft session sends nothing");
    }
    QCoro::Task<bool> sendTyping(QString, bool) override { throw std::logic_error("the draft session sends nothing"); }
    std::vector<ComposerTypist> typingUsers(const QString&) const override { return {}; }

private:
    static QCoro::Task<QString> refused() { throw std::logic_error("the draft session sends nothing"); }
};

TimelineMessage message(const QString& eventId, MessageStatus status = MessageStatus::synced)
{
    TimelineMessage built;
    built.id = eventId;
    built.eventId = eventId;
    built.body = u"tin gốc"_s;
    built.status = status;
    return built;
}

// One composer view: its text, whether it is mounted and shows the room it bound for, and what the session
// told it about the restored reply target.
struct ComposerView
{
    ComposerTextController controller;
    bool mounted = true;
    bool showsTarget = true;
    bool replyRestoreCalled = false;
    std::optional<TimelineMessage> restoredReply;
};

class ComposerDraftSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        secrets_ = platform::SecureStore(registry_.require<platform::SecureStorageService>(platform::names::secureStorage));
        access_.userId = u"@drafts-%1:example.org"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        owner_.emplace(access_.homeserver, access_.userId);
        openStore();
    }

    void TearDown() override
    {
        // Removes the drafts and their key from the keyring.
        runTask(store_->purge(*owner_));
    }

    void openStore()
    {
        store_ = std::make_unique<EncryptedDraftStore>(PreferenceDraftStorage(preferences_), SecureDraftKeys(secrets_));
    }

    const DraftOwner& owner() const { return *owner_; }
    DraftScope scope(std::optional<QString> thread = std::nullopt) const { return DraftScope{owner(), roomId_, thread}; }
    QString envelopeKey() const { return u"vanu_drafts_v1_"_s + owner().storageNamespace(); }

    std::unique_ptr<ComposerDraftSession> bind(ComposerView& view, std::optional<QString> thread = std::nullopt)
    {
        return bindComposerDraft({
            .controller = view.controller,
            .isMounted = [&view] { return view.mounted; },
            .isCurrentTarget = [&view] { return view.showsTarget; },
            .messages = [this] { return access_.messages; },
            .onReplyRestored =
                [&view](std::optional<TimelineMessage> target) {
                    view.replyRestoreCalled = true;
                    view.restoredReply = std::move(target);
                },
            .roomId = roomId_,
            .access = access_,
            .threadRootId = std::move(thread),
            .clock = clock_,
            .store = *store_,
        });
    }

    // Binds and waits for the stored draft to be read.
    std::unique_ptr<ComposerDraftSession> bindLoaded(ComposerView& view, std::optional<QString> thread = std::nullopt)
    {
        auto session = bind(view, std::move(thread));
        EXPECT_TRUE(session);
        if (session) {
            EXPECT_TRUE(waitUntil([&] { return session->isLoaded(); }));
        }
        return session;
    }

    void storeDraft(const TextDraft& draft, std::optional<QString> thread = std::nullopt)
    {
        runTask(store_->save(scope(std::move(thread)), draft, store_->epoch(owner())));
    }

    // What durable storage holds for the scope (session memory left out).
    std::optional<TextDraft> stored(std::optional<QString> thread = std::nullopt)
    {
        return runTask(store_->load(scope(std::move(thread))));
    }

    bool envelopeWritten() const
    {
        preferences_->reload();
        return preferences_->contains(envelopeKey());
    }

    // The typing pause passes and the write it started ends.
    void pauseTyping(ComposerDraftSession& session)
    {
        clock_.advance(ComposerDraftSession::kSaveDelay);
        runTask(session.waitForLastWrite());
    }

    // Typing one more character at the end.
    static void type(ComposerView& view, const QString& text) { view.controller.setText(view.controller.text() + text); }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    platform::PlatformRegistry registry_;
    platform::SecureStore secrets_;
    std::unique_ptr<EncryptedDraftStore> store_;
    ManualRoomServiceClock clock_;
    DraftAccess access_;
    std::optional<DraftOwner> owner_;
    const QString roomId_ = u"!room:example.org"_s;
};

// A table over the fixture; each row prints as its `what`.
template <class Row>
class DraftTable : public ComposerDraftSessionTest, public ::testing::WithParamInterface<Row>
{
};

void expectDraft(const std::optional<TextDraft>& actual, const std::optional<TextDraft>& expected)
{
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_EQ(actual->text, expected->text);
        EXPECT_EQ(actual->replyEventId, expected->replyEventId);
    }
}

// -- restoring the stored draft when a composer opens --

enum class BeforeLoad
{
    nothing,
    typeALetter,
    composerHoldsText,
    startEditing,
    purgeAndDraftAgain,
    secondSessionClaims,
    leaveTheRoom,
};

enum class ReplyRestore
{
    notAsked,
    target,
    none,
};

struct RestoreCase
{
    const char* what;
    TextDraft storedDraft;
    BeforeLoad before;
    // In the room's timeline, or the thread's cached replies for a thread composer.
    std::vector<TimelineMessage> loaded;
    bool threadComposer;
    QString composerText;
    ReplyRestore reply;
    // Durable storage once the session was disposed and its last write ended.
    std::optional<TextDraft> storedAfter;
};

void PrintTo(const RestoreCase& row, std::ostream* out) { *out << row.what; }
using DraftRestore = DraftTable<RestoreCase>;

TEST_P(DraftRestore, RestoresOnlyIntoAnUntouchedComposerOfTheCurrentSession)
{
    const RestoreCase& row = GetParam();
    const std::optional<QString> thread = row.threadComposer ? std::optional(u"$root"_s) : std::nullopt;
    storeDraft(row.storedDraft, thread);
    (row.threadComposer ? access_.threadMessages : access_.messages) = row.loaded;

    ComposerView view;
    ComposerView laterView;
    if (row.before == BeforeLoad::composerHoldsText)
        view.controller.setText(u"đang gõ"_s);
    auto session = bind(view, thread);
    ASSERT_TRUE(session);
    std::unique_ptr<ComposerDraftSession> later;
    std::optional<QCoro::Task<void>> purging;
    switch (row.before) {
    case BeforeLoad::typeALetter:
        type(view, u"x"_s);
        break;
    case BeforeLoad::startEditing:
        session->setEditing(true);
        break;
    case BeforeLoad::purgeAndDraftAgain:
        // The purge voids the owner's drafts at once; a composer of the new epoch already holds a draft.
        purging.emplace(store_->purge(owner()));
        store_->retainSession(scope(thread), {u"sau khi xóa"_s, std::nullopt}, store_->epoch(owner()));
        break;
    case BeforeLoad::secondSessionClaims:
        later = bind(laterView, thread);
        break;
    case BeforeLoad::leaveTheRoom:
        view.mounted = false;
        session->dispose();
        break;
    default:
        break;
    }
    if (purging)
        runTask(std::move(*purging));
    ASSERT_TRUE(waitUntil([&] { return session->isLoaded(); }));

    EXPECT_EQ(view.controller.text(), row.composerText);
    if (row.composerText == row.storedDraft.text) {
        EXPECT_EQ(view.controller.value().selectionBase, row.composerText.size());
        EXPECT_EQ(view.controller.value().selectionExtent, row.composerText.size());
    }
    EXPECT_EQ(view.replyRestoreCalled, row.reply != ReplyRestore::notAsked);
    EXPECT_EQ(view.restoredReply.has_value(), row.reply == ReplyRestore::target);
    if (view.restoredReply) {
        EXPECT_EQ(view.restoredReply->eventId, row.storedDraft.replyEventId.value_or(QString()));
    }
    if (later) {
        // The newest claim restores into its own composer.
        ASSERT_TRUE(waitUntil([&] { return later->isLoaded(); }));
        EXPECT_EQ(laterView.controller.text(), row.storedDraft.text);
        EXPECT_FALSE(session->isActive());
        later->dispose();
        runTask(later->waitForLastWrite());
    }

    session->dispose();
    runTask(session->waitForLastWrite());
    expectDraft(stored(thread), row.storedAfter);
}

const std::vector<TimelineMessage> kTargetLoaded{message(u"$other"_s), message(u"$target"_s)};

INSTANTIATE_TEST_SUITE_P(Table, DraftRestore, ::testing::Values(
    RestoreCase{"text with the cursor at its end", {u"xin chào"_s, std::nullopt}, BeforeLoad::nothing, {}, false,
        u"xin chào"_s, ReplyRestore::notAsked, TextDraft{u"xin chào"_s, std::nullopt}},
    RestoreCase{"reply target loaded", {u"trả lời"_s, u"$target"_s}, BeforeLoad::nothing, kTargetLoaded, false,
        u"trả lời"_s, ReplyRestore::target, TextDraft{u"trả lời"_s, u"$target"_s}},
    RestoreCase{"reply target not loaded is dropped from the store", {u"trả lời"_s, u"$target"_s},
        BeforeLoad::nothing, {message(u"$other"_s)}, false, u"trả lời"_s, ReplyRestore::none,
        TextDraft{u"trả lời"_s, std::nullopt}},
    RestoreCase{"reply target that failed to send is dropped", {u"trả lời"_s, u"$target"_s}, BeforeLoad::nothing,
        {message(u"$target"_s, MessageStatus::error)}, false, u"trả lời"_s, ReplyRestore::none,
        TextDraft{u"trả lời"_s, std::nullopt}},
    RestoreCase{"reply target among the thread replies", {u"trong luồng"_s, u"$target"_s}, BeforeLoad::nothing,
        kTargetLoaded, true, u"trong luồng"_s, ReplyRestore::target, TextDraft{u"trong luồng"_s, u"$target"_s}},
    RestoreCase{"typed before the load", {u"cũ"_s, std::nullopt}, BeforeLoad::typeALetter, {}, false, u"x"_s,
        ReplyRestore::notAsked, TextDraft{u"x"_s, std::nullopt}},
    RestoreCase{"composer not empty", {u"cũ"_s, std::nullopt}, BeforeLoad::composerHoldsText, {}, false,
        u"đang gõ"_s, ReplyRestore::notAsked, TextDraft{u"đang gõ"_s, std::nullopt}},
    RestoreCase{"editing keeps the unseen draft stored", {u"cũ"_s, std::nullopt}, BeforeLoad::startEditing, {},
        false, u""_s, ReplyRestore::notAsked, TextDraft{u"cũ"_s, std::nullopt}},
    RestoreCase{"epoch bumped by a purge", {u"cũ"_s, std::nullopt}, BeforeLoad::purgeAndDraftAgain, {}, false,
        u""_s, ReplyRestore::notAsked, std::nullopt},
    RestoreCase{"lease lost to a second session", {u"cũ"_s, u"$target"_s}, BeforeLoad::secondSessionClaims,
        kTargetLoaded, false, u""_s, ReplyRestore::notAsked, TextDraft{u"cũ"_s, u"$target"_s}},
    RestoreCase{"room left before the load", {u"cũ"_s, std::nullopt}, BeforeLoad::leaveTheRoom, {}, false, u""_s,
        ReplyRestore::notAsked, TextDraft{u"cũ"_s, std::nullopt}}),
    test::CaseName{});

// -- recording changes --

TEST_F(ComposerDraftSessionTest, AKeystrokeTouchesSessionMemoryOnlyUntilTheTypingPause)
{
    ComposerView view;
    auto session = bindLoaded(view);

    type(view, u"b"_s);
    clock_.advance(1000ms);
    type(view, u"í"_s);
    clock_.advance(1000ms);
    type(view, u"!"_s);
    // Each keystroke is in session memory at once, and nothing was sealed yet: typing within 1500 ms restarts
    // the delay.
    expectDraft(runTask(store_->loadSession(scope())), TextDraft{u"bí!"_s, std::nullopt});
    clock_.advance(1499ms);
    runTask(session->waitForLastWrite());
    EXPECT_FALSE(envelopeWritten());

    clock_.advance(1ms);
    runTask(session->waitForLastWrite());
    expectDraft(stored(), TextDraft{u"bí!"_s, std::nullopt});
    EXPECT_FALSE(preferences_->value(envelopeKey()).toString().contains(u"bí"_s));
}

TEST_F(ComposerDraftSessionTest, CompositionIsRecordedOnlyOnceItEnds)
{
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"a"_s);
    pauseTyping(*session);

    ComposerValue composing = ComposerValue::atEnd(u"a vie"_s);
    composing.composingStart = 2;
    composing.composingEnd = 5;
    view.controller.setValue(composing);
    clock_.advance(2000ms);
    runTask(session->waitForLastWrite());
    expectDraft(runTask(store_->loadSession(scope())), TextDraft{u"a"_s, std::nullopt});
    expectDraft(stored(), TextDraft{u"a"_s, std::nullopt});

    view.controller.setValue(ComposerValue::atEnd(u"a việt"_s));
    pauseTyping(*session);
    expectDraft(stored(), TextDraft{u"a việt"_s, std::nullopt});
}

TEST_F(ComposerDraftSessionTest, EnteringEditSavesTheDraftAndTheEditedTextIsNeverStored)
{
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"nháp"_s);
    session->setReply(u"$target"_s);

    // The draft under the edit is sealed at once, without waiting for the pause.
    session->setEditing(true);
    runTask(session->waitForLastWrite());
    expectDraft(stored(), TextDraft{u"nháp"_s, u"$target"_s});

    view.controller.setText(u"tin đã sửa"_s);
    session->setReply(u"$else"_s);
    clock_.advance(3000ms);
    runTask(session->flush());
    expectDraft(stored(), TextDraft{u"nháp"_s, u"$target"_s});

    // Closing the edit banner: the composer is emptied while still editing, then editing ends.
    view.controller.clear();
    session->setEditing(false);
    runTask(session->flush());
    expectDraft(stored(), TextDraft{u"nháp"_s, u"$target"_s});

    type(view, u"tiếp"_s);
    pauseTyping(*session);
    expectDraft(stored(), TextDraft{u"tiếp"_s, u"$target"_s});
}

TEST_F(ComposerDraftSessionTest, OnlyServerEventIdsAreKeptAsReplyTargets)
{
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"chào"_s);
    session->setReply(u"vanu.pending.1"_s);
    runTask(session->flush());
    expectDraft(stored(), TextDraft{u"chào"_s, std::nullopt});

    session->setReply(u"$event"_s);
    runTask(session->flush());
    expectDraft(stored(), TextDraft{u"chào"_s, u"$event"_s});

    // Clearing the composer keeps a draft that still names a reply target.
    view.controller.clear();
    runTask(session->flush());
    expectDraft(stored(), TextDraft{u""_s, u"$event"_s});
    session->setReply(std::nullopt);
    runTask(session->flush());
    expectDraft(stored(), std::nullopt);
}

struct ImmediateWriteCase
{
    const char* what;
    std::function<void(EncryptedDraftStore&)> trigger;
};

void PrintTo(const ImmediateWriteCase& row, std::ostream* out) { *out << row.what; }
using ImmediateWrite = DraftTable<ImmediateWriteCase>;

TEST_P(ImmediateWrite, WritesTheDraftWithoutWaitingForThePause)
{
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"đi vắng"_s);
    GetParam().trigger(*store_);
    runTask(session->waitForLastWrite());
    expectDraft(stored(), TextDraft{u"đi vắng"_s, std::nullopt});
}

INSTANTIATE_TEST_SUITE_P(Table, ImmediateWrite, ::testing::Values(
    ImmediateWriteCase{"application turns inactive",
        [](EncryptedDraftStore&) { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); }},
    ImmediateWriteCase{"application hidden",
        [](EncryptedDraftStore&) { emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden); }},
    ImmediateWriteCase{"store flushes before a sign-out or switch",
        [](EncryptedDraftStore& store) { runTask(store.flushAll()); }}),
    test::CaseName{});

TEST_F(ComposerDraftSessionTest, ReturningToTheForegroundWritesNothing)
{
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"ở đây"_s);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    runTask(session->waitForLastWrite());
    EXPECT_FALSE(envelopeWritten());
}

TEST_F(ComposerDraftSessionTest, ADamagedStoreKeepsTheDraftInSessionMemoryAndSaysSoOnce)
{
    preferences_->setValue(envelopeKey(), u"not an envelope"_s);
    AppLogService::clear();
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"giữ lại"_s);
    pauseTyping(*session);
    const auto sending = session->captureSendSnapshot(view.controller.text(), std::nullopt);
    runTask(session->waitForLastWrite());
    runTask(session->finishSend(sending, false));

    expectDraft(runTask(store_->loadSession(scope())), TextDraft{u"giữ lại"_s, std::nullopt});
    QStringList reports;
    for (const LogEntry& entry : AppLogService::logs()) {
        if (entry.tag == u"DRAFT"_s)
            reports << entry.message;
    }
    EXPECT_EQ(reports, QStringList{u"DRAFT_DURABLE_UNAVAILABLE: session memory retained; DraftUnavailable"_s});
    preferences_->remove(envelopeKey());
}

// -- after a send --

enum class DuringSend
{
    nothing,
    echoClearsComposer,
    userEmptiesComposer,
    userTypesNewText,
    userTypesTheSameTextAgain,
};

struct FinishCase
{
    const char* what;
    DuringSend during;
    bool leaveRoomBeforeTheOutcome;
    bool succeeded;
    std::optional<TextDraft> storedAfter;
    TextDraft snapshotAfter;
};

void PrintTo(const FinishCase& row, std::ostream* out) { *out << row.what; }
using FinishSend = DraftTable<FinishCase>;

TEST_P(FinishSend, DropsTheStoredDraftOnlyForAnUntouchedSuccess)
{
    const FinishCase& row = GetParam();
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"gửi đi"_s);
    session->setReply(u"$target"_s);

    runTask(session->waitForLastWrite());
    const auto sending = session->captureSendSnapshot(view.controller.text(), u"$target"_s);
    runTask(session->waitForLastWrite());
    expectDraft(stored(), TextDraft{u"gửi đi"_s, u"$target"_s});

    switch (row.during) {
    case DuringSend::echoClearsComposer:
    case DuringSend::userEmptiesComposer:
        view.controller.clear();
        session->setReply(std::nullopt);
        break;
    case DuringSend::userTypesNewText:
        view.controller.setText(u"chữ mới"_s);
        break;
    case DuringSend::userTypesTheSameTextAgain:
        view.controller.clear();
        view.controller.setText(u"gửi đi"_s);
        break;
    case DuringSend::nothing:
        break;
    }
    // While the send is in flight an emptied composer keeps the message stored.
    pauseTyping(*session);
    if (row.during == DuringSend::userTypesNewText)
        expectDraft(stored(), TextDraft{u"chữ mới"_s, u"$target"_s});
    else
        expectDraft(stored(), TextDraft{u"gửi đi"_s, u"$target"_s});

    if (row.leaveRoomBeforeTheOutcome) {
        view.mounted = false;
        session->dispose();
        runTask(session->waitForLastWrite());
    }
    runTask(session->finishSend(sending, row.succeeded));
    runTask(session->waitForLastWrite());
    expectDraft(stored(), row.storedAfter);
    expectDraft(session->snapshot(), row.snapshotAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, FinishSend, ::testing::Values(
    FinishCase{"success cleared by the echo", DuringSend::echoClearsComposer, false, true, std::nullopt, TextDraft{}},
    FinishCase{"success before the echo with an untouched composer", DuringSend::nothing, false, true,
        std::nullopt, TextDraft{}},
    FinishCase{"failure with an emptied composer keeps the failed message", DuringSend::userEmptiesComposer, false,
        false, TextDraft{u"gửi đi"_s, u"$target"_s}, TextDraft{u"gửi đi"_s, u"$target"_s}},
    FinishCase{"failure with an untouched composer keeps the message", DuringSend::nothing, false, false,
        TextDraft{u"gửi đi"_s, u"$target"_s}, TextDraft{u"gửi đi"_s, u"$target"_s}},
    FinishCase{"success keeps text typed during the send", DuringSend::userTypesNewText, false, true,
        TextDraft{u"chữ mới"_s, u"$target"_s}, TextDraft{u"chữ mới"_s, u"$target"_s}},
    FinishCase{"success keeps the same text typed again during the send", DuringSend::userTypesTheSameTextAgain,
        false, true, TextDraft{u"gửi đi"_s, u"$target"_s}, TextDraft{u"gửi đi"_s, u"$target"_s}},
    FinishCase{"failure keeps text typed during the send", DuringSend::userTypesNewText, false, false,
        TextDraft{u"chữ mới"_s, u"$target"_s}, TextDraft{u"chữ mới"_s, u"$target"_s}},
    FinishCase{"success after the room was left", DuringSend::nothing, true, true, std::nullopt,
        TextDraft{u"gửi đi"_s, u"$target"_s}},
    FinishCase{"failure after the room was left", DuringSend::nothing, true, false,
        TextDraft{u"gửi đi"_s, u"$target"_s}, TextDraft{u"gửi đi"_s, u"$target"_s}}),
    test::CaseName{});

TEST_F(ComposerDraftSessionTest, AFailedMessageStaysStoredUntilNewTextIsTyped)
{
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"lỗi"_s);
    const auto sending = session->captureSendSnapshot(view.controller.text(), std::nullopt);
    view.controller.clear();
    runTask(session->finishSend(sending, false));
    expectDraft(stored(), TextDraft{u"lỗi"_s, std::nullopt});

    type(view, u"khác"_s);
    pauseTyping(*session);
    expectDraft(stored(), TextDraft{u"khác"_s, std::nullopt});
}

// -- sessions that turn stale --

TEST_F(ComposerDraftSessionTest, TwoViewsOfOneRoomOnlyTheNewerWrites)
{
    ComposerView older;
    auto first = bindLoaded(older);
    type(older, u"cũ"_s);
    pauseTyping(*first);

    ComposerView newer;
    auto second = bindLoaded(newer);
    EXPECT_EQ(newer.controller.text(), u"cũ"_s);
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(second->isActive());
    EXPECT_THROW(first->captureSendSnapshot(older.controller.text(), std::nullopt), DraftUnavailable);

    type(newer, u" và mới"_s);
    type(older, u" hơn"_s);
    clock_.advance(1500ms);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    first->dispose();
    runTask(first->waitForLastWrite());
    runTask(second->waitForLastWrite());
    expectDraft(stored(), TextDraft{u"cũ và mới"_s, std::nullopt});
    expectDraft(runTask(store_->loadSession(scope())), TextDraft{u"cũ và mới"_s, std::nullopt});
}

// The room's screen built anew while a message was on its way: the new composer restored the text being sent.
// Once the send succeeds that text is gone from the new composer (unless the user touched it) and from the store;
// a failed send leaves it there to send again.
struct RebuiltCase
{
    const char* what;
    bool succeeded;
    bool newerLoadsFirst;
    bool olderStaysMounted;
    QString typedInNewer;
    QString newerTextAfter;
    std::optional<TextDraft> storedAfter;
};

void PrintTo(const RebuiltCase& row, std::ostream* out) { *out << row.what; }
using RebuiltDuringSend = DraftTable<RebuiltCase>;

TEST_P(RebuiltDuringSend, TheNewComposerDropsTheSentTextItRestored)
{
    const RebuiltCase& row = GetParam();
    access_.messages = {message(u"$target"_s)};
    ComposerView older;
    auto first = bindLoaded(older);
    type(older, u"gửi đi"_s);
    first->setReply(u"$target"_s);
    const auto sending = first->captureSendSnapshot(older.controller.text(), u"$target"_s);
    runTask(first->waitForLastWrite());
    if (!row.olderStaysMounted) {
        older.mounted = false;
        first->dispose();
    }

    ComposerView newer;
    auto second = row.newerLoadsFirst ? bindLoaded(newer) : bind(newer);
    ASSERT_TRUE(second);
    if (row.newerLoadsFirst) {
        EXPECT_EQ(newer.controller.text(), u"gửi đi"_s);
        ASSERT_TRUE(newer.restoredReply);
        type(newer, row.typedInNewer);
    }
    runTask(first->finishSend(sending, row.succeeded));
    ASSERT_TRUE(waitUntil([&] { return second->isLoaded(); }));
    runTask(first->waitForLastWrite());
    pauseTyping(*second);

    EXPECT_EQ(newer.controller.text(), row.newerTextAfter);
    EXPECT_EQ(newer.restoredReply.has_value(), !row.newerTextAfter.isEmpty());
    expectDraft(stored(), row.storedAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, RebuiltDuringSend, ::testing::Values(
    RebuiltCase{"success clears the restored text", true, true, false, {}, {}, std::nullopt},
    RebuiltCase{"success clears it when the older view is still mounted", true, true, true, {}, {}, std::nullopt},
    RebuiltCase{"success during the newer load never shows it", true, false, false, {}, {}, std::nullopt},
    RebuiltCase{"success keeps text typed into the restored draft", true, true, false, u" nữa"_s,
        u"gửi đi nữa"_s, TextDraft{u"gửi đi nữa"_s, u"$target"_s}},
    RebuiltCase{"failure keeps the restored text", false, true, false, {}, u"gửi đi"_s,
        TextDraft{u"gửi đi"_s, u"$target"_s}}),
    test::CaseName{});

TEST_F(ComposerDraftSessionTest, APurgeMakesOpenSessionsInactiveAndThePurgedDraftStaysGone)
{
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"bí mật"_s);
    pauseTyping(*session);

    runTask(store_->purge(owner()));
    EXPECT_FALSE(session->isActive());
    EXPECT_THROW(session->captureSendSnapshot(view.controller.text(), std::nullopt), DraftUnavailable);
    type(view, u" nữa"_s);
    clock_.advance(1500ms);
    session->dispose();
    runTask(session->waitForLastWrite());
    expectDraft(stored(), std::nullopt);

    ComposerView reopened;
    auto rebound = bindLoaded(reopened);
    EXPECT_TRUE(rebound->isActive());
    EXPECT_EQ(reopened.controller.text(), u""_s);
}

struct StaleCase
{
    const char* what;
    std::function<void(ComposerView&, DraftAccess&)> change;
};

void PrintTo(const StaleCase& row, std::ostream* out) { *out << row.what; }
using StaleSession = DraftTable<StaleCase>;

TEST_P(StaleSession, StopsRecordingAndRefusesSends)
{
    ComposerView view;
    auto session = bindLoaded(view);
    type(view, u"trước"_s);
    pauseTyping(*session);

    GetParam().change(view, access_);
    EXPECT_FALSE(session->isActive());
    EXPECT_THROW(session->captureSendSnapshot(view.controller.text(), std::nullopt), DraftUnavailable);
    type(view, u" sau"_s);
    session->setReply(u"$target"_s);
    pauseTyping(*session);
    expectDraft(stored(), TextDraft{u"trước"_s, std::nullopt});
}

INSTANTIATE_TEST_SUITE_P(Table, StaleSession, ::testing::Values(
    StaleCase{"view unmounted", [](ComposerView& view, DraftAccess&) { view.mounted = false; }},
    StaleCase{"view shows another room", [](ComposerView& view, DraftAccess&) { view.showsTarget = false; }},
    StaleCase{"session generation changed", [](ComposerView&, DraftAccess& access) { ++access.stamp.generation; }},
    StaleCase{"client replaced", [](ComposerView&, DraftAccess& access) { access.stamp.client = &access.messages; }}),
    test::CaseName{});

struct BindCase
{
    const char* what;
    std::function<void(DraftAccess&)> session;
    bool binds;
};

void PrintTo(const BindCase& row, std::ostream* out) { *out << row.what; }
using BindDraft = DraftTable<BindCase>;

TEST_P(BindDraft, FormsASessionOnlyForASignedInOwner)
{
    GetParam().session(access_);
    ComposerView view;
    const auto session = bind(view);
    EXPECT_EQ(session != nullptr, GetParam().binds);
}

INSTANTIATE_TEST_SUITE_P(Table, BindDraft, ::testing::Values(
    BindCase{"signed in", [](DraftAccess&) {}, true},
    BindCase{"no client", [](DraftAccess& access) { access.stamp.client = nullptr; }, false},
    BindCase{"no user id", [](DraftAccess& access) { access.userId.clear(); }, false},
    BindCase{"homeserver without authority", [](DraftAccess& access) { access.homeserver = u"matrix"_s; }, false}),
    test::CaseName{});

// -- restart --

TEST_F(ComposerDraftSessionTest, ADraftSurvivesANewStoreOverTheSameFiles)
{
    access_.messages = {message(u"$target"_s)};
    {
        ComposerView view;
        auto session = bindLoaded(view);
        type(view, u"mai gửi"_s);
        session->setReply(u"$target"_s);
        session->dispose();
        runTask(session->waitForLastWrite());
    }
    openStore();

    ComposerView view;
    auto session = bindLoaded(view);
    EXPECT_EQ(view.controller.text(), u"mai gửi"_s);
    ASSERT_TRUE(view.restoredReply);
    EXPECT_EQ(view.restoredReply->eventId, u"$target"_s);
    EXPECT_TRUE(session->isActive());
}

} // namespace
} // namespace zv
