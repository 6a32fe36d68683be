// Whole rebuilds of one open room over a real store and the real sync processor: what a pass derived of an
// event earlier never outlives a change of that event, whether it was decrypted, redacted, edited or got a
// body through the decrypted-body cache between two passes; and the list a new local echo is shown in at once
// is the one the next rebuild gives.
#include "core/matrix/rooms/room_timelines.h"

#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/preview_rules.h"
#include "core/matrix/rooms/room_texts.h"

#include "tests/core/matrix/rooms/timeline_test_host.h"
#include "tests/platform/matrix/timeline/timeline_fixture.h"

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using nlohmann::json;
using matrix::test::kRoom;

class RoomTimelinesPass : public matrix::test::TimelineFixture
{
protected:
    void SetUp() override
    {
        TimelineFixture::SetUp();
        RoomTimelines::Host host = test::textRulesHost(bodies_, matrix::test::kOwnUser);
        host.otherUserIdInRoom = [](const QString&) { return std::optional<QString>(); };
        host.collectLatestEdits = [](const std::vector<matrix::Event>& events) {
            QHash<QString, std::pair<QString, QString>> edits;
            const LatestEdits collected = collectLatestEdits(events);
            for (auto it = collected.cbegin(); it != collected.cend(); ++it)
                edits.insert(it.key(), {it->editEventId, it->editedBody});
            return edits;
        };
        host.keyManager = [](const QString&) { return std::shared_ptr<TimelineKeyManager>(); };
        host.hasActiveVerification = [](matrix::Client*) { return false; };
        host.repairSessions = [](QString) -> QCoro::Task<int> { co_return 0; };
        host.healPreview = [this](const QString&, const std::vector<matrix::Event>& events,
                               const std::vector<qint64>&) { rebuildEvents_ = events; };
        host.openTimeline = [this](QString roomId, std::function<void()> onUpdate) {
            return matrix::Timeline::open(sources(), roomId, std::move(onUpdate), 50);
        };
        host.processTaskUpdate = [this](const QString&, const QString& eventId, const QString&, const QDateTime&) {
            taskUpdates_.append(eventId);
        };
        timelines_ = std::make_unique<RoomTimelines>(host, std::make_shared<ManualRoomServiceClock>());
    }

    void TearDown() override
    {
        lease_.reset();
        timelines_.reset();
        TimelineFixture::TearDown();
    }

    void openRoom()
    {
        lease_ = timelines_->getTimelineStream(kRoom);
        ASSERT_TRUE(waitUntil([this] { return timelines_->hasOpenTimeline(kRoom); }));
    }

    // Runs a pass and returns the room's list by event id.
    QHash<QString, TimelineMessage> pass()
    {
        timelines_->processAndEmitTimeline(kRoom);
        QHash<QString, TimelineMessage> byId;
        for (const TimelineMessage& message : timelines_->cachedMessages(kRoom))
            byId.insert(message.eventId, message);
        return byId;
    }

    static json text(const std::string& id, qint64 ts, const std::string& body)
    {
        return {{"event_id", id}, {"type", "m.room.message"}, {"sender", "@bob:example.org"},
            {"origin_server_ts", ts}, {"content", {{"msgtype", "m.text"}, {"body", body}}}};
    }

    MessageBodies bodies_{MessageBodies::Environment{}};
    std::unique_ptr<RoomTimelines> timelines_;
    std::unique_ptr<RoomTimelines::Lease> lease_;
    // The events the last rebuild read.
    std::vector<matrix::Event> rebuildEvents_;
    // The events whose task change a pass recorded.
    QStringList taskUpdates_;
};

