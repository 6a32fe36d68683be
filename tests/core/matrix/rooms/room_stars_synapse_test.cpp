// Starred and pinned messages, reminders on messages and copies in the personal room, for a real account on the
// local homeserver: what each writes is read back from the server, a second device of the account (its own
// client and room service) picks stars and reminders up through sync, and reminders fire on the desktop
// notification server of the session bus, on clocks the tests move.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"
#include "tests/core/reminders/reminder_test_doubles.h"
#include "tests/support/fault_server.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/rooms/matrix_permission_exception.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_personal_actions.h"
#include "core/matrix/rooms/room_stars_and_pins.h"
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/reminders/task_reminder_service.h"
#include "host/services/freedesktop_notifications.h"
#include "host/services/settings_preferences.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

const QString kStarredType = u"im.vanu.starred_messages"_s;
const QString kRemindersType = u"im.vanu.personal_reminders"_s;

// Counts a client's account-data writes by type and refuses those of `refused` with a server error, through the
// fault server.
class AccountDataWrites final : public platform::http::HttpInterceptor
{
public:
    explicit AccountDataWrites(FaultServer& server) : server_(server)
    {
        server_.on("/refused", FaultReply::body(500, R"({"errcode":"M_UNKNOWN","error":"refused"})",
            "application/json"));
    }

    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        const QString path = request.url.path();
        const qsizetype at = path.indexOf(u"/account_data/"_s);
        if (request.method == "PUT" && at >= 0) {
            const QString type = path.mid(at + 14);
            ++writes[type];
            if (type == refused)
                request.url = server_.url(u"/refused"_s);
        }
        co_return platform::http::HttpDecision::proceed();
    }

    QHash<QString, int> writes;
    QString refused;

private:
    FaultServer& server_;
};

// Holds a client's first pinned-events write until `release` says so, and tells when it first reads them.
class PinRequestGate final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        const bool pins = request.url.path().endsWith(u"/state/m.room.pinned_events/"_s)
            || request.url.path().endsWith(u"/state/m.room.pinned_events"_s);
        if (pins && request.method == "GET")
            ++reads;
        if (pins && request.method == "PUT" && release && ++writes == 1) {
            while (!release())
                co_await QCoro::sleepFor(20ms);
        }
        co_return platform::http::HttpDecision::proceed();
    }

    std::function<bool()> release;
    int reads = 0;
    int writes = 0;
};

TimelineMessage messageOf(const QString& eventId, const QString& body, const QString& senderName,
    MessageType type = MessageType::text)
{
    TimelineMessage message;
    message.id = eventId;
    message.eventId = eventId;
    message.senderId = u"@lan:localhost"_s;
    message.senderName = senderName;
    message.body = body;
    message.type = type;
    message.timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    return message;
}

// One device's reminders: the reminder service on a clock of its own, showing its notifications through the
// real desktop notification client on the test's notification server.
struct ReminderDevice
{
    ReminderDevice(const QString& busName, const QString& iniPath)
        : notifications(std::make_shared<host::FreedesktopNotifications>(QDBusConnection::sessionBus(), busName)),
          prefs(std::make_shared<host::SettingsPreferences>(iniPath))
    {
        TaskReminderService::Environment environment;
        environment.clock = clock;
        environment.preferences = [prefs = prefs] { return platform::prefs::Preferences(prefs); };
        environment.notifications = [notifications = notifications] { return notifications; };
        service = std::make_unique<TaskReminderService>(environment);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTime());
    std::shared_ptr<host::FreedesktopNotifications> notifications;
    std::shared_ptr<host::SettingsPreferences> prefs;
    std::unique_ptr<TaskReminderService> service;
};

class RoomStarsSynapse : public RoomServiceSynapseFixture
{
protected:
    void SetUp() override
    {
        RoomServiceSynapseFixture::SetUp();
        ASSERT_TRUE(server_.registered());
    }

