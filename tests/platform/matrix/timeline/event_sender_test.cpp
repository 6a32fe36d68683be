// Sending with local echoes where the server's timing matters: sync showing the event before the send's
// answer, a refused send into an encrypted room, sends resumed after a restart, and the checks made before
// anything is sent.
#include "tests/platform/matrix/timeline/timeline_fixture.h"

#include "platform/matrix/api/event_content.h"
#include "tests/support/plaintext_scan.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::Event;
using matrix::test::kOwnUser;
using matrix::test::kRoom;
using matrix::test::textEvent;
using nlohmann::json;
using zv::test::runTask;

namespace {

class EventSenderTest : public matrix::test::TimelineFixture {};

TEST_F(EventSenderTest, EventSyncedBeforeTheAnswerStaysSynced)
{
    sync(messages(0, 1));
    server_->sendDelay = 300ms;
    std::vector<std::pair<QString, Event::Status>> changes;
    QObject scope;
    QObject::connect(sender_.get(), &matrix::EventSender::echoUpdated, &scope,
        [&](const QString&, const QString& txnId, const Event& event) { changes.emplace_back(txnId, event.status()); });
    std::optional<Event> echo;
    QObject::connect(sender_.get(), &matrix::EventSender::localEcho, &scope,
        [&](const QString&, const Event& event) { echo = event; });

    auto sending = sender_->sendEvent(kRoom, u"m.room.message"_s, matrix::content::plain(u"fast sync"_s));
    ASSERT_TRUE(echo);
    const QString txnId = echo->transactionId();
    sync(json::array({textEvent("$sent1", 2000, kOwnUser.toStdString(), {{"transaction_id", txnId.toStdString()}})}));
    EXPECT_EQ(runTask(std::move(sending)), u"$sent1"_s);

    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(txnId, Event::Status::Synced));
    EXPECT_FALSE(sender_->status(txnId).has_value());
    EXPECT_TRUE(store_->outbound().all().empty());
    EXPECT_FALSE(store_->events().event(kRoom, txnId).has_value());  // the echo gave way to the event
    EXPECT_TRUE(store_->events().event(kRoom, u"$sent1"_s).has_value());
}

TEST_F(EventSenderTest, EventSyncedWithoutItsTransactionIdSettlesTheSend)
{
    sync(messages(0, 1));
    const QString eventId = runTask(sender_->sendEvent(kRoom, u"m.room.message"_s, matrix::content::plain(u"x"_s)));
    ASSERT_EQ(store_->outbound().all().size(), 1u);
    const QString txnId = store_->outbound().all()[0].transactionId;
    EXPECT_EQ(sender_->status(txnId), Event::Status::Sent);
    sync(json::array({textEvent(eventId.toStdString(), 2000, kOwnUser.toStdString())}));
    EXPECT_FALSE(sender_->status(txnId).has_value());
    EXPECT_TRUE(store_->outbound().all().empty());
    EXPECT_FALSE(store_->events().event(kRoom, txnId).has_value());
}

