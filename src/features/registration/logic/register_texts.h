#pragma once

#include <QString>

namespace zv {

class L10n;

// The registration screen's own texts in the language of the active catalogue (English for a language
// without its own column). The button, the decision messages and the step hints are Vietnamese only and live
// with the logic that produces them.
struct RegisterTexts {
    QString title;
    QString intro;
    QString checkServer;
    QString serverEmpty;
    QString invalidAddress;
    QString displayName;
    QString userEmpty;
    QString password;
    QString passwordEmpty;
    QString confirmation;
    QString mismatch;
    QString termsLead;
    QString termsLink;
    QString joiner;
    QString privacyLink;

    static RegisterTexts of(const L10n* catalogue);
};

} // namespace zv