    void TearDown() override
    {
        roomServices_.clear();
        if (laptop_)
            runTask(laptop_->dispose());
        laptop_.reset();
        RoomServiceSynapseFixture::TearDown();
    }

    // The account's second device: a client of its own with a room service over it.
    MatrixRoomServiceImpl& startLaptop(MatrixService& service, const TestUser& user)
    {
        matrix::ClientOptions options;
        options.clientName = u"laptop"_s;
        options.databasePath = folder_.filePath(u"laptop.db"_s);
        options.storeKey = platform::crypto::randomBytes(32);
        laptop_ = std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>());
        runTask(laptop_->loginWithPassword(homeserverUrl(), user.localpart, user.password));
        MatrixRoomServiceImpl& rooms = roomServiceOf(service);
        rooms.setClientSource([this] { return laptop_.get(); });
        rooms.ensureRoomListListening();
        return rooms;
    }

    static json accountData(MatrixService& service, const QString& type)
    {
        return runTask(service.client().request("GET",
            matrix::Api::clientPath({u"user"_s, service.client().userId(), u"account_data"_s, type})));
    }

    static void setAccountData(MatrixService& service, const QString& type, const json& content)
    {
        runTask(service.client().request("PUT",
            matrix::Api::clientPath({u"user"_s, service.client().userId(), u"account_data"_s, type}), {}, content));
    }

    static QStringList serverPins(MatrixService& service, const QString& roomId)
    {
        const json content = runTask(service.client().request("GET",
            matrix::Api::clientPath({u"rooms"_s, roomId, u"state"_s, u"m.room.pinned_events"_s, QString()})));
        return platform::json::toQStringList(content["pinned"]);
    }

    static QString say(MatrixService& service, const QString& roomId, const char* text)
    {
        const json answer = runTask(service.client().request("PUT",
            matrix::Api::clientPath({u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s,
                QUuid::createUuid().toString(QUuid::Id128)}),
            {}, json{{"msgtype", "m.text"}, {"body", text}}));
        return platform::json::readString(answer, "event_id");
    }

    std::unique_ptr<ReminderDevice> reminderDevice()
    {
        return std::make_unique<ReminderDevice>(busName_, folder_.filePath(u"prefs-%1.ini"_s.arg(++devices_)));
    }

    QTemporaryDir folder_;
    const QString busName_ = u"org.zentrivo.test.StarsReminders.p%1"_s.arg(QCoreApplication::applicationPid());
    NotificationServer server_{busName_};
    int devices_ = 0;
    std::unique_ptr<matrix::Client> laptop_;
};

