#include "core/services/chat_interaction_perf_probe.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

void ChatInteractionPerfProbe::resetForSession()
{
}

std::optional<QString> ChatInteractionPerfProbe::backupKind(const QByteArray& method, const QUrl& url)
{
    // The path as sent: a Megolm session id is base64, so about half of them hold a "/" that travels escaped;
    // decoded, one session's fetch would look like a path of more segments.
    const QString path = url.path(QUrl::FullyEncoded);
    if (method != "GET" || !path.startsWith(u"/_matrix/client/"_s) || !path.contains(u"/room_keys/"_s))
        return std::nullopt;
    static const QRegularExpression pattern(
        u"^/_matrix/client/(?:v3|r0|unstable)/room_keys/(version|keys)(?:/([^/]+))?(?:/([^/]+))?$"_s);
    const auto match = pattern.match(path);
    if (!match.hasMatch())
        return std::nullopt;
    const bool hasSecond = match.capturedLength(2) > 0;
    const bool hasThird = match.capturedLength(3) > 0;
    if (match.captured(1) == u"version"_s)
        return hasSecond ? std::nullopt : std::optional<QString>(u"version"_s);
    if (hasThird)
        return u"session"_s;
    return hasSecond ? u"room"_s : u"all"_s;
}

} // namespace zv
