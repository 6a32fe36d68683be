// Poll and task messages between two accounts of the local homeserver: the seven texts arrive byte for byte
// with their extra content keys and the other account's room service folds the votes, the closing and the
// task updates into what it shows; a refused send takes the local vote, closing, status and note back, a send
// whose outcome is open (the 30 s limit) keeps them; finishing a task ends its reminder. The room services run
// on clocks of the test's: while a test waits for what a room service shows, time moves on there, so that the
// rebuild an event arriving in an open room asks for runs out its window as it would.
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/core/matrix/rooms/room_send_results.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_polls_and_tasks.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_emission.h"
#include "core/matrix/rooms/timeline_reactions.h"
#include "core/reminders/task_reminder_service.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/support/fault_server.h"

#include <QCoro/QCoroTimer>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

// The time every message of the story is written at (local wall-clock time).
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7, 9, 120));

// Reminder timers that never fire: the test counts those still waiting.
class WaitingReminders final : public ReminderClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<ScheduledCall> runAfter(std::chrono::milliseconds, std::function<void()>) override
    {
        auto live = std::make_shared<bool>(true);
        lives_.push_back(live);
        return std::make_unique<Handle>(live);
    }
    int waiting() const
    {
        return int(std::count_if(lives_.begin(), lives_.end(), [](const auto& live) { return *live; }));
    }

private:
    struct Handle final : ScheduledCall
    {
        explicit Handle(std::shared_ptr<bool> live) : live(std::move(live)) {}
        ~Handle() override { *live = false; }
        std::shared_ptr<bool> live;
    };
    std::vector<std::shared_ptr<bool>> lives_;
};

// While `hold` is set, the client's event sends go to the fault server instead.
class HoldSends final : public platform::http::HttpInterceptor
{
public:
    explicit HoldSends(FaultServer& server) : server_(server) {}
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (hold && request.method == "PUT" && request.url.path().contains(u"/send/"_s))
            request.url = server_.url(u"/send"_s);
        co_return platform::http::HttpDecision::proceed();
    }
    bool hold = false;

private:
    FaultServer& server_;
};

// While `hold` is set, the sync responses the client gets wait: what they bring reaches it once it is cleared.
class HoldSyncs final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<void> afterHeaders(const platform::http::HttpRequest& request, platform::http::HttpStreamedResponse&) override
    {
        while (hold && request.url.path().endsWith(u"/sync"_s))
            co_await QCoro::sleepFor(20ms);
    }
    bool hold = false;
};

MatrixPoll lunchPoll(const QString& creatorId)
{
    MatrixPoll poll;
    poll.id = u"p-1"_s;
    poll.question = u"Ăn trưa ở đâu?"_s;
    poll.options = {PollOption{u"opt_1"_s, u"Phở"_s, {}, {}}, PollOption{u"opt_2"_s, u"Bún chả"_s, {}, {}}};
    poll.creatorId = creatorId;
    poll.creatorName = u"Lan Anh"_s;
    poll.createdAt = kNow;
    return poll;
}

MatrixTask reportTask(const QString& id, const QString& creatorId, const QDateTime& due)
{
    MatrixTask task;
    task.id = id;
    task.title = u"Nộp báo cáo"_s;
    task.dueDate = due;
    task.creatorId = creatorId;
    task.creatorName = u"Lan Anh"_s;
    task.assigneeName = u"Minh"_s;
    task.createdAt = kNow;
    return task;
}

class RoomPollsSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        leases_.clear();
        roomServices_.clear();
        MatrixSessionFixture::TearDown();
    }

    // A room service with the poll and task readers, the given clock and the test's reminders.
    MatrixRoomServiceImpl& roomServiceOf(MatrixService& service, std::shared_ptr<RoomServiceClock> clock)
    {
        RoomServiceNeighbours neighbours;
        roomServices_.push_back(std::make_unique<MatrixRoomServiceImpl>(service, neighbours));
        MatrixRoomServiceImpl& rooms = *roomServices_.back();
        rooms.setClock(std::move(clock));
        rooms.tasks().setReminderService(&reminders_);
        return rooms;
    }

    // Alice ("Lan Anh") and Bob in a room Alice made (encrypted when asked); both room services.
    void meet(bool encrypted = false)
    {
        const TestUser aliceUser = runTask(registerUser(u"poll-alice"_s));
        const TestUser bobUser = runTask(registerUser(u"poll-bob"_s));
        alice_ = &startSignedIn(aliceUser);
        bob_ = &startSignedIn(bobUser);
        aliceId_ = alice_->client().userId();
        bobId_ = bob_->client().userId();
        runTask(matrix::setDisplayName(alice_->client().api(), aliceId_, u"Lan Anh"_s));

        json body{{"name", "Polls"}, {"preset", "private_chat"}, {"invite", json::array({bobId_.toStdString()})}};
        if (encrypted) {
            body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        }
        const json answer = runTask(alice_->client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
        roomId_ = platform::json::readString(answer, "room_id");
        ASSERT_TRUE(runTask(alice_->client().waitForRoomJoined(roomId_, 20s), 30s));
        ASSERT_TRUE(waitUntil([&] { return bob_->client().room(roomId_) != nullptr; }, 30s));
        runTask(bob_->client().joinRoom(roomId_));
        ASSERT_TRUE(waitUntil([&] {
            const auto room = alice_->client().room(roomId_);
            const auto member = room ? room->member(aliceId_) : std::nullopt;
            return room && room->joinedMemberCount().value_or(0) == 2 && member
                && member->displayName() == u"Lan Anh"_s;
        }, 30s));
        aliceRooms_ = &roomServiceOf(*alice_, aliceClock_);
        bobRooms_ = &roomServiceOf(*bob_, bobClock_);
    }

    // The content of the event as the other account gets it from the server.
    json contentSeenBy(MatrixService& reader, const QString& eventId)
    {
        std::optional<matrix::Event> event;
        EXPECT_TRUE(waitUntil([&] {
            event = runTask(reader.client().getEventById(roomId_, eventId));
            return event.has_value();
        }, 20s));
        return event ? event->content() : json();
    }

    // Opens the room in the service and keeps the last list it published.
    void follow(MatrixRoomServiceImpl& rooms)
    {
        QObject::connect(&rooms.timelines(), &RoomTimelines::timelineChanged, &rooms.timelines(),
            [this](const QString& room, const std::vector<TimelineMessage>& messages) {
                if (room == roomId_)
                    lastList_ = messages;
            });
        leases_.push_back(rooms.timelines().getTimelineStream(roomId_));
        ASSERT_TRUE(waitUntil([&] { return rooms.timelines().openTimeline(roomId_) != nullptr; }, 30s));
    }

    const TimelineMessage* listed(const QString& eventId) const
    {
        for (const auto& message : lastList_) {
            if (message.eventId == eventId)
                return &message;
        }
        return nullptr;
    }

    // Waits for `seen` while time moves on on the room service's clock: a rebuild that a change in an open room
    // asks for runs out its window there, not on the wall clock.
    static bool seenAsTimeGoesBy(ManualRoomServiceClock& clock, const std::function<bool()>& seen,
        std::chrono::milliseconds limit)
    {
        return waitUntil([&] {
            clock.advance(TimelineEmissionScheduler::kWindow);
            return seen();
        }, limit);
    }

    std::shared_ptr<WaitingReminders> reminderClock_ = std::make_shared<WaitingReminders>();
    // Fired reminders go to the registered preferences; no desktop notifications.
    TaskReminderService reminders_{TaskReminderService::Environment{reminderClock_, {},
        [] { return std::shared_ptr<platform::LocalNotificationService>(); }, nullptr}};
    std::shared_ptr<ManualRoomServiceClock> aliceClock_ = std::make_shared<ManualRoomServiceClock>(kNow);
    std::shared_ptr<ManualRoomServiceClock> bobClock_ = std::make_shared<ManualRoomServiceClock>(kNow);
    MatrixService* alice_ = nullptr;
    MatrixService* bob_ = nullptr;
    QString aliceId_;
    QString bobId_;
    QString roomId_;
    MatrixRoomServiceImpl* aliceRooms_ = nullptr;
    MatrixRoomServiceImpl* bobRooms_ = nullptr;
    std::vector<std::unique_ptr<TimelineSubscription>> leases_;
    std::vector<TimelineMessage> lastList_;
    std::vector<std::unique_ptr<MatrixRoomServiceImpl>> roomServices_;
};

