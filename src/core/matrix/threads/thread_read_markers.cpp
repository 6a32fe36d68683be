#include "core/matrix/threads/thread_read_markers.h"

#include "platform/services/platform_registry.h"
#include "platform/services/preferences_service.h"
#include "platform/services/service_names.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

ThreadReadMarkerStore::ThreadReadMarkerStore(std::shared_ptr<platform::PreferencesService> preferences)
    : preferences_(std::move(preferences))
{
}

ThreadReadMarkerStore& ThreadReadMarkerStore::instance()
{
    static ThreadReadMarkerStore store;
    return store;
}

std::shared_ptr<platform::PreferencesService> ThreadReadMarkerStore::preferences() const
{
    if (preferences_)
        return preferences_;
    return platform::registry().service<platform::PreferencesService>(platform::names::preferences);
}

QString ThreadReadMarkerStore::storageKeyForUser(const QString& userId)
{
    return u"vanu_thread_last_opened_"_s
        + QString::fromLatin1(userId.trimmed().toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QHash<QString, qint64> ThreadReadMarkerStore::load(const platform::PreferencesService& store,
    const QString& key) const
{
    QHash<QString, qint64> markers;
    const QString text = store.value(key).toString();
    if (text.trimmed().isEmpty())
        return markers;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return markers;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().trimmed().isEmpty() || !it.value().isDouble())
            continue;
        markers.insert(it.key(), static_cast<qint64>(std::trunc(it.value().toDouble())));
    }
    return markers;
}

void ThreadReadMarkerStore::markOpened(const QString& threadRootEventId, const QDateTime& openedAt,
    const QString& userId)
{
    const QString user = userId.trimmed();
    const QString root = threadRootEventId.trimmed();
    if (user.isEmpty() || root.isEmpty() || !openedAt.isValid())
        return;
    const auto store = preferences();
    if (!store)
        return;
    const QString key = storageKeyForUser(user);
    QHash<QString, qint64> markers = load(*store, key);
    // toMSecsSinceEpoch already counts whole milliseconds, rounded down.
    const qint64 at = openedAt.toMSecsSinceEpoch();
    if (const auto it = markers.constFind(root); it != markers.cend() && *it >= at)
        return;
    markers.insert(root, at);
    QJsonObject object;
    for (auto it = markers.cbegin(); it != markers.cend(); ++it)
        object.insert(it.key(), it.value());
    if (!store->setValue(key, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))))
        qWarning() << "thread read marker not written";
}

std::optional<QDateTime> ThreadReadMarkerStore::getOpenedAt(const QString& threadRootEventId,
    const QString& userId) const
{
    const QString user = userId.trimmed();
    const QString root = threadRootEventId.trimmed();
    if (user.isEmpty() || root.isEmpty())
        return std::nullopt;
    const auto store = preferences();
    if (!store)
        return std::nullopt;
    const QHash<QString, qint64> markers = load(*store, storageKeyForUser(user));
    const auto it = markers.constFind(root);
    if (it == markers.cend())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*it);
}

void ThreadReadMarkerStore::clearForUser(const QString& userId)
{
    const QString user = userId.trimmed();
    if (user.isEmpty())
        return;
    if (const auto store = preferences())
        store->remove(storageKeyForUser(user));
}

} // namespace zv
