#include "core/matrix/social/social_event_rules.h"

using namespace Qt::StringLiterals;

namespace zv {

QString extractLocalpart(const QString& userId)
{
    QString id = userId.trimmed();
    if (id.startsWith(u'@'))
        id.remove(0, 1);
    const qsizetype colon = id.indexOf(u':');
    if (colon >= 0)
        id.truncate(colon);
    for (QChar& c : id) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'.' || u == u'_' || u == u'=' || u == u'-';
        if (!kept)
            c = u'_';
    }
    if (id.isEmpty())
        return u"user"_s;
    return id;
}

bool isControlReactionKey(const QString& key)
{
    return key.startsWith(u"📊_opt_"_s) || key.startsWith(u"📅_rsvp_"_s);
}

bool mentionsViewer(const QString& ownUserId, const QString& text, const QStringList& mentionedUserIds,
    const QString& myDisplayName, const QString& myLocalpart)
{
    if (ownUserId.isEmpty())
        return false;
    if (mentionedUserIds.contains(ownUserId) || text.contains(ownUserId))
        return true;
    // Both forms below begin with "@": a text without one (most are) needs no lower-case copy.
    if (!text.contains(u'@'))
        return false;
    const QString lower = text.toLower();
    const QString localpart = myLocalpart.trimmed().toLower();
    if (!localpart.isEmpty() && lower.contains(u'@' + localpart))
        return true;
    const QString name = myDisplayName.trimmed().toLower();
    return !name.isEmpty() && lower.contains(u'@' + name);
}

bool shouldNotifySocialEvent(const SocialNotifyQuery& query)
{
    if (query.ownUserId.isEmpty() || query.senderId == query.ownUserId)
        return false;
    const auto isViewer = [&](const std::optional<QString>& id) { return id && *id == query.ownUserId; };
    const auto mentioned = [&] {
        QString localpart = query.myLocalpart.value_or(QString());
        if (!query.myLocalpart)
            localpart = extractLocalpart(query.ownUserId);
        return mentionsViewer(query.ownUserId, query.bodyText.value_or(QString()), query.mentionedUserIds,
            query.myDisplayName.value_or(QString()), localpart);
    };
    if (query.kind == u"comment"_s)
        return isViewer(query.targetAuthorId) || isViewer(query.replyToAuthorId) || mentioned();
    if (query.kind == u"reaction"_s || query.kind == u"profile_like"_s)
        return isViewer(query.targetAuthorId);
    if (query.kind == u"post"_s)
        return mentioned();
    return false;
}

} // namespace zv
