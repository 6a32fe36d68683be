#pragma once

#include <QString>

namespace zv {

// What a scanned QR text asks for.
struct QrPayload {
    enum class Kind {
        userId,      // open this user's profile
        deviceLink,  // a request to link a new device, which this client does not offer
        invalid,     // anything else; `failure` says why
    };

    Kind kind = Kind::invalid;
    QString userId;
    QString failure;

    friend bool operator==(const QrPayload&, const QrPayload&) = default;
};

// Classifies the trimmed text of a scanned code, first match wins: a Matrix user id ("@" and ":"), a Matrix
// URI of a user ("matrix:u/..."), a user permalink of the permalink service ("<host>/#/@..." up to any query,
// percent-decoded), a device-link request (a JSON object whose "i", "k" and "v" are present and not null).
// Other JSON gives the failure "Mã QR không hợp lệ"; text that is not JSON gives the JSON reader's message.
// No credential is ever taken from a code.
QrPayload classifyQrPayload(const QString& text, const QString& permalinkHost);

} // namespace zv