TEST_F(RoomStarsSynapse, StarsReachTheOtherDeviceCutToTheirLimitAndWithoutEncryptedTexts)
{
    const TestUser user = runTask(registerUser(u"stars"_s));
    MatrixService& alice = startSignedIn(user);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString plain = createRoom(alice, "Sao", false);
    const QString sealed = createRoom(alice, "Kín", true);
    MatrixRoomServiceImpl& laptop = startLaptop(alice, user);

    struct Case
    {
        const char* name;
        QString roomId;
        TimelineMessage message;
        QString storedBody;
        const char* msgtype;
        const char* roomName;
    };
    const std::vector<Case> cases{
        {"501 characters: 500 and an ellipsis", plain, messageOf(u"$long"_s, QString(501, u'x'), u"Lan"_s),
            QString(500, u'x') + u"…"_s, "text", "Sao"},
        {"500 characters stay whole", plain, messageOf(u"$full"_s, QString(500, u'y'), u"Lan"_s),
            QString(500, u'y'), "text", "Sao"},
        {"an image keeps its kind", plain, messageOf(u"$image"_s, u"a.jpg"_s, u"Lan"_s, MessageType::image),
            u"a.jpg"_s, "image", "Sao"},
        {"an encrypted room's text stays out of the account data", sealed,
            messageOf(u"$secret"_s, u"mật khẩu wifi"_s, u"Lan"_s), QString(), "text", "Kín"},
    };
    for (const auto& c : cases)
        runTask(rooms.stars().starMessage(c.roomId, c.message));

    const json stored = accountData(alice, kStarredType)["messages"];
    ASSERT_EQ(stored.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[cases.size() - 1 - i]; // newest star first
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::json::readString(stored[i], "event_id"), c.message.eventId);
        EXPECT_EQ(platform::json::readString(stored[i], "room_id"), c.roomId);
        EXPECT_EQ(platform::json::readString(stored[i], "body"), c.storedBody);
        EXPECT_EQ(stored[i]["msgtype"], c.msgtype);
        EXPECT_EQ(stored[i]["room_name"], c.roomName);
        EXPECT_EQ(stored[i]["sender_name"], "Lan");
        EXPECT_EQ(stored[i]["origin_ts"], 1'700'000'000'123);
    }
    EXPECT_EQ(QString::fromStdString(stored.dump()).indexOf(u"mật khẩu"_s), -1);

    // The other device gets the same list through sync.
    EXPECT_TRUE(waitUntil([&] { return laptop.starredMessages().size() == cases.size(); }, 30s));
    EXPECT_EQ(laptop.starredMessages(), rooms.starredMessages());
    EXPECT_EQ(laptop.getStarredMessagesInRoom(sealed).size(), 1u);

    // Starring a starred message writes nothing; toggling it unstars it.
    FaultServer faults;
    auto writes = std::make_shared<AccountDataWrites>(faults);
    alice.client().httpClient()->addInterceptor(writes);
    runTask(rooms.stars().starMessage(plain, cases[0].message));
    EXPECT_EQ(writes->writes.value(kStarredType), 0);
    EXPECT_FALSE(runTask(rooms.stars().toggleStarMessage(plain, cases[0].message)));
    EXPECT_FALSE(rooms.stars().isMessageStarred(cases[0].message.eventId));
    EXPECT_EQ(accountData(alice, kStarredType)["messages"].size(), cases.size() - 1);
    EXPECT_TRUE(runTask(rooms.stars().toggleStarMessage(plain, cases[0].message)));
    EXPECT_TRUE(rooms.stars().isMessageStarred(cases[0].message.eventId));
    EXPECT_TRUE(waitUntil([&] { return laptop.stars().isMessageStarred(cases[0].message.eventId); }, 30s));
}

TEST_F(RoomStarsSynapse, TheNewest200StarsAreKeptAndEntriesThisVersionCannotReadSurviveAWrite)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"stars-cap"_s)));
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    rooms.ensureRoomListListening();
    json messages = json::array();
    for (int i = 200; i >= 1; --i) {
        messages.push_back({{"event_id", "$old" + std::to_string(i)}, {"room_id", "!r:localhost"}, {"body", "cũ"},
            {"starred_at", i}});
    }
    const json unreadable{{"event_id", "$future"}, {"room_id", 42}, {"starred_at", 500}};
    messages.push_back(unreadable);
    setAccountData(alice, kStarredType, json{{"messages", messages}});
    ASSERT_TRUE(waitUntil([&] { return rooms.starredMessages().size() == 200; }, 30s));
    ASSERT_TRUE(rooms.tasks().starredReadIncomplete());

    runTask(rooms.stars().starMessage(u"!r:localhost"_s, messageOf(u"$new"_s, u"mới"_s, u"Lan"_s)));

    const json stored = accountData(alice, kStarredType)["messages"];
    ASSERT_EQ(stored.size(), 201u);
    EXPECT_EQ(stored[0]["event_id"], "$new");
    EXPECT_EQ(stored[199]["event_id"], "$old2");
    EXPECT_EQ(stored[200], unreadable);
    EXPECT_EQ(rooms.starredMessages().size(), 200u);
    EXPECT_FALSE(rooms.stars().isMessageStarred(u"$old1"_s));
}

