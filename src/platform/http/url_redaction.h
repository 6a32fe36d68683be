#pragma once

#include <QString>
#include <QUrl>

namespace zv::platform::http {

// A URL as it may appear in messages and logs. Any query or fragment value may carry a token (access tokens,
// login tokens, client secrets), so every value is masked while the names stay readable; user name and
// password are dropped. Scheme, host, port and path are kept.
//   https://hs.example/_matrix/x?access_token=abc&limit=5  ->  https://hs.example/_matrix/x?access_token=***&limit=***
QString redactUrl(const QUrl& url);

} // namespace zv::platform::http