TEST_F(EventSenderTest, EncryptedRoomWithoutEncryptionRefusesBeforeAnyEcho)
{
    sync(messages(0, 1), false, "t0",
        json::array({{{"type", "m.room.encryption"}, {"state_key", ""}, {"sender", "@bob:example.org"},
            {"event_id", "$enc"}, {"origin_server_ts", 1}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}));
    ASSERT_TRUE(rooms_->room(kRoom)->isEncrypted());
    bool echoed = false;
    QObject scope;
    QObject::connect(sender_.get(), &matrix::EventSender::localEcho, &scope, [&] { echoed = true; });

    EXPECT_THROW(runTask(sender_->sendEvent(kRoom, u"m.room.message"_s, matrix::content::plain(u"secret"_s))),
        matrix::EncryptionUnavailableError);
    EXPECT_THROW(runTask(sender_->sendWithoutEcho(kRoom, u"m.room.message"_s, matrix::content::plain(u"secret"_s))),
        matrix::EncryptionUnavailableError);
    EXPECT_FALSE(echoed);
    EXPECT_TRUE(store_->outbound().all().empty());
    EXPECT_EQ(server_->sends(), 0);
}

// Stands in for Megolm: the "ciphertext" names the type, and what it was given is recorded.
class EncryptingHook : public matrix::SendEncryptionHook
{
public:
    std::vector<std::pair<QString, nlohmann::ordered_json>> encrypted;

    QCoro::Task<std::optional<Encrypted>> encrypt(QString, QString type, nlohmann::ordered_json content) override
    {
        encrypted.emplace_back(type, content);
        Encrypted out{u"m.room.encrypted"_s, {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", type.toStdString()}}};
        co_return out;
    }
};

TEST_F(EventSenderTest, EncryptedRoomSendsWhatTheHookEncrypted)
{
    sync(messages(0, 1), false, "t0",
        json::array({{{"type", "m.room.encryption"}, {"state_key", ""}, {"sender", "@bob:example.org"},
            {"event_id", "$enc"}, {"origin_server_ts", 1}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}));
    sender_->setEncryptionHook(std::make_shared<EncryptingHook>());
    runTask(sender_->sendEvent(kRoom, u"m.room.message"_s, matrix::content::plain(u"secret"_s)));
    ASSERT_EQ(server_->requests.size(), 1u);
    EXPECT_TRUE(server_->requests[0].path().contains(u"/send/m.room.encrypted/"_s));
}

// In an encrypted room the echo and the queued send reach the store sealed: the file holds none of the text,
// yet after a restart the echo reads back clear and the send goes out again with what the user wrote.
TEST_F(EventSenderTest, EncryptedRoomKeepsItsPendingSendSealedAcrossARestart)
{
    sync(messages(0, 1), false, "t0", encryptionState());
    auto hook = std::make_shared<EncryptingHook>();
    sender_->setEncryptionHook(hook);
    server_->failSends = true;
    EXPECT_ANY_THROW(runTask(sender_->sendEvent(kRoom, u"m.room.message"_s,
        matrix::content::plain(u"marker pending words"_s))));
    ASSERT_EQ(store_->outbound().all().size(), 1u);
    const QString txnId = store_->outbound().all()[0].transactionId;
    EXPECT_TRUE(store_->outbound().all()[0].sealed);
    EXPECT_EQ(store_->events().event(kRoom, txnId)->type, u"m.room.encrypted"_s);
    EXPECT_TRUE(zv::test::findPlaintext({folder_.path()}, zv::test::textNeedles(u"marker pending words"_s)).empty());

    close();
    open();
    sender_->setEncryptionHook(hook);
    EXPECT_EQ(sender_->status(txnId), Event::Status::Error);
    auto timeline = openTimeline();
    EXPECT_EQ(timeline->events().front().transactionId(), txnId);
    EXPECT_EQ(timeline->events().front().body(), u"marker pending words"_s);
    server_->failSends = false;
    hook->encrypted.clear();
    runTask(sender_->resend(kRoom, txnId));
    ASSERT_EQ(hook->encrypted.size(), 1u);
    EXPECT_EQ(hook->encrypted[0].first, u"m.room.message"_s);
    EXPECT_EQ(hook->encrypted[0].second["body"], "marker pending words");
    EXPECT_TRUE(zv::test::findPlaintext({folder_.path()}, zv::test::textNeedles(u"marker pending words"_s)).empty());
}

// The user's own reaction is found among the sealed echoes of an encrypted room, so toggling a failed one drops it.
TEST_F(EventSenderTest, TogglingAFailedReactionInAnEncryptedRoomFindsItsSealedEcho)
{
    sync(messages(0, 1), false, "t0", encryptionState());
    sender_->setEncryptionHook(std::make_shared<EncryptingHook>());
    server_->failSends = true;
    EXPECT_ANY_THROW(runTask(sender_->sendReaction(kRoom, u"$m0"_s, u"🎉"_s)));
    const auto toggled = runTask(sender_->toggleReaction(kRoom, u"$m0"_s, u"🎉"_s));
    EXPECT_FALSE(toggled.added);
    EXPECT_TRUE(store_->outbound().all().empty());
    EXPECT_EQ(server_->sends(), 1);
}

TEST_F(EventSenderTest, SendsCutShortByARestartResumeUnderTheirIds)
{
    sync(messages(0, 1));
    server_->sendDelay = 200ms;
    server_->failSends = true;
    std::optional<QString> txnId;
    QObject scope;
    QObject::connect(sender_.get(), &matrix::EventSender::localEcho, &scope,
        [&](const QString&, const Event& echo) { txnId = echo.transactionId(); });
    auto sending = sender_->sendEvent(kRoom, u"m.room.message"_s, matrix::content::plain(u"interrupted"_s));
    ASSERT_TRUE(txnId);
    close();  // the process ends while the send waits
    EXPECT_ANY_THROW(runTask(std::move(sending)));
    open();

    EXPECT_EQ(sender_->status(*txnId), Event::Status::Sending);
    server_->failSends = false;
    server_->sendDelay = 0ms;
    sender_->resumePending();
    ASSERT_TRUE(waitUntil([&] { return sender_->status(*txnId) == Event::Status::Sent; }));
    ASSERT_EQ(server_->requests.size(), 2u);
    EXPECT_EQ(server_->requests[0].path(), server_->requests[1].path());  // the same transaction id
    EXPECT_TRUE(server_->requests[1].path().endsWith(u'/' + *txnId));
}

// The process ends after a sync brought the event back and was stored, before the sender heard of it: with or
// without the server's answer, the send is done, and the next start neither keeps it queued nor sends it again.
class SettledBeforeTheRestart : public EventSenderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SettledBeforeTheRestart, LeavesTheQueueAndIsNotSentAgain)
{
    const bool answered = GetParam();
    sync(messages(0, 1));
    std::optional<QString> txnId;
    QObject scope;
    QObject::connect(sender_.get(), &matrix::EventSender::localEcho, &scope,
        [&](const QString&, const Event& echo) { txnId = echo.transactionId(); });
    if (!answered)
        server_->sendDelay = 200ms;
    auto sending = sender_->sendEvent(kRoom, u"m.room.message"_s, matrix::content::plain(u"done already"_s));
    ASSERT_TRUE(txnId);
    QString eventId = u"$early"_s;
    if (answered)
        eventId = runTask(std::move(sending));
    QObject::disconnect(processor_.get(), nullptr, sender_.get(), nullptr);
    sync(json::array({textEvent(eventId.toStdString(), 2000, kOwnUser.toStdString(),
                                {{"transaction_id", txnId->toStdString()}})}));
    close();
    if (!answered) {
        try {
            runTask(std::move(sending));
        } catch (const std::exception&) {
            // The sender was gone when the answer came.
        }
    }
    const std::size_t requests = server_->requests.size();
    open();

    EXPECT_FALSE(sender_->status(*txnId).has_value());
    EXPECT_TRUE(store_->outbound().all().empty());
    sender_->resumePending();
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(server_->requests.size(), requests);
    EXPECT_FALSE(store_->events().event(kRoom, *txnId).has_value());
    EXPECT_TRUE(store_->events().event(kRoom, eventId).has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, SettledBeforeTheRestart, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Answered" : "NotYetAnswered"; });

TEST_F(EventSenderTest, RefusesRelationsToEventsTheServerHasNotAccepted)
{
    sync(messages(0, 1));
    const Event echo(json{{"event_id", "zvlocal.1"}, {"type", "m.room.message"}, {"sender", kOwnUser.toStdString()},
        {"content", {{"body", "pending"}}}});
    const Event others(textEvent("$m0", 1000));
    EXPECT_THROW(runTask(sender_->sendReply(kRoom, matrix::content::plain(u"re"_s), echo)), std::invalid_argument);
    EXPECT_THROW(runTask(sender_->sendEdit(kRoom, echo, matrix::content::plain(u"e"_s))), std::invalid_argument);
    EXPECT_THROW(runTask(sender_->sendEdit(kRoom, others, matrix::content::plain(u"e"_s))), std::invalid_argument);
    EXPECT_THROW(runTask(sender_->sendReaction(kRoom, u"zvlocal.1"_s, u"👍"_s)), std::invalid_argument);
    EXPECT_THROW(runTask(sender_->sendThreadReply(kRoom, u"zvlocal.1"_s, matrix::content::plain(u"t"_s))),
        std::invalid_argument);
    EXPECT_THROW(runTask(sender_->resend(kRoom, u"unknown"_s)), std::invalid_argument);
    EXPECT_THROW(runTask(sender_->redact(kRoom, u"zvlocal.1"_s)), std::invalid_argument);
    EXPECT_EQ(server_->sends(), 0);
    EXPECT_TRUE(server_->requests.empty());
    EXPECT_TRUE(store_->outbound().all().empty());
}

TEST_F(EventSenderTest, TogglingAFailedReactionDropsItWithoutAskingTheServer)
{
    sync(messages(0, 1));
    server_->failSends = true;
    EXPECT_ANY_THROW(runTask(sender_->sendReaction(kRoom, u"$m0"_s, u"👍"_s)));
    ASSERT_EQ(store_->outbound().all().size(), 1u);
    const QString txnId = store_->outbound().all()[0].transactionId;
    std::vector<QString> removed;
    QObject scope;
    QObject::connect(sender_.get(), &matrix::EventSender::echoRemoved, &scope,
        [&](const QString&, const QString& id) { removed.push_back(id); });

    const auto toggled = runTask(sender_->toggleReaction(kRoom, u"$m0"_s, u"👍"_s));

    EXPECT_FALSE(toggled.added);
    EXPECT_TRUE(toggled.eventId.isEmpty());
    EXPECT_EQ(removed, std::vector<QString>{txnId});
    EXPECT_EQ(server_->sends(), 1);  // only the failed send; no redaction of what the server never had
    EXPECT_TRUE(store_->outbound().all().empty());
    EXPECT_FALSE(store_->events().event(kRoom, txnId).has_value());
    EXPECT_FALSE(sender_->status(txnId).has_value());
}

TEST_F(EventSenderTest, TogglingAReactionWhileItIsBeingSentIsRefused)
{
    sync(messages(0, 1));
    server_->sendDelay = 200ms;
    auto adding = sender_->toggleReaction(kRoom, u"$m0"_s, u"🎉"_s);
    EXPECT_THROW(runTask(sender_->toggleReaction(kRoom, u"$m0"_s, u"🎉"_s)), std::logic_error);
    const auto added = runTask(std::move(adding));
    EXPECT_TRUE(added.added);
    EXPECT_EQ(added.eventId, u"$sent1"_s);
    EXPECT_EQ(server_->sends(), 1);
}

} // namespace