TEST_F(RoomPollsSynapse, TheSevenTextsArriveAsWrittenAndTheOtherAccountFoldsThemIn)
{
    meet();
    ASSERT_FALSE(HasFailure());
    RoomPollsAndTasks& polls = aliceRooms_->polls();
    const std::string alice = aliceId_.toStdString();
    // The name the create dialogs put in a new poll or task: the member's name in the room, none elsewhere.
    EXPECT_EQ(polls.ownRoomName(roomId_, aliceId_), u"Lan Anh"_s);
    EXPECT_TRUE(polls.ownRoomName(u"!elsewhere:localhost"_s, aliceId_).isEmpty());

    const QString pollEvent = *runTask(polls.sendPoll(lunchPoll(aliceId_), roomId_));
    const QString voteEvent = *runTask(polls.votePoll(pollEvent, u"p-1"_s, roomId_, {u"opt_2"_s}));
    const QString closeEvent = *runTask(polls.closePoll(pollEvent, u"p-1"_s, roomId_));
    const MatrixTask task = reportTask(u"task_1"_s, aliceId_, kNow.addSecs(26 * 3600));
    const QString taskEvent = *runTask(polls.sendTask(roomId_, task));
    const QString statusEvent = *runTask(polls.updateTaskStatus(TaskStatus::inProgress, roomId_, taskEvent, u"task_1"_s));
    const QString noteEvent = *runTask(polls.addTaskNote(u"  xong phần 1  "_s, roomId_, taskEvent, u"task_1"_s));
    const QString pingEvent = *runTask(polls.pingTaskAssignee(roomId_, task));
    // A note of white space only, and anything for a room the client does not hold: nothing sent or recorded.
    EXPECT_EQ(runTask(polls.addTaskNote(u" \n "_s, roomId_, taskEvent, u"task_1"_s)), std::nullopt);
    EXPECT_EQ(runTask(polls.votePoll(u"$elsewhere"_s, u"p-9"_s, u"!missing:localhost"_s, {u"opt_1"_s})), std::nullopt);
    EXPECT_EQ(runTask(polls.closePoll(u"$elsewhere"_s, u"p-9"_s, u"!missing:localhost"_s)), std::nullopt);
    EXPECT_FALSE(aliceRooms_->timelines().votes().votes(u"p-9"_s));
    EXPECT_FALSE(aliceRooms_->timelines().votes().isClosed(u"p-9"_s, u"$elsewhere"_s));
    EXPECT_EQ(aliceRooms_->tasks().taskNotes(u"task_1"_s).size(), 1u);

    const std::string poll = R"({"id":"p-1","eventId":"","question":"Ăn trưa ở đâu?","options":[{"id":"opt_1","text":"Phở",)"
                             R"("voterIds":[],"voterNames":[]},{"id":"opt_2","text":"Bún chả","voterIds":[],"voterNames":[]}],)"
                             R"("maxSelections":1,"isAnonymous":false,"endsAt":null,"creatorId":")" + alice
        + R"(","creatorName":"Lan Anh","isClosed":false,"createdAt":"2026-03-05T14:07:09.120"})";
    const std::string taskJson = R"({"id":"task_1","eventId":"","roomId":null,"title":"Nộp báo cáo","description":null,)"
                                 R"("dueDate":"2026-03-06T16:07:09.120","priority":"medium","status":"pending","creatorId":")"
        + alice + R"(","creatorName":"Lan Anh","assigneeId":null,"assigneeName":"Minh","completedAt":null,"completedBy":null,)"
                  R"("createdAt":"2026-03-05T14:07:09.120","reminderMinutesBefore":15,"notes":[]})";
    const std::string noteId = "note_" + std::to_string(kNow.toMSecsSinceEpoch());
    struct Expected
    {
        QString eventId;
        std::string body;
        json extra; // the keys beside msgtype and body
    };
    const std::string vote = R"({"type":"poll_vote","poll_id":"p-1","poll_event_id":")" + pollEvent.toStdString()
        + R"(","voter_id":")" + alice + R"(","voter_name":"Lan Anh","selected_options":["opt_2"]})";
    const std::string close = R"({"type":"poll_close","poll_id":"p-1","poll_event_id":")" + pollEvent.toStdString()
        + R"(","closed_by":")" + alice + R"(","closed_at":"2026-03-05T14:07:09.120"})";
    const std::string status = R"({"type":"task_update","task_id":"task_1","task_event_id":")" + taskEvent.toStdString()
        + R"(","status":"inProgress","updated_by":")" + alice + R"(","updated_at":"2026-03-05T14:07:09.120"})";
    const std::string note = R"({"type":"task_update","task_id":"task_1","task_event_id":")" + taskEvent.toStdString()
        + R"(","note":{"id":")" + noteId + R"(","authorId":")" + alice
        + R"(","authorName":"Lan Anh","text":"xong phần 1","createdAt":"2026-03-05T14:07:09.120"},"updated_by":")" + alice
        + R"(","updated_at":"2026-03-05T14:07:09.120"})";
    const std::vector<Expected> expected{
        {pollEvent, "📊 [POLL_DATA]: {\"type\":\"poll\",\"poll\":" + poll + "}",
            json{{"type", "poll"}, {"poll", json::parse(poll)}}},
        {voteEvent, "🗳️ [POLL_VOTE]: " + vote, json::parse(vote)},
        {closeEvent, "🔒 [POLL_CLOSE]: " + close, json::parse(close)},
        {taskEvent,
            "📋 [NHIỆM VỤ]: Nộp báo cáo\n⏰ Hạn chót: 16:07 06/03/2026\n👤 Người thực hiện: Minh\n[TASK_DATA]: "
            "{\"type\":\"task\",\"task\":" + taskJson + "}",
            json{{"type", "task"}, {"task", json::parse(taskJson)}}},
        {statusEvent, "📋 [TASK_UPDATE]: " + status, json::parse(status)},
        {noteEvent, "📝 [TASK_UPDATE]: " + note, json::parse(note)},
        {pingEvent,
            "🔔 @Minh: Nhắc việc: \"Nộp báo cáo\" (Hạn chót: Ngày mai lúc 16:07). Vui lòng kiểm tra và cập nhật tiến độ!",
            json::object()},
    };
    for (const Expected& message : expected) {
        json content = contentSeenBy(*bob_, message.eventId);
        EXPECT_EQ(content.value("body", std::string()), message.body);
        EXPECT_EQ(content.value("msgtype", std::string()), "m.text");
        content.erase("body");
        content.erase("msgtype");
        EXPECT_EQ(content, message.extra) << message.body;
    }

    // Bob's room service reads the poll with Alice's vote and closing, and the task with its status and note.
    follow(*bobRooms_);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(seenAsTimeGoesBy(*bobClock_, [&] {
        const TimelineMessage* pollMessage = listed(pollEvent);
        const TimelineMessage* taskMessage = listed(taskEvent);
        return pollMessage && pollMessage->poll && pollMessage->poll->isClosed && taskMessage && taskMessage->task
            && !taskMessage->task->notes.empty();
    }, 30s));
    const MatrixPoll& seenPoll = *listed(pollEvent)->poll;
    EXPECT_EQ(seenPoll.question, u"Ăn trưa ở đâu?"_s);
    ASSERT_EQ(seenPoll.options.size(), 2u);
    EXPECT_TRUE(seenPoll.options[0].voterIds.isEmpty());
    EXPECT_EQ(seenPoll.options[1].voterIds, QStringList{aliceId_});
    EXPECT_EQ(seenPoll.options[1].voterNames, QStringList{u"Lan Anh"_s});
    const MatrixTask& seenTask = *listed(taskEvent)->task;
    EXPECT_EQ(seenTask.title, u"Nộp báo cáo"_s);
    EXPECT_EQ(seenTask.status, TaskStatus::inProgress);
    ASSERT_EQ(seenTask.notes.size(), 1u);
    EXPECT_EQ(seenTask.notes[0].text, u"xong phần 1"_s);
    EXPECT_EQ(seenTask.notes[0].authorName, u"Lan Anh"_s);
    for (const QString& hidden : {voteEvent, closeEvent, statusEvent, noteEvent})
        EXPECT_EQ(listed(hidden), nullptr) << "updates are folded in, not listed";
}

