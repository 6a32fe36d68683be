#pragma once

#include <QString>

namespace zv {

class L10n;

// The phase of the one-to-one call. The order is the index. `rejected` is never entered by the call manager
// (a remote rejection ends as `ended`); every guard and screen treats it like `ended`.
enum class VanuCallState { idle, calling, ringing, incoming, connecting, connected, reconnecting, ended, rejected };

// idle, ended and rejected.
bool isTerminal(VanuCallState state);

struct VanuCallStateExtension
{
    // The state's label in the catalogue's language (Chinese, Vietnamese, Khmer; English for any other). `idle`
    // has the empty text in every language.
    static QString localizedText(VanuCallState state, const L10n& l10n);
};

} // namespace zv
