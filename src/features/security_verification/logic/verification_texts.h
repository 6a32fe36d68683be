#pragma once

#include <QString>

namespace zv {

// The language of the verification screens' four-language texts: Chinese, Vietnamese and Khmer for those
// catalogues, English for every other.
enum class VerificationLanguage { english, vietnamese, chinese, khmer };

VerificationLanguage verificationLanguageFor(const QString& languageCode);

// The four-language texts of the method choice, the scanner, the scan confirmation and the recovery-key step.
enum class VerificationText {
    scanTitle,             // T1
    scanInstruction,       // T2
    scanOtherDevice,       // T3
    cannotScanUseEmoji,    // T4
    aimCamera,             // T5
    showMyCode,            // T6
    useEmojiSas,           // T7
    codeScanned,           // T8
    codeScannedDetail,     // T9
    confirmCodeMatches,    // T10
    recoveryKeyRequired,   // T11
    recoveryKeyDetail,     // T12
};

QString verificationText(VerificationText text, VerificationLanguage language);

} // namespace zv
