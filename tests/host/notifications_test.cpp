#include "host/services/freedesktop_notifications.h"
#include "tests/support/notification_server/recording_notification_server.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace zv;

namespace {


using NotificationServer = test::RecordingNotificationServer;

class Notifications : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus: run through scripts/test";
        ASSERT_TRUE(server.registered());
    }

    quint32 showOne(const platform::LocalNotification& notification)
    {
        std::optional<std::pair<quint32, QString>> result;
        client.show(notification, [&](quint32 id, QString error) { result.emplace(id, error); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
        EXPECT_TRUE(result && result->second.isEmpty()) << (result ? result->second.toStdString() : "");
        return result ? result->first : 0;
    }

    const QString service = QStringLiteral("org.zentrivo.test.Notifications.p%1").arg(QCoreApplication::applicationPid());
    NotificationServer server{service};
    host::FreedesktopNotifications client{QDBusConnection::sessionBus(), service};
};

// A server that offers replies typed into the popup and reads bodies as markup, as Plasma's does.
class RichNotifications : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.registered()); }

    const QString service = QStringLiteral("org.zentrivo.test.RichNotifications.p%1").arg(QCoreApplication::applicationPid());
    NotificationServer server{service, {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions"),
                                        QStringLiteral("inline-reply")}};
    host::FreedesktopNotifications client{QDBusConnection::sessionBus(), service};
};

platform::LocalNotification message(quint32 appId, const QString& group, const QString& body)
{
    platform::LocalNotification notification;
    notification.appId = appId;
    notification.group = group;
    notification.title = QStringLiteral("Nhóm dự án");
    notification.body = body;
    notification.payload = QStringLiteral("{\"room_id\":\"%1\"}").arg(group);
    return notification;
}

platform::NotificationAction replyAction()
{
    return {QStringLiteral("vanu.action.reply"), QStringLiteral("Trả lời"), true,
            QStringLiteral("Nhập tin nhắn trả lời...")};
}

QByteArray encodedPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST_F(Notifications, ShowsTitleBodyAndActionsWithAClickAction)
{
    platform::LocalNotification notification;
    notification.title = QStringLiteral("Lan");
    notification.body = QStringLiteral("Chào bạn 👋");
    notification.actions = {{QStringLiteral("reply"), QStringLiteral("Trả lời")}};
    notification.silent = true;
    EXPECT_EQ(showOne(notification), 41u);
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("Lan"));
    EXPECT_EQ(server.shown[0].body, QStringLiteral("Chào bạn 👋"));
    EXPECT_EQ(server.shown[0].actions,
              (QStringList{QStringLiteral("default"), QString(), QStringLiteral("reply"), QStringLiteral("Trả lời")}));
    EXPECT_EQ(server.shown[0].hints.value(QStringLiteral("suppress-sound")).toBool(), true);
}

TEST_F(Notifications, ActivationCarriesThePayloadAndIgnoresOtherApplications)
{
    QList<platform::NotificationActivation> activations;
    client.setActivationHandler([&](const platform::NotificationActivation& a) { activations.append(a); });
    platform::LocalNotification notification;
    notification.title = QStringLiteral("t");
    notification.payload = QStringLiteral("!room:localhost");
    const quint32 id = showOne(notification);

    server.emitSignal(QStringLiteral("ActionInvoked"), {uint(999), QStringLiteral("default")}); // not ours
    server.emitSignal(QStringLiteral("ActionInvoked"), {uint(id), QStringLiteral("default")});
    server.emitSignal(QStringLiteral("ActionInvoked"), {uint(id), QStringLiteral("reply")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 2; }));
    EXPECT_EQ(activations[0].id, id);
    EXPECT_TRUE(activations[0].actionKey.isEmpty());
    EXPECT_EQ(activations[0].payload, QStringLiteral("!room:localhost"));
    EXPECT_EQ(activations[1].actionKey, QStringLiteral("reply"));

    // Once the server reports it closed, later signals for that id are not ours any more.
    server.emitSignal(QStringLiteral("NotificationClosed"), {uint(id), uint(2)});
    QTest::qWait(100);
    server.emitSignal(QStringLiteral("ActionInvoked"), {uint(id), QStringLiteral("default")});
    QTest::qWait(200);
    EXPECT_EQ(activations.size(), 2);
}

TEST_F(Notifications, CancelAllClosesEveryShownNotification)
{
    const quint32 first = showOne({QStringLiteral("a"), {}, {}, {}, {}, {}, false});
    const quint32 second = showOne({QStringLiteral("b"), {}, {}, {}, {}, {}, false});
    client.cancelAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 2; }));
    EXPECT_TRUE(server.closed.contains(first));
    EXPECT_TRUE(server.closed.contains(second));
}

TEST(NotificationsWithoutServer, ShowReportsTheError)
{
    host::FreedesktopNotifications client{QDBusConnection::sessionBus(), QStringLiteral("org.zentrivo.test.Nobody")};
    std::optional<QString> error;
    client.show({QStringLiteral("t"), {}, {}, {}, {}, {}, false}, [&](quint32 id, QString text) {
        EXPECT_EQ(id, 0u);
        error = text;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return error.has_value(); }, 10000));
    EXPECT_FALSE(error->isEmpty());
}

