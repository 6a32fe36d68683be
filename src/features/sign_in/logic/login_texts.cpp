#include "features/sign_in/logic/login_texts.h"

using namespace Qt::StringLiterals;

namespace zv::sign_in {

LoginTexts LoginTexts::of(const L10n& l10n, const SignInDeployment& deployment)
{
    // pick() takes the texts in the order Vietnamese, English, Khmer, Chinese.
    const auto pick = [&](const char* vi, const char* en, const char* zh, const char* km) {
        return l10n.pick(QString::fromUtf8(vi), QString::fromUtf8(en), QString::fromUtf8(km), QString::fromUtf8(zh));
    };
    const QString ssoHost = deployment.organisationSsoHost;
    const QString publicHost = deployment.publicHomeserverHost;

    LoginTexts t;
    t.addAccountTitle = pick("Thêm tài khoản mới", "Add New Account", "添加新账号", "បន្ថែមគណនីថ្មី");
    t.login = pick("Đăng nhập", "Login", "登录", "ចូល");
    t.registerText = pick("Đăng ký", "Register", "注册", "ចុះឈ្មោះ");
    t.greeting = pick("Xin chào!", "Hello!", "欢迎!", "សួស្ដី!");
    t.loginSubtitle = pick(
        "Đăng nhập để kết nối đồng nghiệp, điều phối logistics và trải nghiệm i-Zentrivo@QVR.",
        "Login to connect with colleagues, dispatch logistics and experience i-Zentrivo@QVR.",
        "登录以与同事连接，高效协调物流并体验 i-Zentrivo@QVR。",
        "ចូលដើម្បីភ្ជាប់ជាមួយសហការី និងបទពិសោធន៍ i-Zentrivo@QVR ឥឡូវនេះ។");
    t.registerSubtitle = pick(
        "Tạo tài khoản để tham gia hệ thống Siêu liên lạc Doanh nghiệp QVR.",
        "Create an account to join the QVR Enterprise Super Communication platform.",
        "创建帐户以加入 QVR 企业级超级即时通讯平台。",
        "បង្កើតគណនីដើម្បីចូលរួមជាមួយប្រព័ន្ធទំនាក់ទំនង QVR។");
    t.advanced = pick("Cài đặt nâng cao", "Advanced Settings", "高级设置", "ការកំណត់កម្រិតខ្ពស់");
    t.addressCaption = pick("Máy chủ Matrix", "Matrix Server", "Matrix 服务器", "ម៉ាស៊ីនបម្រើ Matrix");
    t.checkServer = pick("Kiểm tra máy chủ", "Check Server", "检查服务器", "ពិនិត្យម៉ាស៊ីនបម្រើ");
    t.serverEmpty = pick("Vui lòng nhập máy chủ", "Please enter a server address", "请输入服务器地址",
                         "សូមបញ្ចូលអាសយដ្ឋានម៉ាស៊ីនបម្រើ");
    t.userHint = pick("Tên đăng nhập hoặc @user:server", "Username or @user:server", "用户名或 @user:server",
                      "ឈ្មោះអ្នកប្រើប្រាស់ ឬ @user:server");
    t.userEmpty = pick("Vui lòng nhập tên đăng nhập", "Please enter your username", "请输入用户名",
                       "សូមបញ្ចូលឈ្មោះអ្នកប្រើប្រាស់របស់អ្នក");
    t.passwordHint = pick("Mật khẩu", "Password", "密码", "លេខសម្ងាត់");
    t.passwordEmpty = pick("Vui lòng nhập mật khẩu", "Please enter your password", "请输入密码",
                           "សូមបញ្ចូលពាក្យសម្ងាត់របស់អ្នក");
    t.passwordShort = pick("Mật khẩu phải có ít nhất 8 ký tự", "Password must be at least 8 characters",
                           "密码长度至少为 8 位", "ពាក្យសម្ងាត់ត្រូវតែមានយ៉ាងតិច ៨ តួអក្សរ");
    t.forgotPassword = pick("Lấy lại mật khẩu?", "Forgot password?", "忘记密码?", "ភ្លេចលេខសម្ងាត់?");
    t.termsLead = pick("Bằng việc đăng ký, bạn đồng ý với ", "By registering, you agree to our ", "注册即代表您同意我们的 ",
                       "តាមរយៈការចុះឈ្មោះ អ្នកយល់ព្រមនឹង ");
    t.termsLink = pick("Điều khoản sử dụng", "Terms of Use", "使用条款", "លក្ខខណ្ឌប្រើប្រាស់");
    t.joiner = pick(" và ", " and ", " 及 ", " និង ");
    t.privacyLink = pick("Chính sách quyền riêng tư", "Privacy Policy", "隐私政策", "គោលការណ៍ភាពឯកជន");
    t.help = pick("Trung tâm trợ giúp & Liên hệ", "Help Center & Contact", "帮助中心与联系人",
                  "មជ្ឈមណ្ឌលជំនួយ និងការទំនាក់ទំនង");

    t.organisationTitle = pick("Đăng nhập với QVR SSO", "Log in with QVR SSO", "使用 QVR SSO 登录", "ចូលដោយប្រើ QVR SSO");
    t.organisationSubtitle = l10n.pick(u"Xác thực tập trung qua "_s + ssoHost,
                                       u"Centralized authentication via "_s + ssoHost,
                                       u"ការផ្ទៀងផ្ទាត់កណ្តាលតាមរយៈ "_s + ssoHost,
                                       u"通过 "_s + ssoHost + u" 进行统一身份认证"_s);
    t.publicTitle = pick("Đăng nhập với Google, GitHub (Matrix SSO)", "Sign in with Google, GitHub (Matrix SSO)",
                         "使用 Google、GitHub 登录 (Matrix SSO)", "ចូលដោយប្រើ Google, GitHub (Matrix SSO)");
    t.publicSubtitle = pick("Hỗ trợ tài khoản Gmail, Google, GitHub", "Supports Gmail, Google Account, GitHub",
                            "支持 Gmail、Google 账号、GitHub", "គាំទ្រគណនី Gmail, Google, GitHub");
    t.orPassword = pick("HOẶC ĐĂNG NHẬP VỚI MẬT KHẨU", "OR LOG IN WITH PASSWORD", "或使用密码登录",
                        "ឬចូលដោយប្រើពាក្យសម្ងាត់");
    t.organisationNotice = pick(
        "Máy chủ nội bộ QVR: Tài khoản doanh nghiệp được cấp bởi Quản trị viên hoặc xác thực qua QVR SSO.",
        "QVR Private Homeserver: Enterprise accounts are provisioned by Administrator or authenticated via QVR SSO.",
        "QVR 企业私有服务器：企业账号由管理员统一分配，或通过 QVR SSO 单点登录验证。",
        "ម៉ាស៊ីនបម្រើផ្ទៃក្នុង QVR៖ គណនីសហគ្រាសត្រូវបានផ្តល់ដោយអ្នកគ្រប់គ្រង ឬផ្ទៀងផ្ទាត់តាមរយៈ QVR SSO។");
    t.publicNotice = l10n.pick(
        u"Máy chủ "_s + publicHost
            + u" không hỗ trợ tạo tài khoản trực tiếp bằng mật khẩu. Bạn có thể đăng ký tài khoản nhanh chóng bằng "
              u"tài khoản Google (Gmail) qua nút Matrix SSO bên trên."_s,
        publicHost
            + u" does not support direct password registration via app. You can quickly register or sign in using "
              u"your Google (Gmail) account via Matrix SSO above."_s,
        publicHost
            + u" មិនគាំទ្រការចុះឈ្មោះដោយប្រើពាក្យសម្ងាត់ដោយផ្ទាល់ទេ។ អ្នកអាចចុះឈ្មោះ ឬចូលយ៉ាងឆាប់រហ័សដោយប្រើគណនី "
              u"Google (Gmail) តាមរយៈ Matrix SSO ខាងលើ។"_s,
        publicHost + u" 不支持在应用内直接使用密码注册。您可以通过上方的 Matrix SSO 使用 Google (Gmail) 账号快速注册或登录。"_s);
    return t;
}

QString LoginTexts::problem(CredentialProblem problem) const
{
    switch (problem) {
    case CredentialProblem::userEmpty:
        return userEmpty;
    case CredentialProblem::passwordEmpty:
        return passwordEmpty;
    case CredentialProblem::passwordShort:
        return passwordShort;
    case CredentialProblem::serverEmpty:
        return serverEmpty;
    }
    return {};
}

} // namespace zv::sign_in
