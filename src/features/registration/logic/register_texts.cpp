#include "features/registration/logic/register_texts.h"

#include "core/l10n/l10n.h"

using namespace Qt::StringLiterals;

namespace zv {

RegisterTexts RegisterTexts::of(const L10n* l)
{
    const auto pick = [l](const QString& vi, const QString& en, const QString& zh, const QString& km) {
        return l ? l->pick(vi, en, km, zh) : en;
    };
    RegisterTexts t;
    t.title = pick(u"Đăng ký Matrix"_s, u"Register Matrix Account"_s, u"注册 Matrix 账号"_s,
        u"ចុះឈ្មោះគណនី Matrix"_s);
    t.intro = pick(u"Tạo tài khoản trên máy chủ Matrix bạn chọn."_s,
        u"Create an account on your chosen Matrix homeserver."_s, u"在您选择的 Matrix 服务器上创建账号。"_s,
        u"បង្កើតគណនីនៅលើម៉ាស៊ីនបម្រើ Matrix ដែលអ្នកបានជ្រើសរើស។"_s);
    t.checkServer = pick(u"Kiểm tra máy chủ"_s, u"Check Server"_s, u"检查服务器"_s, u"ពិនិត្យម៉ាស៊ីនបម្រើ"_s);
    t.serverEmpty = pick(u"Vui lòng nhập máy chủ"_s, u"Please enter a server address"_s, u"请输入服务器地址"_s,
        u"សូមបញ្ចូលអាសយដ្ឋានម៉ាស៊ីនបម្រើ"_s);
    t.invalidAddress = pick(u"Vui lòng nhập máy chủ hợp lệ."_s, u"Please enter a valid homeserver address."_s,
        u"请输入有效的服务器地址。"_s, u"សូមបញ្ចូលម៉ាស៊ីនបម្រើត្រឹមត្រូវ។"_s);
    t.displayName = pick(u"Tên hiển thị"_s, u"Display Name"_s, u"显示名称"_s, u"ឈ្មោះបង្ហាញ"_s);
    t.userEmpty = pick(u"Vui lòng nhập tên đăng nhập"_s, u"Please enter your username"_s, u"请输入用户名"_s,
        u"សូមបញ្ចូលឈ្មោះអ្នកប្រើប្រាស់របស់អ្នក"_s);
    t.password = pick(u"Mật khẩu"_s, u"Password"_s, u"密码"_s, u"លេខសម្ងាត់"_s);
    t.passwordEmpty = pick(u"Vui lòng nhập mật khẩu"_s, u"Please enter your password"_s, u"请输入密码"_s,
        u"សូមបញ្ចូលពាក្យសម្ងាត់របស់អ្នក"_s);
    t.confirmation = pick(u"Xác nhận mật khẩu"_s, u"Confirm Password"_s, u"确认密码"_s, u"បញ្ជាក់ពាក្យសម្ងាត់"_s);
    t.mismatch = pick(u"Mật khẩu xác nhận không khớp"_s, u"Passwords do not match"_s, u"确认密码不匹配"_s,
        u"ពាក្យសម្ងាត់ផ្ទៀងផ្ទាត់មិនត្រូវគ្នាទេ"_s);
    t.termsLead = pick(u"Bằng việc đăng ký, bạn đồng ý với "_s, u"By registering, you agree to our "_s,
        u"注册即代表您同意我们的 "_s, u"តាមរយៈការចុះឈ្មោះ អ្នកយល់ព្រមនឹង "_s);
    t.termsLink = pick(u"Điều khoản sử dụng"_s, u"Terms of Use"_s, u"使用条款"_s, u"លក្ខខណ្ឌប្រើប្រាស់"_s);
    t.joiner = pick(u" và "_s, u" and "_s, u" 及 "_s, u" និង "_s);
    t.privacyLink = pick(u"Chính sách quyền riêng tư"_s, u"Privacy Policy"_s, u"隐私政策"_s,
        u"គោលការណ៍ភាពឯកជន"_s);
    return t;
}

} // namespace zv