TEST_F(RoomPollsSynapse, ARefusedSendTakesTheLocalRecordBackAndAnOpenOneKeepsIt)
{
    meet();
    ASSERT_FALSE(HasFailure());
    const QString pollEvent = *runTask(aliceRooms_->polls().sendPoll(lunchPoll(aliceId_), roomId_));
    const QString taskEvent = *runTask(aliceRooms_->polls().sendTask(roomId_,
        reportTask(u"task_1"_s, aliceId_, QDateTime::currentDateTime().addDays(3))));
    RoomPollsAndTasks& polls = bobRooms_->polls();
    // Bob's display name is his raw id: his vote carries the id's local part.
    runTask(matrix::setDisplayName(bob_->client().api(), bobId_, bobId_));
    ASSERT_TRUE(waitUntil([&] {
        const auto member = bob_->client().room(roomId_)->member(bobId_);
        return member && member->rawDisplayName() == bobId_;
    }, 30s));
    const auto firstVote = runTask(polls.votePoll(pollEvent, u"p-1"_s, roomId_, {u"opt_1"_s}));
    ASSERT_TRUE(firstVote);
    EXPECT_EQ(QString::fromStdString(contentSeenBy(*alice_, *firstVote).value("voter_name", std::string())),
        bobId_.section(u':', 0, 0).mid(1));
    ASSERT_TRUE(runTask(polls.updateTaskStatus(TaskStatus::inProgress, roomId_, taskEvent, u"task_1"_s)));

    // Alice takes the right to post from members: the server refuses Bob's next messages.
    json levels = runTask(alice_->client().request("GET",
        matrix::Api::clientPath({u"rooms"_s, roomId_, u"state"_s, u"m.room.power_levels"_s, u""_s})));
    levels["events"]["m.room.message"] = 50;
    runTask(alice_->client().request("PUT",
        matrix::Api::clientPath({u"rooms"_s, roomId_, u"state"_s, u"m.room.power_levels"_s, u""_s}), {}, levels));

    const PollVoteBook& book = bobRooms_->timelines().votes();
    const auto bobsChoice = [&](const QString& key) {
        QStringList chosen;
        if (const auto votes = book.votes(key)) {
            for (auto option = votes->cbegin(); option != votes->cend(); ++option) {
                if (option->contains(bobId_))
                    chosen.append(option.key());
            }
        }
        return chosen;
    };
    EXPECT_EQ(failureOf([&] { runTask(polls.votePoll(pollEvent, u"p-1"_s, roomId_, {u"opt_2"_s})); }), u"<none>"_s);
    EXPECT_EQ(failureOf([&] { runTask(polls.votePoll(pollEvent, u"p-1"_s, roomId_, {})); }), u"<none>"_s);
    for (const QString& key : {u"p-1"_s, pollEvent})
        EXPECT_EQ(bobsChoice(key), QStringList{u"opt_1"_s}) << key.toStdString();
    EXPECT_EQ(failureOf([&] { runTask(polls.closePoll(pollEvent, u"p-1"_s, roomId_)); }), u"<none>"_s);
    EXPECT_FALSE(book.isClosed(u"p-1"_s, pollEvent));
    EXPECT_EQ(failureOf([&] {
        runTask(polls.updateTaskStatus(TaskStatus::completed, roomId_, taskEvent, u"task_1"_s));
    }), u"<none>"_s);
    for (const QString& key : {u"task_1"_s, taskEvent}) {
        const auto overlay = bobRooms_->tasks().taskOverlay(key);
        ASSERT_TRUE(overlay) << key.toStdString();
        EXPECT_EQ(overlay->status, TaskStatus::inProgress) << key.toStdString();
    }
    EXPECT_EQ(failureOf([&] { runTask(polls.addTaskNote(u"ghi chú"_s, roomId_, taskEvent, u"task_1"_s)); }), u"<none>"_s);
    EXPECT_TRUE(bobRooms_->tasks().taskNotes(u"task_1"_s).empty());
    EXPECT_TRUE(bobRooms_->tasks().taskNotes(taskEvent).empty());

    // A send that outlives the 30 s limit may still arrive: what it records stays.
    FaultServer faults;
    FaultReply held = FaultReply::body(200, R"({"event_id":"$held:localhost"})", "application/json");
    held.headerDelay = 3s;
    faults.on("/send", held);
    auto hold = std::make_shared<HoldSends>(faults);
    hold->hold = true;
    bob_->client().httpClient()->addInterceptor(hold);
    bool done = false;
    QString failure;
    [](RoomPollsAndTasks& polls, QString pollEvent, QString roomId, bool& done, QString& failure) -> QCoro::Task<void> {
        try {
            QString pollId = u"p-1"_s;
            co_await polls.closePoll(pollEvent, pollId, roomId);
        } catch (const MessageSendException& e) {
            failure = e.code().value_or(QString());
        }
        done = true;
    }(polls, pollEvent, roomId_, done, failure);
    ASSERT_TRUE(waitUntil([&] { return faults.requests().size() == 1; }, 10s));
    bobClock_->advance(30s);
    ASSERT_TRUE(waitUntil([&] { return done; }, 5s));
    EXPECT_EQ(failure, u"SEND_TIMEOUT"_s);
    EXPECT_TRUE(book.isClosed(u"p-1"_s, QString()));
    EXPECT_TRUE(book.isClosed(QString(), pollEvent));
    ASSERT_TRUE(waitUntil([&] { return !bobRooms_->sends().hasPendingSend(roomId_); }, 15s));
}

