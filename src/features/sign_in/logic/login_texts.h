#pragma once

#include "core/l10n/l10n.h"
#include "core/sign_in/homeserver_address.h"
#include "features/sign_in/logic/credential_rules.h"

#include <QString>

namespace zv::sign_in {

// The sign-in screen's own texts in the language of the active catalogue (Vietnamese, Chinese or Khmer, else
// English). Deployment names that appear in a text are filled in from the settings.
struct LoginTexts
{
    QString addAccountTitle;
    QString login;
    QString registerText;
    QString greeting;
    QString loginSubtitle;
    QString registerSubtitle;
    QString advanced;
    QString addressCaption;
    QString checkServer;
    QString serverEmpty;
    QString userHint;
    QString userEmpty;
    QString passwordHint;
    QString passwordEmpty;
    QString passwordShort;
    QString forgotPassword;
    QString termsLead;
    QString termsLink;
    QString joiner;
    QString privacyLink;
    QString help;
    // Single sign-on block and registration notices.
    QString organisationTitle;
    QString organisationSubtitle;
    QString publicTitle;
    QString publicSubtitle;
    QString orPassword;
    QString organisationNotice;
    QString publicNotice;

    static LoginTexts of(const L10n& l10n, const SignInDeployment& deployment);

    QString problem(CredentialProblem problem) const;
};

// Texts that exist in Vietnamese only.
namespace vi_texts {
inline constexpr const char* accountAdded = "Đã thêm tài khoản mới thành công!";
inline constexpr const char* serverFound = "Đã tìm thấy server: ";
inline constexpr const char* serverNotFound = "Không tìm thấy server: ";
inline constexpr const char* privacyPolicy = "Chính sách quyền riêng tư";
inline constexpr const char* termsOfUse = "Điều khoản sử dụng";
} // namespace vi_texts

} // namespace zv::sign_in
