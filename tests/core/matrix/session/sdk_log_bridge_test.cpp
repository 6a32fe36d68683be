// What of the Matrix client library's log reaches the log service, and in which form.
#include "core/matrix/session/sdk_log_bridge.h"

#include "core/services/app_log_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class SdkLogBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override { AppLogService::clear(); }

    // The bridge's entries (the service's own "cleared" line left out).
    static QList<LogEntry> bridged()
    {
        QList<LogEntry> entries;
        for (const auto& entry : AppLogService::logs()) {
            if (entry.tag == u"MATRIX-SDK"_s)
                entries << entry;
        }
        return entries;
    }

    static matrix::LogEvent event(matrix::LogLevel level, QString message, QString error = {})
    {
        matrix::LogEvent e;
        e.level = level;
        e.message = std::move(message);
        e.error = std::move(error);
        return e;
    }

    std::chrono::steady_clock::time_point now_{};
    SdkLogBridge bridge_{[this] { return now_; }};
};

TEST_F(SdkLogBridgeTest, FoldsTheHarmlessInboundSessionWarningForThirtySeconds)
{
    const QString harmless =
        u"Tried to update inbound group session indexes of a session which was not found in the database!"_s;
    for (auto at : {0s, 4s, 10s}) {
        now_ = std::chrono::steady_clock::time_point(at);
        bridge_.handle(event(matrix::LogLevel::Warning, harmless));
    }
    now_ = std::chrono::steady_clock::time_point(31s);
    bridge_.handle(event(matrix::LogLevel::Warning, harmless));

    const auto entries = bridged();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].level, LogLevel::warn);
    EXPECT_EQ(entries[0].message, harmless + u" (vô hại; lặp lại trong 30 giây tới được gộp)"_s);
    EXPECT_EQ(entries[1].message,
        harmless + u" (vô hại; lặp lại trong 30 giây tới được gộp; đợt trước đã gộp 2 dòng)"_s);
}

TEST_F(SdkLogBridgeTest, KeyUploadRejectionsAreSilentForTheCooldownAndRedactedOtherwise)
{
    bridge_.handle(event(matrix::LogLevel::Warning, u"Key upload was rejected by the homeserver"_s,
        u"Local key-upload cooldown: duplicateOtk; root unresolved"_s));
    EXPECT_TRUE(bridged().isEmpty());

    bridge_.handle(event(matrix::LogLevel::Warning, u"Key upload was rejected by the homeserver"_s,
        u"M_UNKNOWN: One time key signed_curve25519:AAAAAQ already exists. Old key: {\"key\":\"secret\"}"_s));
    const auto entries = bridged();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].message, u"Key upload rejected; server details redacted; root unresolved"_s);
}

TEST_F(SdkLogBridgeTest, OtherWarningsAreCutAtTheContentAndMasked)
{
    bridge_.handle(event(matrix::LogLevel::Warning,
        u"Could not decrypt event $e in !r:hs   sender_key: abc123, content: {\"body\":\"bí mật\"}"_s));
    const auto entries = bridged();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].message, u"Could not decrypt event $e in !r:hs sender_[redacted], content: [redacted]"_s);
    EXPECT_FALSE(entries[0].message.contains(u"bí mật"_s));
}

TEST_F(SdkLogBridgeTest, VerificationInfoLinesBecomeOneLineSummaries)
{
    bridge_.handle(event(matrix::LogLevel::Info,
        u"[Key Verification] Received type m.key.verification.start: {\"method\":\"m.sas.v1\",\"commitment\":\"x\"}"_s));
    bridge_.handle(event(matrix::LogLevel::Info, u"Sync finished in 120 ms"_s));
    bridge_.handle(event(matrix::LogLevel::Error, u"Olm session could not be created"_s));
    bridge_.handle(event(matrix::LogLevel::Debug, u"[Key Verification] Sending type m.key.verification.done: {}"_s));

    const auto entries = bridged();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].level, LogLevel::debug);
    EXPECT_EQ(entries[0].message, u"[Key Verification] Received type m.key.verification.start"_s);
}

TEST_F(SdkLogBridgeTest, InstalledBridgeKeepsTheLibrarysRetainedListEmpty)
{
    SdkLogBridge::install();
    matrix::Logs::instance().w(u"Something odd, content: secret"_s);
    EXPECT_TRUE(matrix::Logs::instance().retained().empty());
    EXPECT_EQ(matrix::Logs::instance().level(), matrix::LogLevel::Error);
    const auto entries = bridged();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].message, u"Something odd, content: [redacted]"_s);
}

} // namespace
} // namespace zv
