#include "features/password_reset/logic/forgot_password_texts.h"

#include "core/l10n/l10n.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString pick(const L10n* l, const QString& vi, const QString& en, const QString& zh, const QString& km)
{
    return l ? l->pick(vi, en, km, zh) : en;
}

} // namespace

ForgotPasswordTexts ForgotPasswordTexts::of(const L10n* l)
{
    ForgotPasswordTexts t;
    t.title = pick(l, u"Lấy lại mật khẩu?"_s, u"Forgot password?"_s, u"忘记密码?"_s, u"ភ្លេចលេខសម្ងាត់?"_s);
    t.heading = pick(l, u"Quên mật khẩu?"_s, u"Forgot Password?"_s, u"忘记密码？"_s, u"ភ្លេចពាក្យសម្ងាត់?"_s);
    t.description = pick(l,
        u"Nhập số điện thoại hoặc email đã đăng ký. Chúng tôi sẽ gửi mã xác minh để đặt lại mật khẩu."_s,
        u"Enter your registered phone number or email. We will send a verification code to reset your password."_s,
        u"输入你注册的手机号或邮箱。我们将发送验证码以重置密码。"_s,
        u"បញ្ចូលលេខទូរស័ព្ទ ឬអ៊ីមែលដែលបានចុះឈ្មោះ។ យើងនឹងផ្ញើលេខកូដផ្ទៀងផ្ទាត់ដើម្បីកំណត់ពាក្យសម្ងាត់ឡើងវិញ។"_s);
    t.inputHint = pick(l, u"Số điện thoại hoặc Email"_s, u"Phone number or Email"_s, u"手机号或邮箱"_s,
        u"លេខទូរស័ព្ទ ឬ អ៊ីមែល"_s);
    t.sendButton = pick(l, u"Gửi mã xác minh"_s, u"Send Verification Code"_s, u"发送验证码"_s,
        u"ផ្ញើលេខកូដផ្ទៀងផ្ទាត់"_s);
    // The caption of the homeserver input: the address caption of the sign-in screen.
    t.homeserverLabel = pick(l, u"Máy chủ Matrix"_s, u"Matrix Server"_s, u"Matrix 服务器"_s,
        u"ម៉ាស៊ីនបម្រើ Matrix"_s);
    return t;
}

QString ForgotPasswordTexts::message(ForgotPasswordMessage message, const L10n* l)
{
    switch (message) {
    case ForgotPasswordMessage::wait:
        return pick(l, u"Vui lòng chờ trước khi yêu cầu lại."_s, u"Please wait before requesting again."_s,
            u"请稍后再试。"_s, u"សូមរង់ចាំបន្តិច មុនពេលស្នើសុំម្តងទៀត។"_s);
    case ForgotPasswordMessage::enterEmail:
        return pick(l, u"Vui lòng nhập email."_s, u"Please enter your email."_s, u"请输入邮箱地址。"_s,
            u"សូមបញ្ចូលអ៊ីមែល។"_s);
    case ForgotPasswordMessage::neutral:
        return pick(l, u"Nếu email hợp lệ, hãy kiểm tra hộp thư để tiếp tục."_s,
            u"If the email is valid, please check your inbox to continue."_s, u"如果邮箱有效，请查收邮件以继续重置。"_s,
            u"ប្រសិនបើអ៊ីមែលត្រឹមត្រូវ សូមពិនិត្យមើលប្រអប់សំបុត្រដើម្បីបន្ត។"_s);
    case ForgotPasswordMessage::failure:
        return pick(l, u"Không thể gửi email xác minh. Vui lòng thử lại."_s,
            u"Unable to send verification email. Please try again."_s, u"无法发送验证邮件，请重试。"_s,
            u"មិនអាចផ្ញើអ៊ីមែលផ្ទៀងផ្ទាត់បានទេ។ សូមព្យាយាមម្តងទៀត។"_s);
    case ForgotPasswordMessage::serverEmpty:
        return pick(l, u"Vui lòng nhập máy chủ"_s, u"Please enter a server address"_s, u"请输入服务器地址"_s,
            u"សូមបញ្ចូលអាសយដ្ឋានម៉ាស៊ីនបម្រើ"_s);
    case ForgotPasswordMessage::invalidServer:
        return pick(l, u"Vui lòng nhập máy chủ hợp lệ."_s, u"Please enter a valid homeserver address."_s,
            u"请输入有效的服务器地址。"_s, u"សូមបញ្ចូលម៉ាស៊ីនបម្រើត្រឹមត្រូវ។"_s);
    }
    return {};
}

} // namespace zv
