#include "core/notifications/background/notification_hashes.h"

#include "tests/support/message_capture.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// The ledger's rows are found again by these hashes in later runs and by the other context, so their encoding
// never changes: the digests below are of the compact JSON arrays, computed apart from this code.
TEST(NotificationHashes, KeepTheirEncodingForEveryKindOfText)
{
    struct Case
    {
        const char* name;
        QString owner;
        QString roomId;
        QString eventId;
        const char* digest;
    };
    const Case cases[] = {
        {"plain ids", u"@me:hs"_s, u"!room:hs"_s, u"$event1"_s,
         "d7517f350c6a1a281065e742f5b251adee38e4e3d3cf6125fbc52accbdc0b77b"},
        {"no owner, room or event", QString(), QString(), QString(),
         "9ffca50979b51a157fdeb0414537fca66ec7e0d560d66847288024cdcb04bc16"},
        {"quotes, backslash and slash", u"main:@me:hs"_s, u"!a\"b\\c/d:hs"_s, u"$e"_s,
         "bd920b6b2657fc427dced5d9420c1b824f2925dd4e117a636223770a80a13caa"},
        {"control characters", u"\x01\x1f"_s, u"\n\t\r\b\f"_s, u"\x7f"_s,
         "6d21446245f958e3f0b06b581409132e9673fdc9ba4ecbb25a3f825e538123ea"},
        {"non-ASCII", u"@lan:hs"_s, u"!phòng-họp:hs"_s, u"$😀"_s,
         "9bd616f0498914262096423010583bc63ad091083d54935ffe71018690110a53"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotificationHashes::scopeHash(c.owner, c.roomId, c.eventId), QLatin1String(c.digest));
    }
    EXPECT_EQ(NotificationHashes::ownerHash(u"main:@me:hs"_s),
              NotificationHashes::scopeHash(u"main:@me:hs"_s, QString(), QString()));
    // A diagnostic hash is kept once computed; the same value of another kind is hashed on its own.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(NotificationHashes::diagnosticHash(u"event"_s, u"$burst7-3"_s), u"c4af46e9aa4d"_s);
        EXPECT_EQ(NotificationHashes::diagnosticHash(u"room"_s, u"$burst7-3"_s), u"945bf520769a"_s);
    }
}

// The notification code's diagnostics are for whoever turns them on: a running app announcing messages neither
// formats nor writes them, while its error lines are shown without asking.
TEST(NotificationDiagnostics, PrintOnlyWhenTheirConsoleIsOnButErrorsAlways)
{
    const QString error = u"⚠️ Error cancelling notification for event: ParseError"_s;
    const QString hashed = u"[NOTIFDIAG] isolate=main stage=summary_ownership room=%1 event=%2 owner=unknown"_s.arg(
        NotificationHashes::diagnosticHash(u"room"_s, u"!r:hs"_s), NotificationHashes::diagnosticHash(u"event"_s, u"$e"_s));
    const auto printed = [&] {
        MessageCapture capture;
        NotificationDiagnostics::record(u"$e"_s, u"main"_s, u"!r:hs"_s, u"summary_ownership"_s);
        notificationConsole(u"[NOTIFDIAG] isolate=main stage=tap"_s);
        notificationConsole(error);
        return capture.lines();
    };
    EXPECT_FALSE(notificationLog().isDebugEnabled());
    EXPECT_EQ(printed(), QStringList{error});

    QLoggingCategory::setFilterRules(u"zentrivo.notifications.debug=true"_s);
    const QStringList on = printed();
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(on, (QStringList{hashed, u"[NOTIFDIAG] isolate=main stage=tap"_s, error}));
    EXPECT_FALSE(notificationLog().isDebugEnabled());
}

} // namespace
} // namespace zv::test
