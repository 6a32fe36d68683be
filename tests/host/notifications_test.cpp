#include "host/services/freedesktop_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

#include <gtest/gtest.h>

using namespace zv;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A notification server on its own bus connection, standing in for the desktop's. It records what it was
// asked to show and can send the signals a real server sends when the user acts.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit NotificationServer(const QString& service)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, service))
    {
        bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
        registered_ = bus_.registerService(service);
    }
    ~NotificationServer() override { QDBusConnection::disconnectFromBus(bus_.name()); }

    bool registered() const { return registered_; }
    void emitSignal(const QString& name, const QVariantList& arguments)
    {
        auto message = QDBusMessage::createSignal(kPath, kInterface, name);
        message.setArguments(arguments);
        bus_.send(message);
    }

    QList<Shown> shown;
    QList<uint> closed;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        shown.append({summary, body, actions, hints});
        return uint(shown.size() + 40);
    }
    void CloseNotification(uint id) { closed.append(id); }

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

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

#include "notifications_test.moc"