TEST_F(RoomPollsSynapse, FinishingATaskEndsItsReminderUnderBothIds)
{
    meet();
    ASSERT_FALSE(HasFailure());
    struct Case
    {
        QString taskId; // empty: the reminder is kept under the task's event id
        TaskStatus status;
        int remindersLeft;
    };
    const std::vector<Case> cases{{u"task_a"_s, TaskStatus::completed, 0}, {QString(), TaskStatus::completed, 0},
        {u"task_b"_s, TaskStatus::cancelled, 0}, {QString(), TaskStatus::cancelled, 0},
        {u"task_c"_s, TaskStatus::inProgress, 1}};
    RoomPollsAndTasks& polls = aliceRooms_->polls();
    for (const Case& c : cases) {
        const int before = reminderClock_->waiting();
        const QString taskEvent = *runTask(polls.sendTask(roomId_,
            reportTask(c.taskId, aliceId_, QDateTime::currentDateTime().addSecs(2 * 3600))));
        EXPECT_EQ(reminderClock_->waiting(), before + 1) << "the sent task is reminded";
        runTask(polls.updateTaskStatus(c.status, roomId_, taskEvent, c.taskId));
        EXPECT_EQ(reminderClock_->waiting(), before + c.remindersLeft)
            << c.taskId.toStdString() << " " << taskStatusToString(c.status);
    }
}

