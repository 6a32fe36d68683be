// The room composer's send path over the real encrypted draft store (a preferences file and the keyring), with
// sends the test answers itself: what the composer, the stored draft and the snack bar show after each way a
// send can end; and the composer's own actions around it (reply, edit, the last own message, the change
// listener's emoticons, mention box and content flag).
#include "features/chat_room/composer/chat_composer.h"

#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/storage/encrypted_draft_store.h"
#include "features/chat_room/composer_text/mention_suggestions.h"
#include "features/chat_room/drafts/composer_draft_session.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/features/chat_room/composer/composer_test_access.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

const QString kRoom = u"!room:example.org"_s;
const QString kText = u"Xin chào cả nhóm"_s;

TimelineMessage message(QString eventId, QString body, bool isMe = true, MessageType type = MessageType::text)
{
    TimelineMessage m;
    m.id = eventId;
    m.eventId = std::move(eventId);
    m.body = std::move(body);
    m.isMe = isMe;
    m.type = type;
    return m;
}

class ComposerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        keyring_ = std::make_shared<test::HeldSecureStorage>(
            registry_.require<platform::SecureStorageService>(platform::names::secureStorage));
        access_.userId = u"@composer-%1:example.org"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        store_ = std::make_unique<EncryptedDraftStore>(
            PreferenceDraftStorage(std::make_shared<host::SettingsPreferences>(folder_.filePath(u"prefs.ini"_s))),
            SecureDraftKeys(platform::SecureStore(keyring_)));
    }

    void TearDown() override
    {
        composer_.reset();
        keyring_->release();
        const DraftOwner owner(access_.homeserver, access_.userId);
        runTask(platform::SecureStore(keyring_).remove(u"vanu_drafts_key_v1_"_s + owner.storageNamespace()));
    }

    void mountComposer()
    {
        composer_ = std::make_unique<ChatComposer>(
            ChatComposer::Dependencies{
                .access = access_,
                .clock = clock_,
                .preferences = [] { return ChatPreferences{}; },
                .draftStore = store_.get(),
            },
            kRoom);
        QObject::connect(composer_.get(), &ChatComposer::snackRequested, composer_.get(),
            [this](const QString& text, ChatComposer::SnackKind kind, int) {
                snacks_.append(text);
                snackKinds_.push_back(kind);
            });
    }

    // Types the text and lets the 1500 ms pause store it.
    void typeAndStore(const QString& text)
    {
        composer_->controller().setText(text);
        clock_.advance(1500ms);
        if (!keyring_->hold)
            runTask(composer_->draftSession()->waitForLastWrite());
    }

    std::optional<TextDraft> storedDraft()
    {
        return runTask(store_->load(DraftScope{DraftOwner(access_.homeserver, access_.userId), kRoom, std::nullopt}));
    }

    platform::PlatformRegistry registry_;
    std::shared_ptr<test::HeldSecureStorage> keyring_;
    QTemporaryDir folder_;
    std::unique_ptr<EncryptedDraftStore> store_;
    ManualRoomServiceClock clock_;
    test::ScriptedComposerAccess access_;
    std::unique_ptr<ChatComposer> composer_;
    QStringList snacks_;
    std::vector<ChatComposer::SnackKind> snackKinds_;
};

// -- how a send ends --

enum class Ending
{
    Completes,
    FailsAfterEcho,
    FailsBeforeEcho,
    TimesOutAtServer,
    PendingAtServer,
    PreparationOverLimit,
    AccountSwitchedInPreparation,
    TypedDuringSend,
    // The server took the message but its local echo never reached the composer (it came after the answer).
    CompletesWithoutEcho,
    // Only the caret moved while the message was on its way: the text is still the one sent.
    CaretMovedDuringSend,
};

struct SendCase
{
    const char* name;
    Ending ending;
    const char* composer;
    // The stored draft's text afterwards; null: none stored.
    const char* stored;
    // The red snack bar; null: none.
    const char* snack;
    bool sent;
};

void PrintTo(const SendCase& row, std::ostream* out)
{
    *out << row.name;
}

class ComposerSendOutcome : public ComposerFixture, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(ComposerSendOutcome, LeavesComposerDraftAndSnackAsTheEndingWants)
{
    const SendCase& row = GetParam();
    const bool heldPreparation =
        row.ending == Ending::PreparationOverLimit || row.ending == Ending::AccountSwitchedInPreparation;
    keyring_->hold = heldPreparation;
    mountComposer();
    typeAndStore(kText);

