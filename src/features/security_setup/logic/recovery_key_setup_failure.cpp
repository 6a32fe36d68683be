#include "features/security_setup/logic/recovery_key_setup_failure.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The longest engine message that still reads well after "Không thể tạo khóa: ".
constexpr qsizetype kLongestShownDetail = 99;

QString remainingDetail(QString error)
{
    for (const QString& prefix :
        {u"Cross-signing setup failed:"_s, u"Key backup setup failed:"_s, u"Exception:"_s, u"Bad state:"_s})
        error.remove(prefix);
    return error.trimmed();
}

} // namespace

RecoveryKeySetupFailure classifyRecoveryKeySetupFailure(const QString& error, bool replacing)
{
    const QString passwordRetry = u"\"Nhập mật khẩu & Thử lại\""_s;
    RecoveryKeySetupFailure result;
    result.existingKeys = replacing;
    if (error.contains(u"UIA_INVALID_PASSWORD"_s) || error.contains(u"M_FORBIDDEN"_s)) {
        result.message = u"Mật khẩu tài khoản không đúng. Vui lòng kiểm tra và nhập lại."_s;
        result.hint = u"Mật khẩu xác nhận không khớp với máy chủ Matrix. Bấm "_s + passwordRetry + u" để nhập lại."_s;
    } else if (error.contains(u"UIA_SSO_REQUIRED"_s)) {
        result.message = u"Tài khoản đăng nhập SSO cần xác thực lại hoặc dùng khóa phục hồi cũ."_s;
        result.hint = u"Máy chủ yêu cầu xác thực SSO để đặt lại khóa Cross-Signing. Hãy dùng khóa cũ, xác minh từ "
                      u"thiết bị khác hoặc thử mật khẩu Matrix nếu tài khoản có mật khẩu."_s;
    } else if (error.contains(u"Existing SSSS found"_s)) {
        result.message = u"Tài khoản đã có khóa bảo mật trên máy chủ. Cần xác nhận mật khẩu để đặt lại khóa mới."_s;
        result.hint = u"Bấm \"Thử lại\" để chọn nhập khóa cũ, hoặc xác nhận thay toàn bộ khóa bảo mật cũ nếu bạn "
                      u"chắc chắn."_s;
        result.existingKeys = true;
    } else if (error.contains(u"UIA"_s) || error.toLower().contains(u"password"_s)) {
        result.message = u"Máy chủ yêu cầu xác thực mật khẩu tài khoản để tạo khóa bảo mật mới."_s;
        result.hint = u"Vui lòng bấm "_s + passwordRetry + u" để xác nhận danh tính với máy chủ Matrix."_s;
    } else {
        const QString detail = remainingDetail(error);
        if (!detail.isEmpty() && detail.size() <= kLongestShownDetail)
            result.message = u"Không thể tạo khóa: "_s + detail;
        else
            result.message = u"Không thể tạo khóa bảo mật SSSS từ máy chủ Matrix."_s;
        result.hint = u"Vui lòng kiểm tra kết nối mạng hoặc bấm "_s + passwordRetry + u"."_s;
    }
    return result;
}

} // namespace zv
