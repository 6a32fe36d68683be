#pragma once

#include "platform/http/http_request.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace matrix::e2ee {

// What the server answered to the key-backup fetches of one run for one session: the backup does not hold the
// key (404 for exactly that room, session and version), holds it (200), or a fetch failed (a status of 400 or
// more other than 404, or a failed send or body). The run's requests carry its request context
// (HttpRequest::context); the request layer reports each key-backup answer through recordStatus and
// recordFailure, which find the run's outcome by that context. Main thread only.
struct BackupRequestOutcome {
    QString roomId;
    QString sessionId;
    QString version;  // may be empty: then no answer counts as found or not found
    bool notFound = false;
    bool ok = false;
    bool failed = false;

    // The server said the backup does not hold the key, and nothing contradicts it.
    bool isDefinitiveMiss() const { return notFound && !failed && !ok; }

    // The run's action gets the request context to put on every request it sends (RequestOptions::context).
    using Action = std::function<QCoro::Task<void>(QVariant requestContext)>;

    // Runs action with a fresh outcome and returns the outcome once the action completed. A failure of the
    // action is passed on.
    static QCoro::Task<BackupRequestOutcome> run(Action action, QString roomId, QString sessionId, QString version);

    // The response headers of a key-backup request arrived with statusCode. A request outside any run: nothing.
    static void recordStatus(const zv::platform::http::HttpRequest& request, int statusCode);
    // A key-backup request failed to send, or its body failed. A request outside any run: nothing.
    static void recordFailure(const zv::platform::http::HttpRequest& request);
};

// The request context of a run: it holds the run's outcome.
struct BackupOutcomeContext {
    std::shared_ptr<BackupRequestOutcome> outcome;
};

} // namespace matrix::e2ee

Q_DECLARE_METATYPE(matrix::e2ee::BackupOutcomeContext)