// Alice's poll as her room service reads it after Bob voted, changed his vote and tried to close it, and again
// after he withdrew it and Alice closed it: only the poll's sender closes it; voters go by their member names.
TEST_F(RoomPollsSynapse, BobsVoteChangeAndWithdrawalReachAlicesPollAndOnlyHerCloseEndsIt)
{
    meet();
    ASSERT_FALSE(HasFailure());
    const QString pollEvent = *runTask(aliceRooms_->polls().sendPoll(lunchPoll(aliceId_), roomId_));
    const auto alicesPoll = [&]() -> std::shared_ptr<const MatrixPoll> {
        const TimelineMessage* message = listed(pollEvent);
        return message ? message->poll : nullptr;
    };
    const auto votersOf = [&](const QString& optionId) {
        const auto poll = alicesPoll();
        for (const PollOption& option : poll ? poll->options : std::vector<PollOption>{})
            if (option.id == optionId)
                return option.voterIds;
        return QStringList();
    };

    RoomPollsAndTasks& bobsPolls = bobRooms_->polls();
    runTask(bobsPolls.votePoll(pollEvent, u"p-1"_s, roomId_, {u"opt_1"_s}));
    bobClock_->advance(std::chrono::seconds(5));
    runTask(bobsPolls.votePoll(pollEvent, u"p-1"_s, roomId_, {u"opt_2"_s}));
    const QString bobsClose = *runTask(bobsPolls.closePoll(pollEvent, u"p-1"_s, roomId_));
    contentSeenBy(*alice_, bobsClose);

    follow(*aliceRooms_);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(seenAsTimeGoesBy(*aliceClock_, [&] { return votersOf(u"opt_2"_s) == QStringList{bobId_}; }, 30s));
    EXPECT_TRUE(votersOf(u"opt_1"_s).isEmpty());
    const auto bobAsMember = alice_->client().room(roomId_)->member(bobId_);
    ASSERT_TRUE(bobAsMember);
    EXPECT_EQ(alicesPoll()->options[1].voterNames, QStringList{bobAsMember->displayName()});
    EXPECT_FALSE(alicesPoll()->isClosed);

    bobClock_->advance(std::chrono::seconds(5));
    const QString withdrawal = *runTask(bobsPolls.votePoll(pollEvent, u"p-1"_s, roomId_, {}));
    contentSeenBy(*alice_, withdrawal);
    runTask(aliceRooms_->polls().closePoll(pollEvent, u"p-1"_s, roomId_));

    // A second room service of Alice's reads the room from the server.
    MatrixRoomServiceImpl& again = roomServiceOf(*alice_, aliceClock_);
    lastList_.clear();
    follow(again);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(seenAsTimeGoesBy(*aliceClock_, [&] { return alicesPoll() && alicesPoll()->isClosed; }, 30s));
    EXPECT_TRUE(votersOf(u"opt_1"_s).isEmpty());
    EXPECT_TRUE(votersOf(u"opt_2"_s).isEmpty());
}

