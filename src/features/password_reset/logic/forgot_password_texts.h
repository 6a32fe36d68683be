#pragma once

#include "features/password_reset/providers/forgot_password_controller.h"

#include <QString>

namespace zv {

class L10n;

// The reset request screen's texts in the language of the active catalogue (English for any other language).
struct ForgotPasswordTexts {
    QString title;
    QString heading;
    QString description;
    QString inputHint;
    QString sendButton;
    QString homeserverLabel;

    static ForgotPasswordTexts of(const L10n* catalogue);
    static QString message(ForgotPasswordMessage message, const L10n* catalogue);
};

} // namespace zv
