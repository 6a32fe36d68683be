#pragma once

#include <QString>

namespace zv {

// What the recovery key set-up screen makes of a failed key generation.
struct RecoveryKeySetupFailure
{
    // Show "Nhập mật khẩu & Thử lại".
    bool offerPasswordRetry = true;
    // The line under "Chưa tạo được khóa phục hồi".
    QString hint;
    // The account already holds keys, so a new attempt must ask whether to replace them.
    bool existingKeys = false;
    // The red snack bar's text.
    QString message;

    friend bool operator==(const RecoveryKeySetupFailure&, const RecoveryKeySetupFailure&) = default;
};

// Turns the engine's failure text (with the state holder's prefix) into the user's explanation; `replacing`
// is the screen's replace mode.
RecoveryKeySetupFailure classifyRecoveryKeySetupFailure(const QString& error, bool replacing);

} // namespace zv