TEST_F(RoomStarsSynapse, PinsNeedThePinLevelAndTwoMembersPinningAtOnceKeepBoth)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"pins-alice"_s)));
    MatrixService& bob = startSignedIn(runTask(registerUser(u"pins-bob"_s)));
    const QString roomId = createRoom(alice, "Ghim", false, &bob, json{{"events", {{"m.room.pinned_events", 50}}}});
    MatrixRoomServiceImpl& aliceRooms = roomServiceOf(alice);
    MatrixRoomServiceImpl& bobRooms = roomServiceOf(bob);
    aliceRooms.ensureRoomListListening();
    bobRooms.ensureRoomListListening();
    const QString first = say(alice, roomId, "một");
    const QString second = say(alice, roomId, "hai");
    ASSERT_FALSE(HasFailure());

    // Below the pin level: refused before anything is written; an unknown room answers false.
    EXPECT_TRUE(aliceRooms.stars().canPinMessages(roomId));
    EXPECT_FALSE(bobRooms.stars().canPinMessages(roomId));
    const auto refusal = [&](bool pin) {
        try {
            if (pin)
                runTask(bobRooms.stars().pinMessage(roomId, first));
            else
                runTask(bobRooms.stars().unpinMessage(roomId, first));
        } catch (const MatrixPermissionException& error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(refusal(true), u"Bạn không có quyền ghim tin nhắn trong phòng này."_s);
    EXPECT_EQ(refusal(false), u"Bạn không có quyền bỏ ghim tin nhắn trong phòng này."_s);
    EXPECT_FALSE(runTask(aliceRooms.stars().pinMessage(u"!nowhere:localhost"_s, first)));
    EXPECT_FALSE(aliceRooms.stars().canPinMessages(u"!nowhere:localhost"_s));

    // Alice lets Bob pin.
    json levels = runTask(alice.client().request("GET",
        matrix::Api::clientPath({u"rooms"_s, roomId, u"state"_s, u"m.room.power_levels"_s, QString()})));
    levels["users"][bob.client().userId().toStdString()] = 50;
    runTask(alice.client().request("PUT",
        matrix::Api::clientPath({u"rooms"_s, roomId, u"state"_s, u"m.room.power_levels"_s, QString()}), {}, levels));
    ASSERT_TRUE(waitUntil([&] { return bobRooms.stars().canPinMessages(roomId); }, 30s));

    // Both pin at the same moment: each reads the list before the other wrote, and Bob writes last, over
    // Alice's pin. Both pins stay.
    auto aliceGate = std::make_shared<PinRequestGate>();
    auto bobGate = std::make_shared<PinRequestGate>();
    alice.client().httpClient()->addInterceptor(aliceGate);
    bob.client().httpClient()->addInterceptor(bobGate);
    bool aliceDone = false;
    QElapsedTimer sinceBobRead;
    aliceGate->release = [&] {
        if (bobGate->reads > 0 && !sinceBobRead.isValid())
            sinceBobRead.start();
        return sinceBobRead.isValid() && sinceBobRead.elapsed() > 300;
    };
    bobGate->release = [&] { return aliceDone; };
    QSignalSpy alicePins(&aliceRooms, &MatrixRoomService::pinnedEventIdsChanged);
    auto alicePinning = aliceRooms.stars().pinMessage(roomId, first);
    auto bobPinning = bobRooms.stars().pinMessage(roomId, second);
    EXPECT_TRUE(runTask(std::move(alicePinning)));
    aliceDone = true;
    EXPECT_TRUE(runTask(std::move(bobPinning)));
    EXPECT_EQ(aliceGate->writes, 1);
    EXPECT_EQ(bobGate->writes, 2);
    QStringList both = serverPins(alice, roomId);
    both.sort();
    QStringList expected{first, second};
    expected.sort();
    EXPECT_EQ(both, expected);

    // Bob's pin reaches Alice's stream once sync brings it.
    ASSERT_TRUE(waitUntil([&] {
        return !alicePins.isEmpty() && alicePins.last().at(1).toStringList().contains(second)
            && alicePins.last().at(1).toStringList().contains(first);
    }, 30s));
    EXPECT_TRUE(waitUntil([&] {
        return aliceRooms.stars().isMessagePinned(roomId, first) && aliceRooms.stars().isMessagePinned(roomId, second);
    }, 30s));

    // Pinning a pinned id and unpinning one that is not pinned write nothing.
    const int aliceWrites = aliceGate->writes;
    EXPECT_TRUE(runTask(aliceRooms.stars().pinMessage(roomId, second)));
    EXPECT_TRUE(runTask(aliceRooms.stars().unpinMessage(roomId, u"$nope"_s)));
    EXPECT_EQ(aliceGate->writes, aliceWrites);

    // Toggling a pinned id unpins it, with Bob's pin kept.
    EXPECT_FALSE(runTask(aliceRooms.stars().togglePinMessage(roomId, first)));
    EXPECT_EQ(serverPins(alice, roomId), QStringList{second});
    EXPECT_FALSE(aliceRooms.stars().isMessagePinned(roomId, first));
    EXPECT_EQ(aliceRooms.pinnedEventIds(roomId), QStringList{second});
    EXPECT_TRUE(waitUntil([&] { return bobRooms.pinnedEventIds(roomId) == QStringList{second}; }, 30s));
}

TEST_F(RoomStarsSynapse, RemindersAreStoredFireAtTheirTimeAndTheOtherDeviceSchedulesThem)
{
    const TestUser user = runTask(registerUser(u"remind"_s));
    MatrixService& alice = startSignedIn(user);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString plain = createRoom(alice, "Nhắc", false);
    const QString sealed = createRoom(alice, "Nhắc kín", true);
    auto thisDevice = reminderDevice();
    auto otherDevice = reminderDevice();
    rooms.tasks().setReminderService(thisDevice->service.get());
    MatrixRoomServiceImpl& laptop = startLaptop(alice, user);
    laptop.tasks().setReminderService(otherDevice->service.get());
    const QDateTime start = thisDevice->clock->now();

    // A reminder; then a second one on the same message replaces it, timer included.
    const TimelineMessage report = messageOf(u"$report"_s, u"<b>Gửi</b> báo cáo\ntrước 5 giờ"_s, u"Lan"_s);
    const auto first = runTask(rooms.personal().addPersonalMessageReminder(report, start.addSecs(3600), plain));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, u"rem_$report_%1"_s.arg(start.addSecs(3600).toMSecsSinceEpoch()));
    EXPECT_EQ(first->snippet, u"Gửi báo cáo trước 5 giờ"_s);
    const auto moved = runTask(rooms.personal().addPersonalMessageReminder(report, start.addSecs(7200), plain));
    ASSERT_TRUE(moved);
    // One in a room whose texts the server must not read.
    const TimelineMessage secret = messageOf(u"$secret"_s, u"mật khẩu wifi"_s, u""_s);
    const auto sealedReminder = runTask(rooms.personal().addPersonalMessageReminder(secret, start.addSecs(1800), sealed));
    ASSERT_TRUE(sealedReminder);

    const json stored = accountData(alice, kRemindersType)["reminders"];
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["id"], sealedReminder->id.toStdString());
    EXPECT_EQ(stored[0]["snippet"], "Tin nhắn đính kèm");
    EXPECT_EQ(stored[0]["senderName"], "Tin nhắn");
    EXPECT_EQ(stored[1], json::parse(moved->toJson().dump()));
    EXPECT_EQ(QString::fromStdString(stored.dump()).indexOf(u"mật khẩu"_s), -1);
    EXPECT_EQ(thisDevice->clock->pending(), (QList<QDateTime>{start.addSecs(1800), start.addSecs(7200)}));

    // The other device schedules both once sync brings them.
    ASSERT_TRUE(waitUntil([&] { return otherDevice->clock->pending().size() == 2; }, 30s));

    // At their times: this device shows the real text, the other device the stored one.
    thisDevice->clock->advance(1800s);
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 1; }, 10s));
    EXPECT_EQ(server_.shown[0].summary, u"⏰ Nhắc hẹn: Tin nhắn"_s);
    EXPECT_EQ(server_.shown[0].body, u"mật khẩu wifi"_s);
    otherDevice->clock->advance(1800s);
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 2; }, 10s));
    EXPECT_EQ(server_.shown[1].body, u"Tin nhắn đính kèm"_s);
    thisDevice->clock->advance(5400s);
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 3; }, 10s));
    EXPECT_EQ(server_.shown[2].summary, u"⏰ Nhắc hẹn: Lan"_s);
    EXPECT_EQ(server_.shown[2].body, u"Gửi báo cáo trước 5 giờ"_s);
    EXPECT_TRUE(thisDevice->clock->pending().isEmpty());

    // Nobody signed in: no reminder and nothing scheduled.
    MatrixRoomServiceImpl& signedOut = roomServiceOf(startService());
    auto idle = reminderDevice();
    signedOut.tasks().setReminderService(idle->service.get());
    EXPECT_FALSE(runTask(signedOut.personal().addPersonalMessageReminder(report, start.addSecs(600), plain)));
    EXPECT_TRUE(idle->clock->pending().isEmpty());
}

