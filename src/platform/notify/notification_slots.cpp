#include "platform/notify/notification_slots.h"

using namespace Qt::StringLiterals;

namespace zv::platform {

QString NotificationSlots::keyOf(const QString& group, quint32 appId)
{
    if (!group.isEmpty())
        return u"group:"_s + group;
    if (appId != 0)
        return u"id:"_s + QString::number(appId);
    return {};
}

quint32 NotificationSlots::serverIdFor(const QString& key) const
{
    const auto found = byKey_.constFind(key);
    return found == byKey_.constEnd() ? 0 : found->shown.serverId;
}

void NotificationSlots::recordShown(const QString& key, quint32 appId, quint32 serverId, const QString& payload)
{
    if (key.isEmpty() || serverId == 0)
        return;
    auto& slot = byKey_[key];
    if (slot.shown.serverId != 0 && slot.shown.serverId != serverId)
        keyOfServerId_.remove(slot.shown.serverId);
    slot.shown = {serverId, appId, payload};
    keyOfServerId_.insert(serverId, key);
    if (appId != 0) {
        // An app id moved to another group leaves its old one.
        const QString previous = keyOfAppId_.value(appId);
        if (!previous.isEmpty() && previous != key)
            byKey_[previous].appIds.remove(appId);
        slot.appIds.insert(appId);
        keyOfAppId_.insert(appId, key);
    }
}

quint32 NotificationSlots::withdraw(quint32 appId)
{
    const QString key = keyOfAppId_.take(appId);
    const auto found = byKey_.find(key);
    if (key.isEmpty() || found == byKey_.end())
        return 0;
    found->appIds.remove(appId);
    if (!found->appIds.isEmpty())
        return 0;
    const quint32 serverId = found->shown.serverId;
    keyOfServerId_.remove(serverId);
    byKey_.erase(found);
    return serverId;
}

void NotificationSlots::closedByServer(quint32 serverId)
{
    const QString key = keyOfServerId_.take(serverId);
    const auto found = byKey_.find(key);
    if (key.isEmpty() || found == byKey_.end())
        return;
    for (quint32 appId : std::as_const(found->appIds))
        keyOfAppId_.remove(appId);
    byKey_.erase(found);
}

std::optional<NotificationSlots::Shown> NotificationSlots::byServerId(quint32 serverId) const
{
    const QString key = keyOfServerId_.value(serverId);
    const auto found = byKey_.constFind(key);
    if (key.isEmpty() || found == byKey_.constEnd())
        return std::nullopt;
    return found->shown;
}

QList<quint32> NotificationSlots::serverIds() const
{
    return keyOfServerId_.keys();
}

QString escapeBodyMarkup(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;"_s;
        else if (c == u'<')
            escaped += u"&lt;"_s;
        else if (c == u'>')
            escaped += u"&gt;"_s;
        else
            escaped += c;
    }
    return escaped;
}

} // namespace zv::platform
