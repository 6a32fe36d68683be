#include "core/notifications/background/notification_hashes.h"

#include "platform/crypto/sha256.h"

#include <QDateTime>
#include <QHash>
#include <QDebug>

#include <initializer_list>
#include <string>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The text as a JSON string in the fixed encoding: only the quotation mark, the backslash and control characters
// are escaped (\b \f \n \r \t by name, the others as \u00xx in lowercase), every other character is written as
// its UTF-8, "/" and non-ASCII ones included.
void appendJsonString(std::string& out, const QString& value)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = value.toUtf8();
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (const auto byte = static_cast<unsigned char>(c); byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// SHA-256 hex of the compact JSON array of the texts. Written directly: the hash of every claim and of every
// diagnostic line's new value is on the path of each announced event, and a JSON document built to be dumped
// cost as much as the digest itself.
QString hashOfArray(std::initializer_list<QString> values)
{
    std::string text = "[";
    for (const auto& value : values) {
        if (text.size() > 1)
            text += ',';
        appendJsonString(text, value);
    }
    text += ']';
    const QByteArray digest = platform::crypto::sha256(QByteArrayView(text.data(), qsizetype(text.size())));
    return QString::fromLatin1(digest.toHex());
}

} // namespace

qint64 systemNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString NotificationHashes::scopeHash(const QString& owner, const QString& roomId, const QString& eventId)
{
    return hashOfArray({u"android-claim-v1"_s, owner, roomId, eventId});
}

QString NotificationHashes::ownerHash(const QString& owner)
{
    // Every claim of an account hashes the same owner: the last one is kept (per thread: both contexts claim).
    thread_local QString lastOwner;
    thread_local QString lastHash;
    if (lastHash.isEmpty() || owner != lastOwner) {
        lastHash = scopeHash(owner, QString(), QString());
        lastOwner = owner;
    }
    return lastHash;
}

QString NotificationHashes::diagnosticHash(const QString& kind, const QString& value)
{
    // Every diagnostic line hashes its room, event and owner, and an event passes several stages: the hashes
    // of the recent values are kept (per thread: both contexts print) rather than computed for each line.
    // Kept per kind, so that looking one up builds no key.
    constexpr qsizetype kRemembered = 4096;
    thread_local QHash<QString, QHash<QString, QString>> remembered;
    QHash<QString, QString>& ofKind = remembered[kind];
    if (const auto it = ofKind.constFind(value); it != ofKind.constEnd())
        return *it;
    if (ofKind.size() >= kRemembered)
        ofKind.clear();
    const QString hash = hashOfArray({u"notifdiag-v1"_s, kind, value}).left(12);
    ofKind.insert(value, hash);
    return hash;
}

QString NotificationDiagnostics::line(const QString& eventId, const QString& isolate, const QString& roomId,
    const QString& stage, const Values& values)
{
    const auto hashed = [](const QString& kind, const std::optional<QString>& value) {
        if (!value || value->isEmpty())
            return u"unknown"_s;
        return NotificationHashes::diagnosticHash(kind, *value);
    };
    QString text = u"[NOTIFDIAG] isolate=%1 stage=%2 room=%3 event=%4 owner=%5"_s.arg(isolate, stage,
        hashed(u"room"_s, roomId), hashed(u"event"_s, eventId), hashed(u"owner"_s, values.owner));
    if (values.decision)
        text += u" decision="_s + *values.decision;
    if (values.delivered)
        text += u" delivered="_s + (*values.delivered ? u"true"_s : u"false"_s);
    return text;
}

void NotificationDiagnostics::record(const QString& eventId, const QString& isolate, const QString& roomId,
    const QString& stage, const Values& values)
{
    // Nothing is hashed or formatted for a line nobody reads.
    if (notificationLog().isDebugEnabled())
        notificationConsole(line(eventId, isolate, roomId, stage, values));
}

Q_LOGGING_CATEGORY(notificationLogCategory, "zentrivo.notifications", QtInfoMsg)

const QLoggingCategory& notificationLog()
{
    return notificationLogCategory();
}

void notificationConsole(const QString& line)
{
    if (line.startsWith(u"⚠️"_s))
        qCWarning(notificationLogCategory).noquote() << line;
    else
        qCDebug(notificationLogCategory).noquote() << line;
}

} // namespace zv