TEST_F(RoomStarsSynapse, RefusedWritesLeaveTheStarredListOfTheServerAndTheReminderScheduled)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"refused"_s)));
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    rooms.ensureRoomListListening();
    const QString roomId = createRoom(alice, "Lỗi", false);
    auto device = reminderDevice();
    rooms.tasks().setReminderService(device->service.get());
    runTask(rooms.stars().starMessage(roomId, messageOf(u"$kept"_s, u"giữ"_s, u"Lan"_s)));
    ASSERT_EQ(rooms.starredMessages().size(), 1u);
    // Sync brought the list back.
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = alice.client().store().accountData().get(kStarredType);
        return stored && (*stored)["messages"].size() == 1;
    }, 30s));
    FaultServer faults;
    auto refuse = std::make_shared<AccountDataWrites>(faults);
    alice.client().httpClient()->addInterceptor(refuse);

    refuse->refused = kStarredType;
    QSignalSpy lists(&rooms, &MatrixRoomService::starredMessagesChanged);
    EXPECT_THROW(runTask(rooms.stars().starMessage(roomId, messageOf(u"$lost"_s, u"mất"_s, u"Lan"_s))),
        std::exception);
    // Shown at once, then the account data's list again.
    ASSERT_GE(lists.size(), 2);
    EXPECT_EQ(lists[0].at(0).value<std::vector<StarredMessage>>().size(), 2u);
    EXPECT_EQ(lists.last().at(0).value<std::vector<StarredMessage>>().size(), 1u);
    ASSERT_EQ(rooms.starredMessages().size(), 1u);
    EXPECT_EQ(rooms.starredMessages()[0].eventId, u"$kept"_s);
    EXPECT_EQ(accountData(alice, kStarredType)["messages"].size(), 1u);

    refuse->refused = kRemindersType;
    const QDateTime at = device->clock->now().addSecs(600);
    const auto reminder = runTask(rooms.personal().addPersonalMessageReminder(
        messageOf(u"$later"_s, u"gọi lại"_s, u"Lan"_s), at, roomId));
    ASSERT_TRUE(reminder);
    EXPECT_EQ(device->clock->pending(), QList<QDateTime>{at});
}

