#include "core/matrix/social/social_ids.h"

#include "core/matrix/social/social_event_rules.h"

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace zv {

QString extractDomain(const QString& id, const QString& defaultDomain)
{
    const QStringList pieces = id.trimmed().split(u':');
    if (pieces.size() >= 2 && !pieces.last().trimmed().isEmpty())
        return pieces.mid(1).join(u':').trimmed();
    return defaultDomain;
}

QString publicTimelineAliasLocalpart(const QString& userId)
{
    return u"social_timeline_"_s + extractLocalpart(userId);
}

QString storyRoomAliasLocalpart(const QString& userId)
{
    return u"social_story_"_s + extractLocalpart(userId);
}

QString publicTimelineFullAlias(const QString& userId, const QString& defaultDomain)
{
    return u'#' + publicTimelineAliasLocalpart(userId) + u':' + extractDomain(userId, defaultDomain);
}

QString storyRoomFullAlias(const QString& userId, const QString& defaultDomain)
{
    return u'#' + storyRoomAliasLocalpart(userId) + u':' + extractDomain(userId, defaultDomain);
}

QStringList publicTimelineAliasForms(const QString& userId, const QString& defaultDomain)
{
    const QString domain = extractDomain(userId, defaultDomain);
    const QString localpart = extractLocalpart(userId);
    const QString lower = localpart.toLower();
    QStringList forms{publicTimelineFullAlias(userId, defaultDomain)};
    for (const QString& form : {QString(localpart).remove(u'='), lower, QString(lower).remove(u'=')}) {
        const QString alias = u"#social_timeline_"_s + form + u':' + domain;
        if (!forms.contains(alias))
            forms.append(alias);
    }
    return forms;
}

QString directoryShardKey(const QString& userId)
{
    quint32 hash = 0;
    for (const QChar unit : userId.trimmed().toLower())
        hash = (hash * 31u + unit.unicode()) & 0x7FFFFFFFu;
    return u"%1"_s.arg(uint(hash & 31u), 2, 16, QChar(u'0'));
}

QString toString(SocialDeletionErrorCode code)
{
    static constexpr std::array<const char*, 6> kNames = {
        "unauthenticated", "forbidden", "roomNotFound", "eventNotFound", "networkError", "unknown"};
    return u"SocialDeletionErrorCode."_s + QString::fromLatin1(kNames.at(std::size_t(code)));
}

SocialDeletionException::SocialDeletionException(SocialDeletionErrorCode code, QString message,
    std::exception_ptr cause)
    : code_(code)
    , message_(std::move(message))
    , cause_(std::move(cause))
    , what_(toString().toStdString())
{
}

QString SocialDeletionException::toString() const
{
    return u"SocialDeletionException("_s + zv::toString(code_) + u"): "_s + message_;
}

} // namespace zv
