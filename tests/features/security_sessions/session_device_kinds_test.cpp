#include "features/security_sessions/session_device_kinds.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct SessionKindCase {
    const char* name;
    const char* deviceId;
    SessionDeviceKind kind;
};

class SessionDeviceKindTable : public ::testing::TestWithParam<SessionKindCase> {};

TEST_P(SessionDeviceKindTable, FirstMatchingGroupWins)
{
    EXPECT_EQ(sessionDeviceKind(QString::fromUtf8(GetParam().name), QString::fromUtf8(GetParam().deviceId)),
        GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Table, SessionDeviceKindTable, ::testing::Values(
    // Browser words come before desktop words, "macOS" is a desktop, "Element Android" a phone.
    SessionKindCase{"Chrome on Mac", "ABC", SessionDeviceKind::browser},
    SessionKindCase{"macOS", "ABC", SessionDeviceKind::laptop},
    SessionKindCase{"Element Android", "ABC", SessionDeviceKind::android},
    SessionKindCase{"iPad của Lan", "ABC", SessionDeviceKind::iphone},
    SessionKindCase{"Thiết bị XYZ", "XYZ", SessionDeviceKind::other},
    // The id counts as much as the name, whatever its case.
    SessionKindCase{"Máy của tôi", "WEBCLIENT1", SessionDeviceKind::browser},
    SessionKindCase{"Zentrivo Desktop (Linux)", "ABC", SessionDeviceKind::laptop}));

struct PickerKindCase {
    const char* shownName;
    VerificationDeviceKind kind;
};

class VerificationDeviceKindTable : public ::testing::TestWithParam<PickerKindCase> {};

TEST_P(VerificationDeviceKindTable, BrowserWordsAreTestedFirst)
{
    EXPECT_EQ(verificationDeviceKind(QString::fromUtf8(GetParam().shownName)), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Table, VerificationDeviceKindTable, ::testing::Values(
    PickerKindCase{"Chrome trên Android", VerificationDeviceKind::laptop},
    PickerKindCase{"Microsoft Edge", VerificationDeviceKind::laptop},
    PickerKindCase{"iPhone 15", VerificationDeviceKind::smartphone},
    PickerKindCase{"Linux Desktop", VerificationDeviceKind::desktop},
    PickerKindCase{"Mac", VerificationDeviceKind::other},
    PickerKindCase{"Thiết bị không tên", VerificationDeviceKind::other}));

} // namespace
} // namespace zv