TEST_F(Notifications, OneConversationIsOnePopupReplacedInPlaceAndClosedWhenAllItsMessagesAreWithdrawn)
{
    showOne(message(1001, QStringLiteral("!a"), QStringLiteral("một")));
    auto second = message(1002, QStringLiteral("!a"), QStringLiteral("hai"));
    second.conversationLines = {QStringLiteral("Lan: một"), QStringLiteral("Minh: hai")};
    showOne(second);
    showOne(message(2001, QStringLiteral("!b"), QStringLiteral("khác")));
    ASSERT_EQ(server.shown.size(), 3);
    EXPECT_EQ(server.shown[0].replacesId, 0u);
    EXPECT_EQ(server.shown[1].replacesId, server.shown[0].id) << "the same conversation replaces its popup";
    EXPECT_EQ(server.shown[1].body, QStringLiteral("Lan: một\nMinh: hai"));
    EXPECT_EQ(server.shown[2].replacesId, 0u) << "another conversation has its own popup";

    client.withdraw(1001);
    client.withdraw(9999); // never shown
    QTest::qWait(150);
    EXPECT_TRUE(server.closed.isEmpty()) << "the popup still stands for the second message";
    client.withdraw(1002);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 1; }));
    EXPECT_EQ(server.closed[0], server.shown[0].id);

    // Once closed, the conversation's next message is a new popup.
    client.show(message(1003, QStringLiteral("!a"), QStringLiteral("ba")), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 4; }));
    EXPECT_EQ(server.shown[3].replacesId, 0u);
}

TEST_F(Notifications, ShowsOfOnePopupThatPileUpAreMergedIntoTheNewestWithoutLosingItsAlert)
{
    QList<quint32> ids;
    const auto record = [&](quint32 id, const QString&) { ids.append(id); };
    // Sent at once, before the server said what it can do: they wait together.
    client.show(message(1, QStringLiteral("!a"), QStringLiteral("một")), record);
    client.show(message(2, QStringLiteral("!a"), QStringLiteral("hai")), record);
    auto third = message(3, QStringLiteral("!a"), QStringLiteral("ba (ảnh)"));
    third.silent = true; // a quiet refresh right behind alerting messages
    client.show(third, record);
    client.show(message(4, QStringLiteral("!b"), QStringLiteral("phòng khác")), record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids.size() == 4; }));
    QTest::qWait(100);
    ASSERT_EQ(server.shown.size(), 2) << "the three shows of !a went out as one";
    const auto popupOfA = std::find_if(server.shown.begin(), server.shown.end(),
                                       [](const auto& shown) { return shown.body == QStringLiteral("ba (ảnh)"); });
    ASSERT_NE(popupOfA, server.shown.end());
    EXPECT_TRUE(popupOfA->sounds()) << "the alert of the merged messages is kept";
    EXPECT_EQ(ids.count(popupOfA->id), 3) << "each caller of !a learns the popup's id";

    // Every message the popup stands for, the merged one included, must be withdrawn before it closes.
    client.withdraw(1);
    client.withdraw(3);
    QTest::qWait(150);
    EXPECT_TRUE(server.closed.isEmpty());
    client.withdraw(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 1; }));
    EXPECT_EQ(server.closed[0], popupOfA->id);

    // Read while its show is still on its way: it is closed once the server has shown it.
    client.show(message(5, QStringLiteral("!c"), QStringLiteral("đọc ngay")), {});
    client.withdraw(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 2; }));
    EXPECT_EQ(server.closed[1], server.shown.last().id);
}

TEST_F(Notifications, AnIdWithoutGroupIsReplacedInPlaceUntilTheUserClosesIt)
{
    showOne(message(90000001, {}, QStringLiteral("Tin nhắn mới")));
    showOne(message(90000001, {}, QStringLiteral("2 tin nhắn mới")));
    ASSERT_EQ(server.shown.size(), 2);
    EXPECT_EQ(server.shown[1].replacesId, server.shown[0].id);
    server.emitSignal(QStringLiteral("NotificationClosed"), {server.shown[0].id, uint(2)});
    QTest::qWait(100);
    client.show(message(90000001, {}, QStringLiteral("3 tin nhắn mới")), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 3; }));
    EXPECT_EQ(server.shown[2].replacesId, 0u) << "a dismissed popup is not revived";
}

struct SoundCase
{
    bool silent;
    const char* file;
    const char* name;
    const char* expectedHint;
    const char* expectedValue;
};

