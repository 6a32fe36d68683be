#include "platform/matrix/e2ee/backup_request_outcome.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace matrix::e2ee {

namespace {

std::shared_ptr<BackupRequestOutcome> outcomeOf(const zv::platform::http::HttpRequest& request)
{
    if (!request.context.canConvert<BackupOutcomeContext>())
        return nullptr;
    return request.context.value<BackupOutcomeContext>().outcome;
}

// GET /_matrix/client/<v3|r0|unstable>/room_keys/keys/<room>/<session>?version=<version> of the outcome's own
// room, session and version.
bool isFetchOfTheSession(const zv::platform::http::HttpRequest& request, const BackupRequestOutcome& outcome)
{
    if (request.method != "GET" || outcome.version.isEmpty())
        return false;
    // Split before decoding: a session id is base64 and may hold an encoded "/".
    QStringList segments;
    for (const QString& encoded : request.url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(encoded.toLatin1());
    static const QStringList versions{u"v3"_s, u"r0"_s, u"unstable"_s};
    if (segments.size() != 7 || segments[0] != u"_matrix"_s || segments[1] != u"client"_s
        || !versions.contains(segments[2]) || segments[3] != u"room_keys"_s || segments[4] != u"keys"_s
        || segments[5] != outcome.roomId || segments[6] != outcome.sessionId)
        return false;
    return QUrlQuery(request.url).queryItemValue(u"version"_s, QUrl::FullyDecoded) == outcome.version;
}

} // namespace

QCoro::Task<BackupRequestOutcome> BackupRequestOutcome::run(Action action, QString roomId, QString sessionId,
                                                            QString version)
{
    auto outcome = std::make_shared<BackupRequestOutcome>();
    outcome->roomId = roomId;
    outcome->sessionId = sessionId;
    outcome->version = version;
    const QVariant context = QVariant::fromValue(BackupOutcomeContext{outcome});
    auto running = action(context);
    co_await running;
    BackupRequestOutcome result = *outcome;
    co_return result;
}

void BackupRequestOutcome::recordStatus(const zv::platform::http::HttpRequest& request, int statusCode)
{
    const auto outcome = outcomeOf(request);
    if (!outcome)
        return;
    if (statusCode >= 400 && statusCode != 404)
        outcome->failed = true;
    if (!isFetchOfTheSession(request, *outcome))
        return;
    if (statusCode == 404)
        outcome->notFound = true;
    else if (statusCode == 200)
        outcome->ok = true;
}

void BackupRequestOutcome::recordFailure(const zv::platform::http::HttpRequest& request)
{
    if (const auto outcome = outcomeOf(request))
        outcome->failed = true;
}

} // namespace matrix::e2ee
