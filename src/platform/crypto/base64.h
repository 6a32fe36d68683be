#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace zv::platform::crypto {

// Base64 of RFC 4648 in the forms this system exchanges. Encoders return ASCII text.
// Decoders are strict and return nothing for: a character outside the alphabet (whitespace and line breaks
// included), "=" anywhere but at the end, more than two "=", padding that does not complete a 4-character
// group, a length that no byte string encodes to (one character left over in the last group), and non-zero
// unused bits in the last character, so that each byte string has exactly one accepted text per form.

// Standard alphabet ("+", "/") with "=" padding. The decoder requires the padding.
QByteArray encodeBase64(QByteArrayView data);
std::optional<QByteArray> decodeBase64(QByteArrayView text);

// Standard alphabet without padding, the form Matrix uses for binary values in JSON. The decoder also
// accepts correctly padded text.
QByteArray encodeUnpaddedBase64(QByteArrayView data);
std::optional<QByteArray> decodeUnpaddedBase64(QByteArrayView text);

// URL- and file-name-safe alphabet ("-", "_"). encodeBase64Url emits no padding and decodeBase64Url accepts
// text with or without it; the Padded variants emit and require "=" padding.
QByteArray encodeBase64Url(QByteArrayView data);
QByteArray encodeBase64UrlPadded(QByteArrayView data);
std::optional<QByteArray> decodeBase64Url(QByteArrayView text);
std::optional<QByteArray> decodeBase64UrlPadded(QByteArrayView text);

} // namespace zv::platform::crypto