// With Alice's room open and its poll built, each of Bob's votes in the encrypted room reaches the poll her room
// service publishes as it arrives: his first choice, his change, his withdrawal.
TEST_F(RoomPollsSynapse, BobsLiveVotesReachAlicesOpenPoll)
{
    meet(true);
    ASSERT_FALSE(HasFailure());
    const QString pollEvent = *runTask(aliceRooms_->polls().sendPoll(lunchPoll(aliceId_), roomId_));
    follow(*aliceRooms_);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(seenAsTimeGoesBy(*aliceClock_, [&] { return listed(pollEvent) && listed(pollEvent)->poll; }, 30s));
    // Bob's room service holds the poll too before he votes.
    ASSERT_TRUE(waitUntil([&] { return bob_->client().room(roomId_) && bobRooms_->getRoomById(roomId_); }, 30s));

    const auto votersByOption = [&] {
        QHash<QString, QStringList> voters;
        const TimelineMessage* message = listed(pollEvent);
        if (message && message->poll) {
            for (const PollOption& option : message->poll->options)
                voters.insert(option.id, option.voterIds);
        }
        return voters;
    };
    struct Step
    {
        const char* what;
        QStringList choice;
        QStringList opt1Voters;
        QStringList opt2Voters;
    };
    const std::vector<Step> steps{{"first vote", {u"opt_1"_s}, {bobId_}, {}},
        {"changed vote", {u"opt_2"_s}, {}, {bobId_}}, {"withdrawal", {}, {}, {}}};
    for (const Step& step : steps) {
        bobClock_->advance(std::chrono::seconds(5));
        const auto sent = runTask(bobRooms_->polls().votePoll(pollEvent, u"p-1"_s, roomId_, step.choice));
        ASSERT_TRUE(sent) << step.what;
        const QHash<QString, QStringList> expected{{u"opt_1"_s, step.opt1Voters}, {u"opt_2"_s, step.opt2Voters}};
        EXPECT_TRUE(seenAsTimeGoesBy(*aliceClock_, [&] { return votersByOption() == expected; }, 10s))
            << step.what << ": opt_1 " << votersByOption().value(u"opt_1"_s).join(u',').toStdString() << ", opt_2 "
            << votersByOption().value(u"opt_2"_s).join(u',').toStdString();
    }
}

