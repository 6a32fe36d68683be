#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zv::platform {

// Which server notification stands for which of the app's notifications. The app names its notifications
// with its own ids; notifications that share a group key (one conversation) are shown as one server
// notification, updated in place. A server notification is closed once none of the app's notifications it
// stands for is left. Main thread only.
class NotificationSlots
{
public:
    struct Shown
    {
        quint32 serverId = 0;
        // The app's notification shown last under it, and its payload.
        quint32 latestAppId = 0;
        QString payload;
    };

    // The key a notification is kept under: its group key, else its app id; empty when it has neither (each
    // such notification is a new server notification).
    static QString keyOf(const QString& group, quint32 appId);

    // The server notification to replace for the key; 0 when none is shown.
    quint32 serverIdFor(const QString& key) const;
    // Records that the server showed (or replaced) the key's notification under serverId.
    void recordShown(const QString& key, quint32 appId, quint32 serverId, const QString& payload);
    // Forgets one of the app's notifications; the server id to close when its key has no other left, else 0.
    quint32 withdraw(quint32 appId);
    // The server closed a notification (the user dismissed it or it expired).
    void closedByServer(quint32 serverId);
    std::optional<Shown> byServerId(quint32 serverId) const;
    // The key an app id was last shown under; empty when none.
    QString keyOfApp(quint32 appId) const { return keyOfAppId_.value(appId); }
    QList<quint32> serverIds() const;
    bool isEmpty() const { return byKey_.isEmpty(); }

private:
    struct Slot
    {
        Shown shown;
        QSet<quint32> appIds;
    };
    QHash<QString, Slot> byKey_;
    QHash<quint32, QString> keyOfServerId_;
    QHash<quint32, QString> keyOfAppId_;
};

// Text for a notification body the server reads as markup: "&", "<" and ">" as entities.
QString escapeBodyMarkup(const QString& text);

} // namespace zv::platform
