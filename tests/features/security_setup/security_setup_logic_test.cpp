// What the security set-up screens decide without a server: how a failed key generation is explained, and
// which typed recovery keys are sent and in which form.
#include "features/security_setup/logic/recovery_key_input.h"
#include "features/security_setup/logic/recovery_key_setup_failure.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kWrongPassword = u"Mật khẩu tài khoản không đúng. Vui lòng kiểm tra và nhập lại."_s;
const QString kSso = u"Tài khoản đăng nhập SSO cần xác thực lại hoặc dùng khóa phục hồi cũ."_s;
const QString kExisting = u"Tài khoản đã có khóa bảo mật trên máy chủ. Cần xác nhận mật khẩu để đặt lại khóa mới."_s;
const QString kPasswordNeeded = u"Máy chủ yêu cầu xác thực mật khẩu tài khoản để tạo khóa bảo mật mới."_s;
const QString kFixed = u"Không thể tạo khóa bảo mật SSSS từ máy chủ Matrix."_s;

struct FailureCase
{
    const char* what;
    QString error;
    bool replacing;
    QString message;
    bool existingKeys;
};

class SetupFailureClassification : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SetupFailureClassification, GivesTheMessageAndWhetherKeysExist)
{
    const FailureCase& row = GetParam();
    const RecoveryKeySetupFailure result = classifyRecoveryKeySetupFailure(row.error, row.replacing);
    EXPECT_EQ(result.message, row.message);
    EXPECT_EQ(result.existingKeys, row.existingKeys);
    EXPECT_TRUE(result.offerPasswordRetry);
}

QString detailOf(int length)
{
    return QString(length, u'x');
}

INSTANTIATE_TEST_SUITE_P(Table, SetupFailureClassification,
    ::testing::Values(
        FailureCase{"all_prefixes_and_invalid_password",
            u"Cross-signing setup failed: Exception: UIA_INVALID_PASSWORD: Mật khẩu tài khoản không đúng (M_FORBIDDEN)"_s,
            true, kWrongPassword, true},
        FailureCase{"forbidden_wins_over_password", u"Key backup setup failed: M_FORBIDDEN: Invalid password"_s,
            false, kWrongPassword, false},
        FailureCase{"sso_required", u"Cross-signing setup failed: UIA_SSO_REQUIRED: stages=m.login.sso"_s, false,
            kSso, false},
        FailureCase{"existing_storage_always_counts_as_existing_keys",
            u"Key backup setup failed: MatrixServiceError: Existing SSSS found"_s, false, kExisting, true},
        FailureCase{"unsupported_stage_asks_for_the_password",
            u"Cross-signing setup failed: UIA_UNSUPPORTED_STAGE: stages=m.login.recaptcha"_s, true, kPasswordNeeded,
            true},
        FailureCase{"password_in_any_case", u"Key backup setup failed: PASSWORD needed"_s, false, kPasswordNeeded,
            false},
        FailureCase{"empty_text", QString(), false, kFixed, false},
        FailureCase{"only_prefixes", u"Cross-signing setup failed: Bad state: "_s, false, kFixed, false},
        FailureCase{"detail_of_99_is_shown", u"Key backup setup failed: "_s + detailOf(99), false,
            u"Không thể tạo khóa: "_s + detailOf(99), false},
        FailureCase{"detail_of_100_is_replaced", u"Key backup setup failed: "_s + detailOf(100), false, kFixed, false},
        FailureCase{"network_failure_shown_after_the_prefixes",
            u"Key backup setup failed: Bad state: Connection refused"_s, false,
            u"Không thể tạo khóa: Connection refused"_s, false}),
    CaseName{});

TEST(SetupFailureHints, NameTheButtonThatHelps)
{
    EXPECT_EQ(classifyRecoveryKeySetupFailure(u"UIA_INVALID_PASSWORD"_s, false).hint,
        u"Mật khẩu xác nhận không khớp với máy chủ Matrix. Bấm \"Nhập mật khẩu & Thử lại\" để nhập lại."_s);
    EXPECT_EQ(classifyRecoveryKeySetupFailure(u"Existing SSSS found"_s, false).hint,
        u"Bấm \"Thử lại\" để chọn nhập khóa cũ, hoặc xác nhận thay toàn bộ khóa bảo mật cũ nếu bạn chắc chắn."_s);
    EXPECT_EQ(classifyRecoveryKeySetupFailure(u"timeout"_s, false).hint,
        u"Vui lòng kiểm tra kết nối mạng hoặc bấm \"Nhập mật khẩu & Thử lại\"."_s);
}

struct KeyCase
{
    const char* what;
    QString typed;
    QString sent; // empty: refused
};

class RecoveryKeyInput : public ::testing::TestWithParam<KeyCase> {};

TEST_P(RecoveryKeyInput, NormalisesAndChecksTheLength)
{
    const KeyCase& row = GetParam();
    const QString normalized = normalizeRecoveryKey(row.typed);
    if (row.sent.isEmpty()) {
        EXPECT_FALSE(isValidRecoveryKey(normalized)) << normalized.toStdString();
        return;
    }
    EXPECT_TRUE(isValidRecoveryKey(normalized));
    EXPECT_EQ(normalized, row.sent);
}

INSTANTIATE_TEST_SUITE_P(Table, RecoveryKeyInput,
    ::testing::Values(
        KeyCase{"groups_with_blanks_hyphens_and_line_breaks", u"  EsTc ABCD-efgh\n\nijkl\t mnop qrst uvwx  \n"_s,
            u"EsTc ABCD-efgh ijkl mnop qrst uvwx"_s},
        KeyCase{"twenty_four_characters_are_enough", u"EsTc-ABCD-EFGH-IJKL-MNOP-QRST"_s,
            u"EsTc-ABCD-EFGH-IJKL-MNOP-QRST"_s},
        KeyCase{"twenty_three_are_not", u"EsTc-ABCD-EFGH-IJKL-MNOP-QRS"_s, QString()},
        KeyCase{"hyphens_and_blanks_do_not_count", u"EsTc ---- ABCD EFGH IJKL MNOP QRS - - -"_s, QString()},
        KeyCase{"blank_lines_around_are_dropped", u"\n\n EsTcABCDEFGHIJKLMNOPQRST \n\n"_s,
            u"EsTcABCDEFGHIJKLMNOPQRST"_s},
        KeyCase{"empty", QString(), QString()}),
    CaseName{});

} // namespace
} // namespace zv::test
