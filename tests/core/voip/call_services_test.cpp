#include "core/l10n/l10n_catalogues.h"
#include "core/voip/call_error_handler.h"
#include "core/voip/call_state.h"
#include "core/voip/qvr_meet_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct ErrorCase
{
    const char* name;
    const char* raw;
    const char* text;
    bool camera;
    bool microphone;
};

class CallErrorTable : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CallErrorTable, FormatsAndClassifies)
{
    const ErrorCase& c = GetParam();
    const QString raw = QString::fromUtf8(c.raw);
    EXPECT_EQ(CallErrorHandler::formatErrorText(raw), QString::fromUtf8(c.text));
    EXPECT_EQ(CallErrorHandler::isCameraPermissionErrorText(raw), c.camera);
    EXPECT_EQ(CallErrorHandler::isMicrophonePermissionErrorText(raw), c.microphone);
}

INSTANTIATE_TEST_SUITE_P(Table, CallErrorTable, ::testing::Values(
    ErrorCase{"empty", "  ", "Lỗi thiết lập cuộc gọi: Không xác định được nguyên nhân.", false, false},
    ErrorCase{"denied_without_camera", "NotAllowedError: permission", 
        "Không thể truy cập Micrô. Vui lòng cấp quyền Micrô trong Cài đặt để gọi.", false, true},
    ErrorCase{"denied_camera", "NotAllowedError: permission camera",
        "Không thể truy cập Máy ảnh. Vui lòng cấp quyền Máy ảnh trong Cài đặt.", true, false},
    ErrorCase{"denied_camera_and_microphone", "NotAllowedError: camera and microphone",
        "Không thể truy cập Máy ảnh. Vui lòng cấp quyền Máy ảnh trong Cài đặt.", true, true},
    ErrorCase{"permission_before_network", "permission lost, network down",
        "Không thể truy cập Micrô. Vui lòng cấp quyền Micrô trong Cài đặt để gọi.", false, true},
    ErrorCase{"busy_video", "NotReadableError: video", "Thiết bị Micrô hoặc Máy ảnh đang bị ứng dụng khác sử dụng.",
        true, false},
    ErrorCase{"busy_audio", "NotReadableError: audio", "Thiết bị Micrô hoặc Máy ảnh đang bị ứng dụng khác sử dụng.",
        false, true},
    ErrorCase{"not_found", "device not found", "Không tìm thấy thiết bị Micrô hoặc Máy ảnh trên máy.", false, false},
    ErrorCase{"network", "ICE connection failed",
        "Lỗi kết nối mạng khi thiết lập cuộc gọi. Vui lòng kiểm tra lại đường truyền.", false, false},
    ErrorCase{"other_kept_as_written", "Room Not Found: !A:b", "Lỗi thiết lập cuộc gọi: Room Not Found: !A:b", false,
        false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallErrorHandlerExceptions, AnExceptionReadsAsExceptionAndItsMessage)
{
    const auto error = std::make_exception_ptr(std::runtime_error("Room not found: !x:y"));
    EXPECT_EQ(CallErrorHandler::formatError(error), u"Lỗi thiết lập cuộc gọi: Exception: Room not found: !x:y"_s);
    EXPECT_EQ(CallErrorHandler::formatError(nullptr), u"Lỗi thiết lập cuộc gọi: Không xác định được nguyên nhân."_s);
}

struct MeetCase
{
    const char* name;
    const char* key;
    std::optional<QString> displayName;
    const char* url;
};

class MeetingUrl : public ::testing::TestWithParam<MeetCase> {};

TEST_P(MeetingUrl, BuildsThePathAndTheNameFragment)
{
    const MeetCase& c = GetParam();
    EXPECT_EQ(QvrMeetService::meetUrlOn(u"meet.example.org"_s, QString::fromUtf8(c.key), c.displayName)
                  .toString(QUrl::FullyEncoded),
        QString::fromUtf8(c.url));
}

INSTANTIATE_TEST_SUITE_P(Table, MeetingUrl, ::testing::Values(
    MeetCase{"room_id", "!AbC:home", std::nullopt, "https://meet.example.org/vanu__AbC_home"},
    MeetCase{"blank_name", "!AbC:home", u"   "_s, "https://meet.example.org/vanu__AbC_home"},
    MeetCase{"non_ascii_key", " Phòng-1 ", std::nullopt, "https://meet.example.org/vanu_Ph_ng_1"},
    MeetCase{"non_ascii_name", "!a:b", u" Nguyễn Văn A "_s,
        "https://meet.example.org/vanu__a_b#userInfo.displayName=%22Nguy%E1%BB%85n%20V%C4%83n%20A%22"},
    MeetCase{"marks_kept", "!a:b", u"a-b_c.d!e~f*g'h(i)"_s,
        "https://meet.example.org/vanu__a_b#userInfo.displayName=%22a-b_c.d!e~f*g'h(i)%22"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeetingInvite, TheLinkEndsInANumberSign)
{
    EXPECT_EQ(QvrMeetService::formatInviteMessageOn(u"meet.example.org"_s, false, u"!a:b"_s, u"Nhóm"_s),
        u"📞 Cuộc gọi thoại nhóm: \"Nhóm\"\nBấm vào liên kết bên dưới để tham gia cuộc họp trực tuyến:\n"
        u"https://meet.example.org/vanu__a_b#"_s);
}

TEST(CallStateLabels, FollowTheCatalogueLanguage)
{
    EXPECT_EQ(VanuCallStateExtension::localizedText(VanuCallState::ringing, L10nVi()), u"Đang đổ chuông..."_s);
    EXPECT_EQ(VanuCallStateExtension::localizedText(VanuCallState::incoming, L10nEn()), u"Incoming Voice Call"_s);
    EXPECT_EQ(VanuCallStateExtension::localizedText(VanuCallState::ended, L10nZh()), u"通话已结束"_s);
    EXPECT_EQ(VanuCallStateExtension::localizedText(VanuCallState::rejected, L10nKm()), u"ការហៅត្រូវបានបដិសេធ"_s);
    for (const L10n* l10n : std::initializer_list<const L10n*>{new L10nVi, new L10nEn, new L10nZh, new L10nKm}) {
        EXPECT_TRUE(VanuCallStateExtension::localizedText(VanuCallState::idle, *l10n).isEmpty());
        delete l10n;
    }
}

} // namespace
} // namespace zv
