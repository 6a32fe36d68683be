#pragma once

#include <QString>

#include <optional>

namespace zv {

// "<empty>" for an empty value, else "<redacted:<length> ký tự>": tells only the length in UTF-16 code units.
QString redactSecret(const QString& value);

// A URL made safe to log. The values of the secret query keys (loginToken, login_token, token, access_token,
// accessToken, refresh_token, refreshToken, code, id_token, client_secret, password) become redactSecret
// markers and everything else stays as written. A URL that cannot be parsed, or that assigns a secret key
// where the query reader does not see it (in the fragment or path, or spelled in another case), is masked
// whole as "<redacted-url:<length> ký tự>". No URL gives "<null>", an empty text "<empty>".
QString redactUrl(const std::optional<QString>& url);

// `text` with every URL written in it (scheme "://" and everything up to the next blank) passed through
// redactUrl; the rest of the text is kept.
QString redactUrlsInText(const QString& text);

} // namespace zv
