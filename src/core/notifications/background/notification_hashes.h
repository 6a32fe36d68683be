#pragma once

#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zv {

// The clock of the notification stores, in milliseconds since the Unix epoch; tests hand in their own.
using NotificationClock = std::function<qint64()>;
qint64 systemNowMs();

// Identifiers that key rows shared by the two notification contexts, and that appear in diagnostics, are never
// kept or printed in clear: they are hashed as the lowercase hexadecimal SHA-256 digest of the UTF-8 compact
// JSON array of a version tag and the values. The encoding is fixed, since both contexts and later runs match
// stored rows by it.
class NotificationHashes
{
public:
    NotificationHashes() = delete;

    // The alert-claim scope of (owner, room, event).
    static QString scopeHash(const QString& owner, const QString& roomId, const QString& eventId);
    // The scope of the owner alone (empty room and event).
    static QString ownerHash(const QString& owner);
    // The 12-character diagnostic hash of a value of a kind ("room", "event" or "owner").
    static QString diagnosticHash(const QString& kind, const QString& value);
};

// The one-line, privacy-preserving trace of every notification decision, printed to the debug console.
class NotificationDiagnostics
{
public:
    NotificationDiagnostics() = delete;

    struct Values
    {
        std::optional<QString> owner;
        std::optional<QString> decision;
        std::optional<bool> delivered;
    };

    // "[NOTIFDIAG] isolate=<label> stage=<stage> room=<r> event=<e> owner=<o>" with " decision=..." and
    // " delivered=..." when given; ids hashed, an absent or empty one "unknown".
    static QString line(const QString& eventId, const QString& isolate, const QString& roomId, const QString& stage,
        const Values& values = {});
    static void record(const QString& eventId, const QString& isolate, const QString& roomId, const QString& stage,
        const Values& values = {});
};

// The notification code's console: its diagnostic lines are debug output of the category "zentrivo.notifications",
// off unless asked for (QT_LOGGING_RULES="zentrivo.notifications.debug=true"), so that a running app does not write
// and format several lines for every message it announces. Lines that report an error ("⚠️") are warnings, shown
// by default.
const QLoggingCategory& notificationLog();
// Prints one diagnostic line of the notification code to that console.
void notificationConsole(const QString& line);

} // namespace zv
