#include "features/security_sessions/session_device_kinds.h"

#include <QStringList>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* word : words) {
        if (text.contains(QString::fromUtf16(word)))
            return true;
    }
    return false;
}

} // namespace

SessionDeviceKind sessionDeviceKind(const QString& displayName, const QString& deviceId)
{
    const QString text = displayName.toLower() + u' ' + deviceId.toLower();
    if (containsAny(text, {u"web", u"chrome", u"firefox", u"browser"}))
        return SessionDeviceKind::browser;
    if (containsAny(text, {u"desktop", u"windows", u"mac", u"linux", u"electron"}))
        return SessionDeviceKind::laptop;
    if (containsAny(text, {u"ios", u"iphone", u"ipad"}))
        return SessionDeviceKind::iphone;
    if (containsAny(text, {u"android", u"phone", u"mobile", u"element"}))
        return SessionDeviceKind::android;
    return SessionDeviceKind::other;
}

QString sessionDeviceGlyph(SessionDeviceKind kind)
{
    switch (kind) {
    case SessionDeviceKind::browser:
        return u"language"_s;
    case SessionDeviceKind::laptop:
        return u"laptop"_s;
    case SessionDeviceKind::iphone:
        return u"phone_iphone"_s;
    case SessionDeviceKind::android:
        return u"phone_android"_s;
    case SessionDeviceKind::other:
        break;
    }
    return u"devices"_s;
}

VerificationDeviceKind verificationDeviceKind(const QString& shownName)
{
    const QString text = shownName.toLower();
    if (containsAny(text, {u"web", u"chrome", u"firefox", u"edge"}))
        return VerificationDeviceKind::laptop;
    if (containsAny(text, {u"android", u"ios", u"iphone", u"ipad", u"mobile"}))
        return VerificationDeviceKind::smartphone;
    if (containsAny(text, {u"desktop", u"windows", u"macos", u"linux"}))
        return VerificationDeviceKind::desktop;
    return VerificationDeviceKind::other;
}

QString verificationDeviceGlyph(VerificationDeviceKind kind)
{
    switch (kind) {
    case VerificationDeviceKind::laptop:
        return u"laptop"_s;
    case VerificationDeviceKind::smartphone:
        return u"smartphone"_s;
    case VerificationDeviceKind::desktop:
        return u"desktop_windows"_s;
    case VerificationDeviceKind::other:
        break;
    }
    return u"devices_other"_s;
}

QColor verificationDeviceTint(VerificationDeviceKind kind)
{
    return kind == VerificationDeviceKind::smartphone ? QColor(0x21, 0x96, 0xF3) : QColor(0xFF, 0x98, 0x00);
}

} // namespace zv