// Bob's status change and note of Alice's tasks reach Alice's room service, the note going by Bob: both there
// before she opens the room, or the note coming in a later sync, while the room is open.
TEST_F(RoomPollsSynapse, BobsStatusAndNoteReachAlicesTask)
{
    meet();
    ASSERT_FALSE(HasFailure());
    auto syncs = std::make_shared<HoldSyncs>();
    alice_->client().httpClient()->addInterceptor(syncs);
    const auto release = qScopeGuard([&] { syncs->hold = false; });
    struct Case
    {
        QString taskId;
        QString note;
        bool noteWhileOpen;
        QString taskEvent = {};
        QString noteEvent = {};
    };
    std::vector<Case> cases{{u"task_7"_s, u"Đã nộp bản cuối"_s, false}, {u"task_8"_s, u"Gửi kèm phụ lục"_s, true}};
    for (Case& c : cases) {
        c.taskEvent = *runTask(aliceRooms_->polls().sendTask(roomId_, reportTask(c.taskId, aliceId_,
            kNow.addSecs(26 * 3600))));
    }
    for (Case& c : cases) {
        const QString statusEvent
            = *runTask(bobRooms_->polls().updateTaskStatus(TaskStatus::completed, roomId_, c.taskEvent, c.taskId));
        if (c.noteWhileOpen) {
            // Alice's client has the status; the syncs after it wait until her room is open.
            ASSERT_TRUE(waitUntil([&] {
                const auto last = alice_->client().room(roomId_)->lastEvent();
                return last && last->id() == statusEvent;
            }, 30s));
            syncs->hold = true;
        }
        c.noteEvent = *runTask(bobRooms_->polls().addTaskNote(c.note, roomId_, c.taskEvent, c.taskId));
        contentSeenBy(*alice_, c.noteEvent);
    }

    follow(*aliceRooms_);
    ASSERT_FALSE(HasFailure());
    const auto inAlicesTimeline = [&](const QString& eventId) {
        const matrix::Timeline* timeline = aliceRooms_->timelines().openTimeline(roomId_);
        return timeline && timeline->indexOf(eventId).has_value();
    };
    EXPECT_FALSE(inAlicesTimeline(cases[1].noteEvent)) << "the held sync brings the note only later";
    syncs->hold = false;
    for (const Case& c : cases) {
        ASSERT_TRUE(seenAsTimeGoesBy(*aliceClock_, [&] {
            const TimelineMessage* message = listed(c.taskEvent);
            return message && message->task && message->task->status == TaskStatus::completed
                && !message->task->notes.empty();
        }, 30s)) << c.taskId.toStdString() << " listed: " << (listed(c.taskEvent) != nullptr) << ", status: "
                 << (listed(c.taskEvent) && listed(c.taskEvent)->task ? int(listed(c.taskEvent)->task->status) : -1)
                 << ", notes: "
                 << (listed(c.taskEvent) && listed(c.taskEvent)->task ? listed(c.taskEvent)->task->notes.size() : 0)
                 << ", note in the timeline: " << inAlicesTimeline(c.noteEvent) << ", messages: " << lastList_.size();
        const MatrixTask& seen = *listed(c.taskEvent)->task;
        ASSERT_EQ(seen.notes.size(), 1u) << c.taskId.toStdString();
        EXPECT_EQ(seen.notes[0].text, c.note);
        EXPECT_EQ(seen.notes[0].authorId, bobId_);
    }
}

} // namespace
} // namespace zv::test