class NotificationSound : public Notifications, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(NotificationSound, PicksTheSoundHint)
{
    auto notification = message(0, {}, QStringLiteral("x"));
    notification.silent = GetParam().silent;
    notification.soundFile = QString::fromUtf8(GetParam().file);
    notification.soundName = QString::fromUtf8(GetParam().name);
    client.show(notification, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }));
    const auto& hints = server.shown[0].hints;
    int soundHints = 0;
    for (const char* hint : {"suppress-sound", "sound-file", "sound-name"})
        soundHints += hints.contains(QString::fromLatin1(hint));
    EXPECT_EQ(soundHints, 1);
    EXPECT_EQ(hints.value(QString::fromLatin1(GetParam().expectedHint)).toString(),
              QString::fromUtf8(GetParam().expectedValue));
}

INSTANTIATE_TEST_SUITE_P(Table, NotificationSound, ::testing::Values(
    SoundCase{true, "/data/tones/vanu_water_drop.wav", "", "suppress-sound", "true"},
    SoundCase{false, "/data/tones/vanu_water_drop.wav", "", "sound-file", "/data/tones/vanu_water_drop.wav"},
    SoundCase{false, "", "", "sound-name", "message-new-instant"},
    SoundCase{false, "", "dialog-information", "sound-name", "dialog-information"}));

TEST_F(Notifications, WithoutInlineRepliesTheReplyIsAButtonAndTheBodyIsLeftAsItIs)
{
    auto notification = message(7, QStringLiteral("!a"), QStringLiteral("<b>1 & 2</b>"));
    notification.actions = {replyAction()};
    client.show(notification, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }));
    EXPECT_EQ(server.shown[0].actions, (QStringList{QStringLiteral("default"), QString(),
                                                    QStringLiteral("vanu.action.reply"), QStringLiteral("Trả lời")}));
    EXPECT_FALSE(server.shown[0].hints.contains(QStringLiteral("x-kde-reply-placeholder-text")));
    EXPECT_EQ(server.shown[0].body, QStringLiteral("<b>1 & 2</b>"));
}

TEST_F(RichNotifications, ATypedReplyComesBackAsTheReplyActionWithItsText)
{
    QList<platform::NotificationActivation> activations;
    client.setActivationHandler([&](const platform::NotificationActivation& a) { activations.append(a); });
    auto notification = message(7, QStringLiteral("!a"), QStringLiteral("<b>1 & 2</b>"));
    notification.actions = {replyAction(), {QStringLiteral("vanu.action.mark_read"), QStringLiteral("Đã đọc")}};
    client.show(notification, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }));
    const auto& shown = server.shown[0];
    EXPECT_EQ(shown.actions, (QStringList{QStringLiteral("default"), QString(), QStringLiteral("inline-reply"),
                                          QStringLiteral("Trả lời"), QStringLiteral("vanu.action.mark_read"),
                                          QStringLiteral("Đã đọc")}));
    EXPECT_EQ(shown.hints.value(QStringLiteral("x-kde-reply-placeholder-text")).toString(),
              QStringLiteral("Nhập tin nhắn trả lời..."));
    EXPECT_EQ(shown.body, QStringLiteral("&lt;b&gt;1 &amp; 2&lt;/b&gt;")) << "a message's text is never markup";
    EXPECT_EQ(shown.summary, QStringLiteral("Nhóm dự án"));

    server.emitSignal(QStringLiteral("NotificationReplied"), {shown.id, QStringLiteral("Ok, mình tới ngay")});
    server.emitSignal(QStringLiteral("NotificationReplied"), {uint(999), QStringLiteral("not ours")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 1; }));
    EXPECT_EQ(activations[0].actionKey, QStringLiteral("vanu.action.reply"));
    EXPECT_EQ(activations[0].text, QStringLiteral("Ok, mình tới ngay"));
    EXPECT_EQ(activations[0].appId, 7u);
    EXPECT_EQ(activations[0].payload, notification.payload);
}

struct PictureCase
{
    int width, height;
    int sentWidth, sentHeight; // 0: no picture sent
};

class NotificationPicture : public Notifications, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(NotificationPicture, IsSentAsRawPixelsScaledDown)
{
    auto notification = message(0, {}, QStringLiteral("ảnh"));
    notification.image = encodedPicture(GetParam().width, GetParam().height);
    client.show(notification, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }));
    const QVariant hint = server.shown[0].hints.value(QStringLiteral("image-data"));
    if (GetParam().sentWidth == 0) {
        EXPECT_FALSE(hint.isValid());
        return;
    }
    ASSERT_TRUE(hint.isValid());
    const auto argument = hint.value<QDBusArgument>();
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray data;
    argument.beginStructure();
    argument >> width >> height >> stride >> alpha >> bits >> channels >> data;
    argument.endStructure();
    EXPECT_EQ(width, GetParam().sentWidth);
    EXPECT_EQ(height, GetParam().sentHeight);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(data.size(), qsizetype(stride) * height);
    // The first pixel keeps its colour (dark cyan, opaque).
    EXPECT_EQ(QByteArray(data.constData(), 4), QByteArray::fromHex("008080ff"));
}

INSTANTIATE_TEST_SUITE_P(Table, NotificationPicture, ::testing::Values(
    PictureCase{64, 48, 64, 48},
    PictureCase{1024, 512, 256, 128},
    PictureCase{9000, 2, 0, 0}));

