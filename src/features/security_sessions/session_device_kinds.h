#pragma once

#include <QColor>
#include <QString>

namespace zv {

// The kind of device a session runs on, guessed from its name and id for the session list's icon.
enum class SessionDeviceKind { browser, laptop, iphone, android, other };

// The lower-cased display name, a space and the lower-cased device id; the first matching group wins:
// browser words, then desktop words, then Apple phone words, then Android and phone words.
SessionDeviceKind sessionDeviceKind(const QString& displayName, const QString& deviceId);
// The icon font ligature of a kind.
QString sessionDeviceGlyph(SessionDeviceKind kind);

// The picker of unverified devices draws its tiles by the shown name alone, browser words first.
enum class VerificationDeviceKind { laptop, smartphone, desktop, other };

VerificationDeviceKind verificationDeviceKind(const QString& shownName);
QString verificationDeviceGlyph(VerificationDeviceKind kind);
// Blue for phones, orange for everything else.
QColor verificationDeviceTint(VerificationDeviceKind kind);

} // namespace zv