    QCoro::Task<void> sending = composer_->sendMessage();
    EXPECT_TRUE(composer_->isSending());
    if (heldPreparation) {
        if (row.ending == Ending::PreparationOverLimit) {
            clock_.advance(29'999ms);
            EXPECT_TRUE(composer_->isSending());
            clock_.advance(1ms);
        } else {
            access_.switchAccount();
        }
        keyring_->release();
    } else {
        ASSERT_TRUE(waitUntil([&] { return access_.sends.size() == 1; }, 10s));
        test::ScriptedSend& send = *access_.sends.front();
        EXPECT_EQ(send.kind, u"text"_s);
        EXPECT_EQ(send.text, kText);
        switch (row.ending) {
        case Ending::Completes:
            send.echo();
            send.succeed();
            break;
        case Ending::FailsAfterEcho:
            send.echo();
            send.fail(MessageSendException(u"Máy chủ không phản hồi"_s));
            break;
        case Ending::FailsBeforeEcho:
            send.fail(MessageSendException(u"Máy chủ không phản hồi"_s));
            break;
        case Ending::TimesOutAtServer:
            send.fail(MessageSendException::sendTimeout());
            break;
        case Ending::PendingAtServer:
            send.fail(MessageSendException::sendPending());
            break;
        case Ending::TypedDuringSend:
            composer_->controller().setText(kText + u" nữa"_s);
            send.echo();
            send.succeed();
            break;
        case Ending::CompletesWithoutEcho:
            send.succeed();
            break;
        case Ending::CaretMovedDuringSend:
            composer_->controller().setValue(ComposerValue::collapsed(kText, 3));
            send.echo();
            send.succeed();
            break;
        default:
            break;
        }
    }
    runTask(std::move(sending));
    runTask(composer_->draftSession()->waitForLastWrite());

    EXPECT_FALSE(composer_->isSending());
    EXPECT_EQ(composer_->controller().text(), QString::fromUtf8(row.composer));
    const std::optional<TextDraft> stored = storedDraft();
    if (row.stored) {
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->text, QString::fromUtf8(row.stored));
    } else {
        EXPECT_FALSE(stored.has_value()) << stored->text.toStdString();
    }
    if (row.snack) {
        ASSERT_EQ(snacks_.size(), 1);
        EXPECT_EQ(snacks_.front(), QString::fromUtf8(row.snack));
        EXPECT_EQ(snackKinds_.front(), ChatComposer::SnackKind::Error);
    } else {
        EXPECT_TRUE(snacks_.isEmpty()) << snacks_.join(u'|').toStdString();
    }
    EXPECT_EQ(access_.sends.size(), row.sent ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ComposerSendOutcome, ::testing::Values(
    SendCase{"Completes", Ending::Completes, "", nullptr, nullptr, true},
    SendCase{"FailsAfterEcho", Ending::FailsAfterEcho, "", nullptr,
             "Tin nhắn chưa gửi được — bấm Gửi lại trên tin", true},
    SendCase{"FailsBeforeEcho", Ending::FailsBeforeEcho, "Xin chào cả nhóm", "Xin chào cả nhóm",
             "Không thể gửi tin nhắn. Nội dung được giữ lại.", true},
    SendCase{"SendTimeout", Ending::TimesOutAtServer, "Xin chào cả nhóm", "Xin chào cả nhóm",
             "Tin nhắn đang được xử lý; vui lòng chờ xác nhận, không gửi lại.", true},
    SendCase{"SendPending", Ending::PendingAtServer, "Xin chào cả nhóm", "Xin chào cả nhóm",
             "Tin nhắn đang được xử lý; vui lòng chờ xác nhận, không gửi lại.", true},
    SendCase{"PreparationOver30s", Ending::PreparationOverLimit, "Xin chào cả nhóm", "Xin chào cả nhóm",
             "Bản nháp đang được lưu; chưa bắt đầu gửi. Vui lòng chờ rồi thử lại.", false},
    SendCase{"AccountSwitchedInPreparation", Ending::AccountSwitchedInPreparation, "Xin chào cả nhóm",
             "Xin chào cả nhóm", nullptr, false},
    SendCase{"TypedDuringSend", Ending::TypedDuringSend, "Xin chào cả nhóm nữa", "Xin chào cả nhóm nữa", nullptr,
             true},
    SendCase{"CompletesWithoutEcho", Ending::CompletesWithoutEcho, "", nullptr, nullptr, true},
    SendCase{"CaretMovedDuringSend", Ending::CaretMovedDuringSend, "", nullptr, nullptr, true}),
    [](const ::testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

// -- the guards in front of a send --

TEST_F(ComposerFixture, ASecondSendWhilePreparingAndACompositionSendNothing)
{
    keyring_->hold = true;
    mountComposer();
    typeAndStore(kText);
    QCoro::Task<void> first = composer_->sendMessage();
    runTask(composer_->sendMessage());
    keyring_->release();
    ASSERT_TRUE(waitUntil([&] { return access_.sends.size() == 1; }, 10s));
    access_.sends.front()->echo();
    access_.sends.front()->succeed();
    runTask(std::move(first));
    EXPECT_EQ(access_.sends.size(), 1u);

    // Enter that commits an input method's composition never sends.
    ComposerValue composing = ComposerValue::atEnd(u"nihao"_s);
    composing.composingStart = 0;
    composing.composingEnd = 5;
    composer_->controller().setValue(composing);
    runTask(composer_->sendMessage());
    composer_->controller().setText(u"   "_s);
    runTask(composer_->sendMessage());
    EXPECT_EQ(access_.sends.size(), 1u);
}

TEST_F(ComposerFixture, EmoticonsAreConvertedInTheSentBodyButNotInTheStoredDraft)
{
    mountComposer();
    typeAndStore(u"  tuyệt :fire:quá (y)  "_s);
    QCoro::Task<void> sending = composer_->sendMessage();
    ASSERT_TRUE(waitUntil([&] { return access_.sends.size() == 1; }, 10s));
    EXPECT_EQ(access_.sends.front()->text, u"tuyệt 🔥quá 👍"_s);
    access_.sends.front()->fail(MessageSendException(u"Máy chủ không phản hồi"_s));
    runTask(std::move(sending));
    runTask(composer_->draftSession()->waitForLastWrite());
    ASSERT_TRUE(storedDraft().has_value());
    EXPECT_EQ(storedDraft()->text, u"  tuyệt :fire:quá (y)  "_s);
}

TEST_F(ComposerFixture, QuickTextsGoOutUnchangedAndOnlyAStandaloneFailureIsShown)
{
    mountComposer();
    composer_->controller().setText(u"đang gõ dở"_s);
    QCoro::Task<void> quick = composer_->sendStandaloneText(u"Đã nhận :)"_s);
    QCoro::Task<void> like = composer_->sendQuickLike();
    ASSERT_EQ(access_.sends.size(), 2u);
    EXPECT_EQ(access_.sends[0]->text, u"Đã nhận :)"_s);
    EXPECT_EQ(access_.sends[1]->text, u"👍"_s);
    EXPECT_EQ(access_.sends[0]->kind, u"text"_s);
    access_.sends[0]->fail(MessageSendException::peerInactive());
    access_.sends[1]->fail(MessageSendException(u"Máy chủ không phản hồi"_s));
    runTask(std::move(quick));
    runTask(std::move(like));
    EXPECT_EQ(snacks_, QStringList{u"Gửi tin nhắn thất bại: "_s + MessageSendException::peerInactive().message()});
    EXPECT_EQ(composer_->controller().text(), u"đang gõ dở"_s);
    EXPECT_FALSE(composer_->isSending());
}

// -- reply and edit --

TEST_F(ComposerFixture, AReplyGoesOutWithItsTargetAndTheEchoLeavesReplyMode)
{
    mountComposer();
    const TimelineMessage target = message(u"$question"_s, u"Mấy giờ họp?"_s, false);
    composer_->setReply(target);
    ASSERT_TRUE(composer_->replyTo().has_value());
    composer_->controller().setText(u"9 giờ"_s);
    QCoro::Task<void> sending = composer_->sendMessage();
    ASSERT_TRUE(waitUntil([&] { return access_.sends.size() == 1; }, 10s));
    EXPECT_EQ(access_.sends.front()->kind, u"reply"_s);
    EXPECT_EQ(access_.sends.front()->target, u"$question"_s);
    access_.sends.front()->echo();
    EXPECT_FALSE(composer_->replyTo().has_value());
    EXPECT_TRUE(composer_->controller().text().isEmpty());
    access_.sends.front()->succeed();
    runTask(std::move(sending));
    runTask(composer_->draftSession()->waitForLastWrite());
    EXPECT_FALSE(storedDraft().has_value());
}

TEST_F(ComposerFixture, RepliesAreRefusedForMessagesWithoutAServerEventAndPendingUploadsSayWhy)
{
    mountComposer();
    composer_->setReply(message(u"~local-echo"_s, u"đang gửi"_s));
    EXPECT_FALSE(composer_->replyTo().has_value());
    EXPECT_TRUE(snacks_.isEmpty());

    composer_->setEdit(message(u"vanu.pending.42"_s, u"ảnh"_s, true, MessageType::image));
    EXPECT_FALSE(composer_->editingMessage().has_value());
    EXPECT_EQ(snacks_, QStringList{u"Tệp đang gửi, hãy đợi gửi xong"_s});
    EXPECT_TRUE(composer_->blockLocalIdAction(message(u"vanu.pending.7"_s, u""_s)));
    EXPECT_FALSE(composer_->blockLocalIdAction(message(u"$server"_s, u""_s)));
}

TEST_F(ComposerFixture, AnEditSendsTheNewTextAndKeepsTheDraftFromBeforeTheEdit)
{
    mountComposer();
    // The menu's edit while the composer holds an unsent text: that text stays the stored draft.
    typeAndStore(u"bản nháp dở"_s);
    const auto typingStarts = [&] { return std::count(access_.typingCalls.begin(), access_.typingCalls.end(), true); };
    ASSERT_TRUE(waitUntil([&] { return typingStarts() == 1; }, 10s));
    composer_->setEdit(message(u"$mine"_s, u"> <@bob:example.org> câu cũ\n\n<b>Lịch</b> họp  "_s));
    runTask(composer_->draftSession()->waitForLastWrite());
    EXPECT_EQ(composer_->controller().text(), u"Lịch họp"_s);
    composer_->controller().setText(u"Lịch họp mới"_s);
    clock_.advance(1500ms);

    QCoro::Task<void> sending = composer_->sendMessage();
    ASSERT_TRUE(waitUntil([&] { return access_.sends.size() == 1; }, 10s));
    EXPECT_EQ(access_.sends.front()->kind, u"edit"_s);
    EXPECT_EQ(access_.sends.front()->target, u"$mine"_s);
    EXPECT_EQ(access_.sends.front()->text, u"Lịch họp mới"_s);
    access_.sends.front()->echo();
    EXPECT_FALSE(composer_->editingMessage().has_value());
    EXPECT_TRUE(composer_->controller().text().isEmpty());
    access_.sends.front()->succeed();
    runTask(std::move(sending));
    runTask(composer_->draftSession()->waitForLastWrite());
    ASSERT_TRUE(storedDraft().has_value());
    EXPECT_EQ(storedDraft()->text, u"bản nháp dở"_s);
    // Edits send no typing notices.
    EXPECT_EQ(typingStarts(), 1);
}

TEST_F(ComposerFixture, ReplyModeReplacesARunningEditAndClosingTheEditEmptiesTheComposer)
{
    mountComposer();
    composer_->setEdit(message(u"$mine"_s, u"cũ"_s));
    ASSERT_TRUE(composer_->editingMessage().has_value());
    composer_->setReply(message(u"$other"_s, u"câu hỏi"_s, false));
    EXPECT_FALSE(composer_->editingMessage().has_value());
    EXPECT_EQ(composer_->replyTo()->eventId, u"$other"_s);
    composer_->clearReply();
    EXPECT_FALSE(composer_->replyTo().has_value());

    composer_->setEdit(message(u"$mine"_s, u"cũ"_s));
    composer_->clearEdit();
    EXPECT_FALSE(composer_->editingMessage().has_value());
    EXPECT_TRUE(composer_->controller().text().isEmpty());
}

struct LastOwnCase
{
    const char* name;
    std::vector<TimelineMessage> timeline; // newest first
    const char* composer;
    const char* editing; // the event id put into edit mode; null: none
};

void PrintTo(const LastOwnCase& row, std::ostream* out)
{
    *out << row.name;
}

class ComposerEditLast : public ComposerFixture, public ::testing::WithParamInterface<LastOwnCase>
{
};

TEST_P(ComposerEditLast, PicksTheNewestOwnTextThatIsNotRecalled)
{
    access_.messages = GetParam().timeline;
    mountComposer();
    composer_->controller().setText(QString::fromUtf8(GetParam().composer));
    composer_->editMyLastMessage();
    if (GetParam().editing) {
        ASSERT_TRUE(composer_->editingMessage().has_value());
        EXPECT_EQ(composer_->editingMessage()->eventId, QString::fromUtf8(GetParam().editing));
    } else {
        EXPECT_FALSE(composer_->editingMessage().has_value());
        EXPECT_EQ(composer_->controller().text(), QString::fromUtf8(GetParam().composer));
    }
}

TimelineMessage recalled(TimelineMessage m)
{
    m.isRedacted = true;
    return m;
}

INSTANTIATE_TEST_SUITE_P(Table, ComposerEditLast, ::testing::Values(
    LastOwnCase{"SkipsOthersMediaAndRecalled",
                {message(u"$bob"_s, u"của Bob"_s, false), message(u"$img"_s, u"a.png"_s, true, MessageType::image),
                 recalled(message(u"$gone"_s, u"đã thu hồi"_s)), message(u"$file"_s, u"a.pdf"_s, true, MessageType::file),
                 message(u"$mine"_s, u"của tôi"_s), message(u"$older"_s, u"cũ hơn"_s)},
                "", "$mine"},
    LastOwnCase{"SkipsAMessageStillOnItsWay", {message(u"~txn1"_s, u"đang gửi"_s), message(u"$sent"_s, u"đã gửi"_s)},
                "", "$sent"},
    LastOwnCase{"NothingWhenTheComposerHoldsText", {message(u"$mine"_s, u"của tôi"_s)}, " ", nullptr},
    LastOwnCase{"NothingWithoutAnOwnText", {message(u"$bob"_s, u"của Bob"_s, false)}, "", nullptr}),
    [](const ::testing::TestParamInfo<LastOwnCase>& info) { return std::string(info.param.name); });

// -- the change listener --

TEST_F(ComposerFixture, TypingConvertsEmoticonsAtOnceAndTracksWhetherThereIsContent)
{
    mountComposer();
    std::vector<bool> flags;
    QObject::connect(composer_.get(), &ChatComposer::hasContentChanged, composer_.get(),
        [&](bool has) { flags.push_back(has); });
    composer_->controller().setValue(ComposerValue::atEnd(u"vui:)"_s));
    composer_->controller().setValue(ComposerValue::atEnd(u"vui:) "_s));
    EXPECT_EQ(composer_->controller().text(), u"vui😊 "_s);
    EXPECT_EQ(composer_->controller().value().selectionExtent, composer_->controller().text().size());
    composer_->controller().setValue(ComposerValue::atEnd(u"vui😊 :fire:"_s));
    EXPECT_EQ(composer_->controller().text(), u"vui😊 🔥"_s);
    // A space typed in the middle, with the text not ending in a blank, replaces nothing.
    composer_->controller().setValue(ComposerValue::collapsed(u"a :) b"_s, 5));
    EXPECT_EQ(composer_->controller().text(), u"a :) b"_s);
    composer_->controller().setText(u"   "_s);
    EXPECT_FALSE(composer_->hasContent());
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

TEST_F(ComposerFixture, TheMentionBoxFollowsTheTextAfter120msAndItsKeys)
{
    access_.members = std::vector<ComposerParticipant>{
        {u"@alice:example.org"_s, u"Alice"_s, {}, u"join"_s},
        {u"@ngoc:example.org"_s, u"Ngọc Anh"_s, {}, u"join"_s},
        {u"@hung:example.org"_s, u"Hùng"_s, {}, u"join"_s},
    };
    mountComposer();
    composer_->controller().setText(u"chào @"_s);
    clock_.advance(119ms);
    EXPECT_FALSE(composer_->mentionState().visible);
    clock_.advance(1ms);
    ASSERT_TRUE(composer_->mentionState().hasCandidates());
    // The group entry first with three participants, then the members.
    EXPECT_EQ(composer_->mentionState().candidates.size(), 4u);
    EXPECT_TRUE(composer_->mentionState().candidates.front().isSpecial);
    EXPECT_TRUE(composer_->handleMentionKey(Qt::Key_Up));
    EXPECT_EQ(composer_->mentionState().selectedIndex, 3);
    EXPECT_TRUE(composer_->handleMentionKey(Qt::Key_Down));
    EXPECT_EQ(composer_->mentionState().selectedIndex, 0);
    EXPECT_TRUE(composer_->handleMentionKey(Qt::Key_Escape));
    EXPECT_FALSE(composer_->mentionState().visible);
    EXPECT_FALSE(composer_->handleMentionKey(Qt::Key_Return));

    // "ng" is in Ngọc Anh's name and in Hùng's; not the start of a group keyword.
    composer_->controller().setText(u"chào @ng"_s);
    clock_.advance(120ms);
    ASSERT_TRUE(composer_->mentionState().hasCandidates());
    EXPECT_EQ(composer_->mentionState().candidates.size(), 2u);
    EXPECT_TRUE(composer_->handleMentionKey(Qt::Key_Tab));
    EXPECT_EQ(composer_->controller().text(), u"chào @Ngọc Anh "_s);
    EXPECT_FALSE(composer_->mentionState().visible);
    clock_.advance(120ms);
    EXPECT_FALSE(composer_->mentionState().visible);

    composer_->controller().setText(u"@tat"_s);
    clock_.advance(120ms);
    ASSERT_TRUE(composer_->mentionState().hasCandidates());
    composer_->selectMentionCandidate(0);
    EXPECT_EQ(composer_->controller().text(), u"@all "_s);
}

// -- room change and unmount --

TEST_F(ComposerFixture, ARoomChangeClearsTheComposerAndBindsTheNewRoomsDraft)
{
    mountComposer();
    typeAndStore(kText);
    composer_->setReply(message(u"$question"_s, u"?"_s, false));
    ComposerDraftSession* first = composer_->draftSession();
    composer_->setRoomId(kRoom);
    EXPECT_EQ(composer_->draftSession(), first);

    composer_->setRoomId(u"!other:example.org"_s);
    EXPECT_TRUE(composer_->controller().text().isEmpty());
    EXPECT_FALSE(composer_->replyTo().has_value());
    ASSERT_NE(composer_->draftSession(), nullptr);
    EXPECT_TRUE(composer_->draftSession()->isActive());
    runTask(composer_->draftSession()->waitForLastWrite());
    // The first room's draft stays stored, with its reply.
    const std::optional<TextDraft> stored = storedDraft();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->text, kText);
    EXPECT_EQ(stored->replyEventId, std::optional<QString>(u"$question"_s));
}

TEST_F(ComposerFixture, ASendThatOutlivesTheComposerStillDropsTheSentDraft)
{
    mountComposer();
    typeAndStore(kText);
    QCoro::Task<void> sending = composer_->sendMessage();
    ASSERT_TRUE(waitUntil([&] { return access_.sends.size() == 1; }, 10s));
    std::shared_ptr<test::ScriptedSend> send = access_.sends.front();
    composer_.reset();
    send->echo();
    send->succeed();
    runTask(std::move(sending));
    EXPECT_TRUE(waitUntil([&] { return !storedDraft().has_value(); }, 10s));
    EXPECT_TRUE(snacks_.isEmpty());
}

// Once the echo shows the message in the outbound queue, the queue keeps it (and sends it again after a restart):
// the stored draft lets it go then, before the server has answered, also when the composer is gone by then.
TEST_F(ComposerFixture, TheEchoLetsTheStoredDraftGoBeforeTheServerAnswers)
{
    for (const bool composerGone : {false, true}) {
        SCOPED_TRACE(composerGone);
        access_.sends.clear();
        mountComposer();
        typeAndStore(kText);
        QCoro::Task<void> sending = composer_->sendMessage();
        ASSERT_TRUE(waitUntil([&] { return access_.sends.size() == 1; }, 10s));
        std::shared_ptr<test::ScriptedSend> send = access_.sends.front();
        ASSERT_TRUE(storedDraft().has_value()) << "the send's snapshot is stored before the message goes out";
        if (composerGone)
            composer_.reset();
        send->echo();
        EXPECT_TRUE(waitUntil([&] { return !storedDraft().has_value(); }, 10s));
        send->succeed();
        runTask(std::move(sending));
        EXPECT_FALSE(storedDraft().has_value());
    }
}

} // namespace
} // namespace zv