// The events of a room as the server holds them, newest first.
std::vector<json> serverEvents(MatrixService& service, const QString& roomId)
{
    const json answer = runTask(service.client().request("GET",
        matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}), {{u"dir"_s, u"b"_s}, {u"limit"_s, u"50"_s}}));
    return answer.value("chunk", json::array()).get<std::vector<json>>();
}

bool serverHoldsClearText(MatrixService& service, const QString& roomId, const std::string& text)
{
    for (const json& event : serverEvents(service, roomId)) {
        if (event.dump().find(text) != std::string::npos)
            return true;
    }
    return false;
}

// A personal room made by another client, without encryption: saving a message of an encrypted room into it
// turns encryption on first, so the copy reaches the server only as ciphertext.
TEST_F(RoomStarsSynapse, SavingAnEncryptedRoomsMessageEncryptsThePersonalRoomFirst)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"vault-enc"_s)));
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    rooms.ensureRoomListListening();
    const QString personal = createRoom(alice, "Cloud của tôi", false);
    const QString source = createRoom(alice, "Nhóm kín", true);
    ASSERT_TRUE(waitUntil([&] { return alice.client().room(source)->isEncrypted(); }, 30s));
    ASSERT_FALSE(alice.client().room(personal)->isEncrypted());

    const QString saved = runTask(rooms.personal().saveMessageToPersonalVault(source,
        messageOf(u"$secret"_s, u"Mã cửa kho là 4711"_s, u"Lan"_s)), 60s);
    EXPECT_EQ(saved, personal);
    EXPECT_TRUE(alice.client().room(personal)->isEncrypted());
    EXPECT_FALSE(serverHoldsClearText(alice, personal, "Mã cửa kho là 4711"));
    const std::vector<json> events = serverEvents(alice, personal);
    const bool ciphertext = std::any_of(events.begin(), events.end(), [&](const json& event) {
        return event.value("type", "") == "m.room.encrypted"
            && event.value("sender", "") == alice.client().userId().toStdString();
    });
    EXPECT_TRUE(ciphertext);

    // This device reads its copy back.
    const auto lease = rooms.timelines().getTimelineStream(personal);
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& message : rooms.timelines().cachedMessages(personal)) {
            if (message.isMe && message.body == u"📌 [Lưu từ Lan]:\nMã cửa kho là 4711"_s && message.isEncrypted)
                return true;
        }
        return false;
    }, 30s));
}

