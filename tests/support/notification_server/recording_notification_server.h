#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace zv::test {

// A freedesktop notification server on its own bus connection, standing in for the desktop's. It records what
// it was asked to show and close, and sends the signals a real server sends when the user acts. Its
// capabilities are what the test gives it.
class RecordingNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
        uint replacesId = 0;
        uint id = 0;

        bool sounds() const { return !hints.value(QStringLiteral("suppress-sound")).toBool(); }
    };

    explicit RecordingNotificationServer(const QString& service, QStringList capabilities = {});
    ~RecordingNotificationServer() override;

    bool registered() const { return registered_; }
    void emitSignal(const QString& name, const QVariantList& arguments);

    QList<Shown> shown;
    QList<uint> closed;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

private:
    QDBusConnection bus_;
    QStringList capabilities_;
    bool registered_ = false;
    uint next_ = 41;
};

} // namespace zv::test
