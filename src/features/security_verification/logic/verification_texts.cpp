#include "features/security_verification/logic/verification_texts.h"

#include <array>

using namespace Qt::StringLiterals;

namespace zv {

VerificationLanguage verificationLanguageFor(const QString& languageCode)
{
    if (languageCode == u"vi"_s)
        return VerificationLanguage::vietnamese;
    if (languageCode == u"zh"_s)
        return VerificationLanguage::chinese;
    if (languageCode == u"km"_s)
        return VerificationLanguage::khmer;
    return VerificationLanguage::english;
}

QString verificationText(VerificationText text, VerificationLanguage language)
{
    // English, Vietnamese, Chinese, Khmer.
    using Set = std::array<const char*, 4>;
    static const std::array<Set, 12> sets{{
        {"Scan Code to Verify", "Quét mã để xác minh", "扫码以验证设备", "ស្កេនកូដដើម្បីផ្ទៀងផ្ទាត់"},
        {"Use Element or your other device to scan this QR code for instant verification:",
            "Dùng thiết bị Element hoặc thiết bị kia của bạn quét mã QR này để xác minh ngay lập tức:",
            "使用 Element 或您的其他设备扫描此二维码即可立即完成验证：",
            "ប្រើប្រាស់ Element ឬឧបករណ៍ផ្សេងទៀតរបស់អ្នកដើម្បីស្កេន QR កូដនេះសម្រាប់ការផ្ទៀងផ្ទាត់ភ្លាមៗ៖"},
        {"Scan other device QR code", "Quét mã QR của thiết bị kia", "扫描对方设备的二维码", "ស្កេន QR កូដនៃឧបករណ៍ម្ខាងទៀត"},
        {"Cannot scan? Verify with Emoji", "Không quét được? Xác minh bằng Emoji", "无法扫码？使用 Emoji 验证",
            "មិនអាចស្កេនបាន? ផ្ទៀងផ្ទាត់ជាមួយ Emoji"},
        {"Aim your camera at the QR code on the other device", "Hướng camera về phía mã QR trên thiết bị Element",
            "将摄像头对准另一台设备上的二维码", "តម្រង់កាមេរ៉ាទៅកាន់ QR កូដនៅលើឧបករណ៍ Element"},
        {"Show my QR code", "Hiện mã QR của tôi", "显示我的二维码", "បង្ហាញ QR កូដរបស់ខ្ញុំ"},
        {"Use Emoji SAS", "Dùng Emoji SAS", "使用 Emoji SAS 验证", "ប្រើ Emoji SAS"},
        {"QR Code Scanned Successfully!", "Mã QR đã được quét thành công!", "二维码扫描成功！", "ស្កេន QR កូដបានជោគជ័យ!"},
        {"The other device has scanned your QR code. Please check that both screens show matching symbols, then tap confirm to complete.",
            "Thiết bị đối ứng đã quét mã QR của bạn. Hãy kiểm tra xem màn hình thiết bị kia có hiển thị biểu tượng tương tự không, sau đó nhấn xác nhận để hoàn tất.",
            "另一台设备已成功扫描您的二维码。请核对两端屏幕显示的符号是否一致，然后点击确认完成验证。",
            "ឧបករណ៍ម្ខាងទៀតបានស្កេន QR កូដរបស់អ្នក។ សូមពិនិត្យមើលថាតើអេក្រង់ទាំងពីរបង្ហាញនិមិត្តសញ្ញាដូចគ្នាឬទេ បន្ទាប់មកចុចបញ្ជាក់ដើម្បីបញ្ចប់។"},
        {"Confirm Code Matches", "Xác nhận mã khớp", "确认代码一致", "បញ្ជាក់ថាកូដត្រូវគ្នា"},
        {"Recovery Key Required", "Yêu cầu Mã khôi phục (Recovery Key)", "需要恢复密钥 (Recovery Key)",
            "ទាមទារសោសង្គ្រោះ (Recovery Key)"},
        {"Your account has Cross-Signing enabled. Enter your Recovery Key to unlock, or tap \"Skip\" to send a direct verification request to your other device:",
            "Tài khoản của bạn đã kích hoạt bảo mật Ký chéo (Cross-Signing). Nhập Mã khôi phục để mở khóa, hoặc bấm \"Bỏ qua\" để gửi tín hiệu xác minh trực tiếp sang thiết bị kia:",
            "您的账号已启用交叉签名安全保护。请输入恢复密钥进行解锁，或点击“跳过”向另一台设备发送实时验证请求：",
            "គណនីរបស់អ្នកបានបើកដំណើរការសុវត្ថិភាព Cross-Signing។ បញ្ចូលសោសង្គ្រោះដើម្បីដោះសោ ឬចុច \"រំលង\" ដើម្បីផ្ញើសញ្ញាផ្ទៀងផ្ទាត់ទៅឧបករណ៍ម្ខាងទៀត៖"},
    }};
    return QString::fromUtf8(sets[std::size_t(text)][std::size_t(language)]);
}

} // namespace zv
