#include "features/personal_cloud/matrix_room_service_access.h"
#include "features/personal_cloud/my_cloud_screen.h"
#include "shared/widgets/vanu_app_bar.h"

#include "tests/features/discover/shell_screen_test_support.h"

#include <QCoroSignal>
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

// The room service and the Matrix session as a test sets them; the room service is not built yet, so the
// screen reaches it through this interface. Each answer waits until the test gives it.
class TestRooms : public QObject, public MatrixRoomServiceAccess
{
    Q_OBJECT

public:
    bool roomServiceExists() const override { return exists; }
    bool isLoggedIn() const override { return loggedIn; }
    QCoro::Task<QString> getOrCreateSelfChatRoom() override
    {
        ++calls;
        auto waiting = qCoro(this, &TestRooms::answered);
        const auto result = co_await std::move(waiting);
        const QString roomId = std::get<0>(result);
        const QString error = std::get<1>(result);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        co_return roomId;
    }

    void answer(const QString& roomId) { emit answered(roomId, QString()); }
    void fail(const QString& error) { emit answered(QString(), error); }

    bool exists = true;
    bool loggedIn = true;
    int calls = 0;

signals:
    void answered(QString roomId, QString error);
};

class MyCloudScreenTest : public ::testing::Test
{
protected:
    ChatDetailScreenBuilder chatBuilder()
    {
        return [this](const QString& roomId, QWidget* parent) {
            builtFor.append(roomId);
            auto* chat = new QLabel(u"chat "_s + roomId, parent);
            return chat;
        };
    }

    WorkspaceEnvironment env;
    std::shared_ptr<TestRooms> rooms = std::make_shared<TestRooms>();
    QStringList builtFor;
};

struct NotReadyCase
{
    const char* name;
    bool exists;
    bool loggedIn;
};

void PrintTo(const NotReadyCase& c, std::ostream* os)
{
    *os << c.name;
}

class MyCloudNotReady : public MyCloudScreenTest, public ::testing::WithParamInterface<NotReadyCase>
{
};

TEST_P(MyCloudNotReady, ShowsTheErrorViewAndRetryOpensTheConversationOnceReady)
{
    rooms->exists = GetParam().exists;
    rooms->loggedIn = GetParam().loggedIn;
    MyCloudScreen screen(rooms, chatBuilder());
    screen.resize(420, 700);
    screen.show();
    EXPECT_EQ(screen.view(), MyCloudScreen::View::error);
    EXPECT_EQ(screen.error(), u"Dịch vụ Matrix chưa sẵn sàng"_s);
    EXPECT_EQ(screen.errorTextLabel()->text(), u"Dịch vụ Matrix chưa sẵn sàng"_s);
    EXPECT_EQ(screen.appBar()->title(), u"Cloud của tôi"_s);
    EXPECT_EQ(screen.retryButton()->text(), u"Thử lại"_s);
    EXPECT_EQ(rooms->calls, 0);

    rooms->exists = true;
    rooms->loggedIn = true;
    screen.retryButton()->click();
    EXPECT_EQ(screen.view(), MyCloudScreen::View::loading);
    rooms->answer(u"!cloud:company.vn"_s);
    test::settle();
    EXPECT_EQ(screen.view(), MyCloudScreen::View::conversation);
    EXPECT_EQ(screen.roomId(), u"!cloud:company.vn"_s);
    EXPECT_EQ(builtFor, QStringList{u"!cloud:company.vn"_s});
    EXPECT_TRUE(screen.conversation()->isVisible());
    EXPECT_FALSE(screen.appBar()->isVisible()); // the conversation brings its own header
}

INSTANTIATE_TEST_SUITE_P(Table, MyCloudNotReady,
                         ::testing::Values(NotReadyCase{"SignedOut", true, false},
                                           NotReadyCase{"NoRoomService", false, true},
                                           NotReadyCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MyCloudScreenTest, SpinnerWhileResolvingThenTheRoomServiceErrorText)
{
    MyCloudScreen screen(rooms, chatBuilder());
    screen.resize(420, 700);
    screen.show();
    EXPECT_EQ(screen.view(), MyCloudScreen::View::loading);
    EXPECT_TRUE(screen.findChild<QLabel*>() != nullptr);
    rooms->fail(u"M_FORBIDDEN: room creation refused"_s);
    test::settle();
    EXPECT_EQ(screen.view(), MyCloudScreen::View::error);
    EXPECT_EQ(screen.errorTextLabel()->text(), u"M_FORBIDDEN: room creation refused"_s);
    EXPECT_TRUE(builtFor.isEmpty());
}

TEST_F(MyCloudScreenTest, AnswerAfterTheScreenClosedLeavesNoTrace)
{
    auto* screen = new MyCloudScreen(rooms, chatBuilder());
    delete screen;
    rooms->answer(u"!cloud:company.vn"_s);
    test::settle();
    EXPECT_TRUE(builtFor.isEmpty());
}

TEST_F(MyCloudScreenTest, EarlierAttemptAnsweringLateIsDropped)
{
    MyCloudScreen screen(rooms, chatBuilder());
    screen.retryButton()->click(); // a second attempt while the first waits
    rooms->answer(u"!cloud:company.vn"_s); // both waiting calls receive the answer
    test::settle();
    EXPECT_EQ(builtFor, QStringList{u"!cloud:company.vn"_s});
    EXPECT_EQ(screen.view(), MyCloudScreen::View::conversation);
}

class MyCloudScreenshot : public MyCloudScreenTest, public ::testing::WithParamInterface<ThemeMode>
{
};

TEST_P(MyCloudScreenshot, LoadingAndErrorViews)
{
    env.setThemeMode(GetParam());
    const QString mode = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    MyCloudScreen screen(rooms, chatBuilder());
    screen.resize(420, 760);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_TRUE(test::shoot(screen, u"my_cloud_loading_"_s + mode));
    rooms->fail(u"Dịch vụ Matrix chưa sẵn sàng"_s);
    EXPECT_TRUE(test::shoot(screen, u"my_cloud_error_"_s + mode));
}

INSTANTIATE_TEST_SUITE_P(Themes, MyCloudScreenshot, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return info.param == ThemeMode::dark ? "Dark" : "Light"; });

} // namespace
} // namespace zv

#include "my_cloud_screen_test.moc"