// When encryption cannot be turned on in the personal room (here its power levels forbid it), nothing is saved
// and the caller is told why; a message of a room without encryption is still saved there as before.
TEST_F(RoomStarsSynapse, SavingAnEncryptedRoomsMessageIsRefusedWhenThePersonalRoomCannotBeEncrypted)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"vault-refused"_s)));
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    rooms.ensureRoomListListening();
    // Room version 10: its creator holds level 100, below what the room asks for turning encryption on.
    const json created = runTask(alice.client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {},
        json{{"name", "Cloud của tôi"}, {"preset", "private_chat"}, {"room_version", "10"},
            {"power_level_content_override", {{"events", {{"m.room.encryption", 101}}}}}}));
    const QString personal = platform::json::readString(created, "room_id");
    ASSERT_TRUE(runTask(alice.client().waitForRoomJoined(personal, 20s), 30s));
    const QString source = createRoom(alice, "Nhóm kín", true);
    ASSERT_TRUE(waitUntil([&] { return alice.client().room(source)->isEncrypted(); }, 30s));
    const QString open = createRoom(alice, "Nhóm mở", false);

    try {
        runTask(rooms.personal().saveMessageToPersonalVault(source,
            messageOf(u"$secret"_s, u"Mã cửa kho là 4711"_s, u"Lan"_s)), 60s);
        ADD_FAILURE() << "the message was saved";
    } catch (const MatrixServiceError& error) {
        EXPECT_EQ(error.code(), QString::fromLatin1(RoomPersonalActions::kPersonalRoomNotEncrypted));
        EXPECT_EQ(error.message(),
            u"Không thể bật mã hóa cho Cloud của tôi, nên tin nhắn của phòng được mã hóa chưa được lưu."_s);
    }
    EXPECT_FALSE(alice.client().room(personal)->isEncrypted());
    EXPECT_FALSE(serverHoldsClearText(alice, personal, "Mã cửa kho là 4711"));

    EXPECT_EQ(runTask(rooms.personal().saveMessageToPersonalVault(open,
                  messageOf(u"$open"_s, u"Họp lúc 9 giờ"_s, u"Lan"_s)), 60s),
        personal);
    EXPECT_TRUE(serverHoldsClearText(alice, personal, "Họp lúc 9 giờ"));
}

