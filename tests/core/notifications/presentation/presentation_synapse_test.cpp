// Another user's messages on the local homeserver reach the desktop's notification server through the room
// service and the presenter: one popup per conversation updated in place with its lines and buttons, and reading
// the room withdraws it.
#include "tests/core/matrix/rooms/group_room.h"
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/rooms/incoming_message_notifications.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/notifications/background/push_request_store.h"
#include "core/notifications/presentation/message_notification_presenter.h"
#include "host/services/freedesktop_notifications.h"
#include "host/services/settings_preferences.h"
#include "host/services/sqlite_database_factory.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/support/notification_server/recording_notification_server.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class PresentationSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(server_.registered());
    }

    void TearDown() override
    {
        roomService_.reset();
        MatrixSessionFixture::TearDown();
    }

    // The app's run: the Matrix service, the room service announcing through the presenter, signed in as `user`.
    void startRun(const TestUser& user)
    {
        MatrixService& matrix = startService();
        matrix_ = &matrix;
        MessageNotificationPresenter::Dependencies d;
        d.notifications = [this] { return desktop_; };
        d.ledger = ledger_;
        d.digest = digest_;
        d.isRoomMuted = [this](QString roomId) -> QCoro::Task<bool> {
            co_return roomService_ && roomService_->getRoomPushRuleState(roomId) == matrix::PushRuleState::DontNotify;
        };
        presenter_ = std::make_shared<MessageNotificationPresenter>(std::move(d));
        RoomServiceNeighbours neighbours;
        neighbours.delivery = presenter_;
        roomService_ = std::make_unique<MatrixRoomServiceImpl>(matrix, neighbours);
        runTask(matrix.initialize(), 60s);
        runTask(matrix.loginWithPassword(homeserverUrl().toString(), user.password, user.localpart), 60s);
        ASSERT_TRUE(matrix.isLoggedIn());
        ledger_->rememberActiveUser(user.userId);
    }

    static matrix::Api apiOf(const TestUser& user)
    {
        return matrix::Api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), user.accessToken);
    }

    QString createGroupWith(const TestUser& member, const QString& name)
    {
        const QString roomId = createGroupJoinedBy(matrix_->client(), member, name);
        EXPECT_TRUE(waitUntil([&] { return roomService_->notifications().isPrimed(); }, 30s));
        return roomId;
    }

    static QString send(const TestUser& sender, const QString& roomId, const char* body)
    {
        matrix::Api api = apiOf(sender);
        return runTask(matrix::sendEvent(api, roomId, u"m.room.message"_s,
            QUuid::createUuid().toString(QUuid::WithoutBraces), {{"msgtype", "m.text"}, {"body", body}}));
    }

    const QString service_ = u"org.zentrivo.test.PresentationSynapse.p%1"_s.arg(QCoreApplication::applicationPid());
    RecordingNotificationServer server_{service_};
    std::shared_ptr<host::FreedesktopNotifications> desktop_ =
        std::make_shared<host::FreedesktopNotifications>(QDBusConnection::sessionBus(), service_);
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    std::shared_ptr<PushRequestStore> ledger_ = std::make_shared<PushRequestStore>(
        folder_.path(), std::make_shared<host::SqliteDatabaseFactory>(), preferences_);
    std::shared_ptr<BackgroundPushDigest> digest_ = std::make_shared<BackgroundPushDigest>(preferences_);
    std::shared_ptr<MessageNotificationPresenter> presenter_;
    MatrixService* matrix_ = nullptr;
    std::unique_ptr<MatrixRoomServiceImpl> roomService_;
};

TEST_F(PresentationSynapse, AConversationIsOnePopupUpdatedInPlaceAndReadingTheRoomWithdrawsIt)
{
    const auto me = runTask(registerUser(u"present-me"_s));
    const auto lan = runTask(registerUser(u"present-lan"_s));
    startRun(me);
    const QString roomId = createGroupWith(lan, u"Nhóm dự án"_s);
    ASSERT_TRUE(server_.shown.isEmpty()) << "nothing of the first batch alerts";

    send(lan, roomId, "Chào cả <b>nhóm</b>");
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 1; }, 30s));
    send(lan, roomId, "Họp lúc 3h & ăn trưa");
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 2; }, 30s));

    const auto& first = server_.shown[0];
    const auto& second = server_.shown[1];
    EXPECT_EQ(first.summary, u"Nhóm dự án"_s);
    EXPECT_EQ(second.replacesId, first.id) << "one popup for the conversation";
    EXPECT_EQ(second.body, lan.localpart + u": Chào cả nhóm\n"_s + lan.localpart + u": Họp lúc 3h & ăn trưa"_s);
    EXPECT_EQ(second.actions, (QStringList{u"default"_s, QString(), u"vanu.action.reply"_s, u"Trả lời"_s,
                                           u"vanu.action.like"_s, u"👍"_s, u"vanu.action.mark_read"_s, u"Đã đọc"_s}));
    EXPECT_TRUE(first.sounds());
    EXPECT_TRUE(second.sounds());

    runTask(roomService_->readState().markAsRead(roomId), 30s);
    ASSERT_TRUE(waitUntil([&] { return server_.closed.contains(first.id); }, 30s));
    EXPECT_EQ(server_.shown.size(), 2);
}

} // namespace
} // namespace zv::test