TEST_F(RoomTimelinesPass, ATaskChangeCountsOnlyOnceTheServerTookIt)
{
    sync(messages(1, 2));
    openRoom();
    const nlohmann::json update{{"msgtype", "m.text"},
        {"body", "✅ [TASK_UPDATE]: {\"task_id\":\"t1\",\"status\":\"done\"}"}};

    // Refused: neither the echo being sent nor the failed one changes the task.
    server_->failSends = true;
    server_->sendDelay = std::chrono::milliseconds(200);
    auto refused = sender_->sendEvent(kRoom, u"m.room.message"_s, update, std::nullopt, std::nullopt);
    const auto holds = [&](matrix::Event::Status status) {
        const auto& events = timelines_->openTimeline(kRoom)->events();
        return std::any_of(events.cbegin(), events.cend(), [&](const matrix::Event& e) { return e.status() == status; });
    };
    ASSERT_TRUE(waitUntil([&] { return holds(matrix::Event::Status::Sending); }));
    pass();
    EXPECT_TRUE(taskUpdates_.isEmpty()) << "an echo still being sent";
    ASSERT_TRUE(waitUntil([&] { return refused.isReady() && holds(matrix::Event::Status::Error); }));
    pass();
    EXPECT_TRUE(taskUpdates_.isEmpty()) << taskUpdates_.join(u", "_s).toStdString();

    // Taken: recorded once, under the server's event id.
    server_->failSends = false;
    server_->sendDelay = std::chrono::milliseconds(0);
    auto taken = sender_->sendEvent(kRoom, u"m.room.message"_s, update, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return taken.isReady(); }));
    pass();
    pass();
    ASSERT_EQ(taskUpdates_.size(), 1) << taskUpdates_.join(u", "_s).toStdString();
    EXPECT_TRUE(taskUpdates_.first().startsWith(u'$'));
}

