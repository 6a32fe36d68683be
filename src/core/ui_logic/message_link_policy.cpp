#include "core/ui_logic/message_link_policy.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString& configuredHost()
{
    static QString host = u"matrix.to"_s;
    return host;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

QString MessageLinkPolicy::permalinkHost()
{
    return configuredHost();
}

void MessageLinkPolicy::setPermalinkHost(const QString& host)
{
    configuredHost() = host.trimmed().toLower();
}

std::optional<QString> MessageLinkPolicy::percentDecoded(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'%')
            continue;
        if (i + 2 >= text.size() || !isHexDigit(text.at(i + 1)) || !isHexDigit(text.at(i + 2)))
            return std::nullopt;
    }
    return QUrl::fromPercentEncoding(text.toUtf8());
}

MessageLinkAction MessageLinkPolicy::actionFor(const QString& target)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return MessageLinkAction::none;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto"_s)
        return url.path().isEmpty() ? MessageLinkAction::none : MessageLinkAction::openExternal;
    if (scheme != u"http"_s && scheme != u"https"_s)
        return MessageLinkAction::none;
    if (url.host().isEmpty())
        return MessageLinkAction::none;
    return url.host().compare(permalinkHost(), Qt::CaseInsensitive) == 0 ? MessageLinkAction::openInApp
                                                                         : MessageLinkAction::openExternal;
}

std::optional<QString> MessageLinkPolicy::permalinkUserId(const QString& target)
{
    thread_local const PermalinkHostPattern pattern(u"^https?:\\/\\/"_s, u"\\/#\\/([^?#]+)"_s);
    const auto match = pattern.pattern().match(target);
    if (!match.hasMatch())
        return std::nullopt;
    auto id = percentDecoded(match.captured(1));
    if (!id || !id->startsWith(u'@'))
        return std::nullopt;
    return id;
}

PermalinkHostPattern::PermalinkHostPattern(QString before, QString after)
    : before_(std::move(before))
    , after_(std::move(after))
{
}

const QRegularExpression& PermalinkHostPattern::pattern() const
{
    const QString current = MessageLinkPolicy::permalinkHost();
    if (pattern_.pattern().isEmpty() || current != host_) {
        host_ = current;
        pattern_ = QRegularExpression(before_ + QRegularExpression::escape(current) + after_,
                                      QRegularExpression::CaseInsensitiveOption);
    }
    return pattern_;
}

} // namespace zv