TEST_F(RoomStarsSynapse, SavingToThePersonalRoomSendsTextsThatNameTheSenderAndMediaAsMedia)
{
    const TestUser bob = runTask(registerUser(u"vault-bob"_s));
    MatrixService& alice = startSignedIn(runTask(registerUser(u"vault"_s)));
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    rooms.ensureRoomListListening();
    // A room shared with Bob, so that it is not taken for the personal room.
    const QString source = createRoom(alice, "Nguồn", false);
    runTask(alice.client().request("POST", matrix::Api::clientPath({u"rooms"_s, source, u"invite"_s}), {},
        json{{"user_id", bob.userId.toStdString()}}));
    ASSERT_TRUE(waitUntil([&] { return alice.client().room(source)->participants().size() == 2; }, 30s));
    const QByteArray bytes = QByteArray("voice bytes ") + platform::crypto::randomBytes(32);
    const QString voiceId = runTask(rooms.media().sendAudio(bytes, u"voice.ogg"_s, u"audio/ogg"_s, source, 3000,
        std::vector<double>{0.1, 0.9}, true), 60s);
    TimelineMessage voice = messageOf(voiceId, u"voice.ogg"_s, u"Lan"_s, MessageType::audio);
    voice.isVoiceMessage = true;
    voice.audioWaveform = std::vector<double>{0.1, 0.9};
    voice.audioDurationMs = 3000;
    voice.filename = u"voice.ogg"_s;
    voice.mimetype = u"audio/ogg"_s;
    const json voiceContent = runTask(alice.client().request("GET",
        matrix::Api::clientPath({u"rooms"_s, source, u"event"_s, voiceId})))["content"];
    voice.mediaUrl = platform::json::readString(voiceContent, "url");

    struct Case
    {
        const char* name;
        TimelineMessage message;
        MessageType savedType;
        QString savedBody;
    };
    const std::vector<Case> cases{
        {"a text names its sender", messageOf(u"$t"_s, u"Hẹn 9 giờ"_s, u"Lan"_s), MessageType::text,
            u"📌 [Lưu từ Lan]:\nHẹn 9 giờ"_s},
        {"an empty text without sender", messageOf(u"$e"_s, u""_s, u""_s), MessageType::text,
            u"📌 [Đã lưu tin nhắn từ Tin nhắn]"_s},
        {"an image whose bytes cannot be had and without address", messageOf(u"$gone"_s, u"a.jpg"_s, u"Lan"_s,
            MessageType::image), MessageType::text, u"📌 [Lưu từ Lan]:\n🖼️ [Hình ảnh]"_s},
        {"a voice message is copied as a plain audio file", voice, MessageType::audio, u"voice.ogg"_s},
    };
    QString personal;
    std::unique_ptr<RoomTimelines::Lease> lease;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString roomId = runTask(rooms.personal().saveMessageToPersonalVault(source, c.message), 60s);
        if (personal.isEmpty()) {
            personal = roomId;
            lease = rooms.timelines().getTimelineStream(personal);
        }
        EXPECT_EQ(roomId, personal);
        std::optional<TimelineMessage> saved;
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& message : rooms.timelines().cachedMessages(personal)) {
                if (message.isMe && message.type == c.savedType && message.body == c.savedBody
                    && message.eventId.startsWith(u'$')) {
                    saved = message;
                    return true;
                }
            }
            return false;
        }, 30s));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->type, c.savedType);
        EXPECT_EQ(saved->body, c.savedBody);
        if (c.savedType == MessageType::audio) {
            EXPECT_FALSE(saved->audioWaveform.has_value());
            EXPECT_FALSE(saved->audioDurationMs.has_value());
            EXPECT_TRUE(saved->isEncrypted);
        }
    }
    // The personal room is the account's own encrypted room.
    const auto room = alice.client().room(personal);
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->isEncrypted());
}

} // namespace
} // namespace zv::test