TEST_F(RoomTimelinesPass, AnEventChangedBetweenTwoPassesShowsItsNewState)
{
    const json encrypted{{"event_id", "$enc"}, {"type", "m.room.encrypted"}, {"sender", "@bob:example.org"},
        {"origin_server_ts", 1001},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AwgA"}, {"session_id", "s1"},
                        {"sender_key", "k1"}, {"device_id", "D1"}}}};
    sync(json::array({encrypted, text("$red", 1002, "sẽ bị thu hồi"), text("$edited", 1003, "bản gốc"),
        text("$plain", 1004, "không đổi"), text("$restored", 1005, "chữ trong sự kiện")}));
    openRoom();

    // Twice, so that the second pass is built from what the first one kept.
    pass();
    auto before = pass();
    ASSERT_EQ(before.size(), 5);
    EXPECT_TRUE(MessageBodies::isUndecryptedTextImpl(before[u"$enc"_s].body));
    EXPECT_EQ(before[u"$enc"_s].type, MessageType::encrypted);
    EXPECT_EQ(before[u"$red"_s].body, u"sẽ bị thu hồi"_s);
    EXPECT_EQ(before[u"$edited"_s].body, u"bản gốc"_s);

    // The keys arrive for $enc, $red is redacted, $edited is edited and $restored's text comes back through the
    // decrypted-body cache.
    matrix::Timeline* timeline = timelines_->openTimeline(kRoom);
    ASSERT_NE(timeline, nullptr);
    const auto index = timeline->indexOf(u"$enc"_s);
    ASSERT_TRUE(index);
    const matrix::Event stillEncrypted = timeline->events()[std::size_t(*index)];
    json clear = text("$enc", 1001, "đã giải mã");
    clear["room_id"] = kRoom.toStdString();
    timeline->replaceEventAt(*index, stillEncrypted.withDecryption(clear));
    sync(json::array({{{"event_id", "$redaction"}, {"type", "m.room.redaction"}, {"sender", "@bob:example.org"},
                          {"origin_server_ts", 1006}, {"redacts", "$red"}, {"content", {{"redacts", "$red"}}}},
        {{"event_id", "$edit"}, {"type", "m.room.message"}, {"sender", "@bob:example.org"},
            {"origin_server_ts", 1007},
            {"content", {{"msgtype", "m.text"}, {"body", "* bản mới"},
                            {"m.new_content", {{"msgtype", "m.text"}, {"body", "bản mới"}}},
                            {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$edited"}}}}}}}));
    bodies_.cacheDecryptedBody(u"$restored"_s, u"chữ khôi phục"_s);

    auto after = pass();
    EXPECT_EQ(after[u"$enc"_s].body, u"đã giải mã"_s);
    EXPECT_EQ(after[u"$enc"_s].type, MessageType::text);
    EXPECT_TRUE(after[u"$red"_s].isRedacted);
    EXPECT_EQ(after[u"$red"_s].type, MessageType::redacted);
    EXPECT_EQ(after[u"$red"_s].body, MessageBodies::redactedText());
    EXPECT_EQ(after[u"$edited"_s].body, u"bản mới"_s);
    EXPECT_EQ(after[u"$edited"_s].editedEventId, u"$edit"_s);
    EXPECT_EQ(after[u"$restored"_s].body, u"chữ khôi phục"_s);
    EXPECT_EQ(after[u"$plain"_s].body, u"không đổi"_s);
    EXPECT_FALSE(after.contains(u"$edit"_s));
}

// The room list's preview reads the member contents a pass inferred instead of inferring them again, but only
// while the timeline holds the very events that pass read.
TEST_F(RoomTimelinesPass, InferredMemberContentsAreHandedOutOnlyForTheEventsThePassRead)
{
    const auto member = [](const std::string& id, qint64 ts, const std::string& name) {
        return json{{"event_id", id}, {"type", "m.room.member"}, {"sender", "@bob:example.org"},
            {"state_key", "@bob:example.org"}, {"origin_server_ts", ts},
            {"content", {{"membership", "join"}, {"displayname", name}}}};
    };
    sync(json::array({member("$m1", 1001, "Bob"), member("$m2", 1002, "Bob mới"), text("$t", 1003, "chào")}));
    openRoom();
    pass();
    const matrix::Timeline* timeline = timelines_->openTimeline(kRoom);
    ASSERT_NE(timeline, nullptr);
    const auto fresh = inferMissingMembershipPrevContent(timeline->events());
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_EQ(timelines_->inferredPrevContents(kRoom, timeline->events()), fresh);

    // A new member event before the next pass: the pass's contents no longer hold.
    sync(json::array({member("$m3", 1004, "Bob cũ")}));
    ASSERT_TRUE(timeline->indexOf(u"$m3"_s));
    EXPECT_FALSE(timelines_->inferredPrevContents(kRoom, timeline->events()));
    pass();
    EXPECT_EQ(timelines_->inferredPrevContents(kRoom, timeline->events()),
        inferMissingMembershipPrevContent(timeline->events()));
}

// The pass keeps what it read of each event and what it aggregated over the room's events (edits, reactions)
// while they are unchanged: an event decrypted where it stands, with no other change to the list, is read anew.
TEST_F(RoomTimelinesPass, AnEventDecryptedInPlaceTakesEffectOnTheMessageItRelatesTo)
{
    struct Case
    {
        const char* name;
        json clearContent;
        std::string clearType;
        std::function<void(const TimelineMessage& original)> expectBefore;
        std::function<void(const TimelineMessage& original)> expectAfter;
    };
    const std::vector<Case> cases{
        {"an edit", {{"msgtype", "m.text"}, {"body", "* bản sửa"},
                        {"m.new_content", {{"msgtype", "m.text"}, {"body", "bản sửa"}}},
                        {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$orig"}}}},
            "m.room.message",
            [](const TimelineMessage& original) {
                EXPECT_EQ(original.body, u"bản gốc"_s);
                EXPECT_FALSE(original.editedEventId);
            },
            [](const TimelineMessage& original) {
                EXPECT_EQ(original.body, u"bản sửa"_s);
                EXPECT_EQ(original.editedEventId, u"$late"_s);
            }},
        {"a reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$orig"}, {"key", "👍"}}}},
            "m.reaction",
            [](const TimelineMessage& original) { EXPECT_TRUE(original.reactions.isEmpty()); },
            [](const TimelineMessage& original) { EXPECT_EQ(original.reactions.value(u"👍"_s), 1); }},
    };
    const json encrypted{{"event_id", "$late"}, {"type", "m.room.encrypted"}, {"sender", "@bob:example.org"},
        {"origin_server_ts", 1002},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AwgA"}, {"session_id", "s1"},
                        {"sender_key", "k1"}, {"device_id", "D1"}}}};
    sync(json::array({text("$orig", 1001, "bản gốc"), encrypted}));
    openRoom();
    matrix::Timeline* timeline = timelines_->openTimeline(kRoom);
    ASSERT_NE(timeline, nullptr);
    const auto index = timeline->indexOf(u"$late"_s);
    ASSERT_TRUE(index);
    const matrix::Event stillEncrypted = timeline->events()[std::size_t(*index)];

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pass();
        auto before = pass();
        c.expectBefore(before[u"$orig"_s]);

        const json clear{{"event_id", "$late"}, {"type", c.clearType}, {"sender", "@bob:example.org"},
            {"origin_server_ts", 1002}, {"room_id", kRoom.toStdString()}, {"content", c.clearContent}};
        timeline->replaceEventAt(*index, stillEncrypted.withDecryption(clear));

        auto after = pass();
        c.expectAfter(after[u"$orig"_s]);
        EXPECT_FALSE(after.contains(u"$late"_s));

        // The next case starts from the encrypted event again.
        timeline->replaceEventAt(*index, stillEncrypted);
    }
}

// Everything a screen reads of a message, in one line, so that two lists compare message by message.
QString describe(const TimelineMessage& m)
{
    QStringList reactions;
    for (auto it = m.reactionUsers.cbegin(); it != m.reactionUsers.cend(); ++it)
        reactions.append(it.key() + u"="_s + QString::number(m.reactions.value(it.key())) + u"("_s
            + it.value().join(u',') + u")"_s);
    return QStringList{m.id, m.eventId, m.senderId, m.senderName, m.senderAvatar.value_or(u"-"_s), m.body,
        QString::number(int(m.type)), QString::number(m.timestamp.toMSecsSinceEpoch()),
        QString::number(int(m.status)), QString::number(m.isMe), QString::number(m.isEncrypted),
        QString::number(m.isRedacted), m.replyToEventId.value_or(u"-"_s), m.threadRootId.value_or(u"-"_s),
        QString::number(m.threadReplyCount), m.threadLatestReply.value_or(u"-"_s),
        m.editedEventId.value_or(u"-"_s), reactions.join(u';'), m.myReactions.join(u','),
        m.mediaUrl.value_or(u"-"_s), QString::number(bool(m.poll)), QString::number(bool(m.task))}
        .join(u" | "_s);
}

QStringList describe(const std::vector<TimelineMessage>& list)
{
    QStringList lines;
    for (const TimelineMessage& message : list)
        lines.append(describe(message));
    return lines;
}

// A new local echo of the user's shows in a list published before any rebuild read it: that list is exactly
// the one the rebuild then gives, the other messages (reactions, a reply, a message in flight lifted to the
// newest synced time) untouched and in their order.
TEST_F(RoomTimelinesPass, ANewEchoShowsAtOnceInTheListTheNextRebuildGives)
{
    struct Case
    {
        const char* name;
        // Texts sent one after the other before the rebuild; the first one a reply to $m2 when asked.
        QStringList texts;
        bool reply = false;
    };
    const std::vector<Case> cases{
        {"a plain text", {u"chào cả nhóm"_s}},
        {"a reply", {u"đồng ý"_s}, true},
        {"two texts in a row", {u"một"_s, u"hai"_s}},
    };
    json events = messages(1, 4);
    events.push_back({{"event_id", "$r1"}, {"type", "m.reaction"}, {"sender", "@bob:example.org"},
        {"origin_server_ts", 1010},
        {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$m1"}, {"key", "👍"}}}}}});
    events.push_back({{"event_id", "$r2"}, {"type", "m.reaction"}, {"sender", matrix::test::kOwnUser.toStdString()},
        {"origin_server_ts", 1011},
        {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$m1"}, {"key", "👍"}}}}}});
    events.push_back({{"event_id", "$reply"}, {"type", "m.room.message"}, {"sender", "@bob:example.org"},
        {"origin_server_ts", 1012},
        {"content", {{"msgtype", "m.text"}, {"body", "> <@me:example.org> m3\n\ntrả lời"},
                        {"m.relates_to", {{"m.in_reply_to", {{"event_id", "$m3"}}}}}}}});
    // A synced message stamped later than the echoes: a message in flight shows at its time.
    events.push_back(text("$future", 4102444800000, "từ tương lai"));
    sync(events);
    openRoom();
    server_->sendDelay = std::chrono::seconds(2);
    matrix::Timeline* timeline = timelines_->openTimeline(kRoom);
    ASSERT_NE(timeline, nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pass();
        // The first list holding every echo of the case, and whether a rebuild had read one of them by then.
        std::optional<std::vector<TimelineMessage>> shown;
        bool rebuiltFirst = false;
        bool rebuilding = false;
        const auto holdsEchoes = [&c](const std::vector<TimelineMessage>& list) {
            int found = 0;
            for (const TimelineMessage& message : list)
                found += message.status == MessageStatus::sending && c.texts.contains(message.body);
            return found == c.texts.size();
        };
        const QMetaObject::Connection listening = QObject::connect(timelines_.get(), &RoomTimelines::timelineChanged,
            [&](const QString&, const std::vector<TimelineMessage>& list) {
                if (shown || rebuilding || !holdsEchoes(list))
                    return;
                shown = list;
                rebuiltFirst = std::any_of(rebuildEvents_.cbegin(), rebuildEvents_.cend(),
                    [](const matrix::Event& event) { return event.status() == matrix::Event::Status::Sending; });
            });
        std::vector<QCoro::Task<QString>> sends;
        for (int i = 0; i < c.texts.size(); ++i) {
            std::optional<matrix::Event> inReplyTo;
            if (c.reply && i == 0)
                inReplyTo = timeline->events()[std::size_t(*timeline->indexOf(u"$m2"_s))];
            sends.push_back(sender_->sendEvent(kRoom, u"m.room.message"_s,
                {{"msgtype", "m.text"}, {"body", c.texts[i].toStdString()}}, std::nullopt, inReplyTo));
        }
        ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
        // A rebuild now, the echoes still being sent, gives the same list.
        rebuilding = true;
        timelines_->processAndEmitTimeline(kRoom);
        const std::vector<TimelineMessage> rebuilt = timelines_->cachedMessages(kRoom);
        QObject::disconnect(listening);
        ASSERT_TRUE(holdsEchoes(rebuilt)) << "an echo was sent before the rebuild";
        EXPECT_EQ(describe(*shown), describe(rebuilt));
        EXPECT_EQ(shown->front().timestamp.toMSecsSinceEpoch(), 4102444800000);
        EXPECT_FALSE(rebuiltFirst);
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(sends.cbegin(), sends.cend(), [](const auto& send) { return send.isReady(); });
        }));
    }
}

// New receipts put the room's list out again: the list the last pass built while the timeline holds the very
// events it read and no rebuild waits, a rebuild otherwise. Either way the list put out is the one a rebuild
// gives at that moment.
TEST_F(RoomTimelinesPass, AListPutOutAgainForReceiptsIsTheOneARebuildGives)
{
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool rebuilds;
    };
    const std::vector<Step> steps{
        {"nothing changed since the last pass", [] {}, false},
        {"a message synced, its rebuild waiting", [this] { sync(json::array({text("$m9", 1009, "mới")})); }, true},
        {"again, after that rebuild", [] {}, false},
        {"a message sent, the echo in flight",
            [this] {
                server_->sendDelay = std::chrono::milliseconds(0);
                auto send = sender_->sendEvent(kRoom, u"m.room.message"_s, {{"msgtype", "m.text"}, {"body", "gửi"}},
                    std::nullopt, std::nullopt);
                ASSERT_TRUE(waitUntil([&send] { return send.isReady(); }));
            },
            true},
        {"the send's rebuild made", [this] { timelines_->emitTimeline(kRoom, true); }, false},
    };
    sync(messages(1, 4));
    openRoom();
    timelines_->emitTimeline(kRoom, true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        std::optional<std::vector<TimelineMessage>> putOut;
        const QMetaObject::Connection listening = QObject::connect(timelines_.get(), &RoomTimelines::timelineChanged,
            [&putOut](const QString&, const std::vector<TimelineMessage>& list) {
                if (!putOut)
                    putOut = list;
            });
        rebuildEvents_.clear();
        timelines_->reemitTimeline(kRoom);
        QObject::disconnect(listening);
        const bool rebuilt = !rebuildEvents_.empty();
        ASSERT_TRUE(putOut.has_value());
        EXPECT_EQ(rebuilt, step.rebuilds);
        timelines_->processAndEmitTimeline(kRoom);
        EXPECT_EQ(describe(*putOut), describe(timelines_->cachedMessages(kRoom)));
    }
}

} // namespace
} // namespace zv
