#pragma once

#include <QString>

namespace zv {

// The view a verification screen shows for the state of one key verification.
struct VerificationScreenPhase
{
    enum Value {
        incomingRequest, // another device asks to verify; the user may accept
        choosingMethod,  // both sides accepted; emoji or QR is to be chosen
        comparing,       // the emojis are to be compared
        confirmQRScan,   // the other device scanned our code; confirm it
        needRecoveryKey, // secret storage must be unlocked to finish
        finishing,       // keys are being exchanged after a confirmation
        success,
        failed,          // failed or cancelled
        waitingPeer,     // waiting for the other device (every other state)
    };

    // The phase of a state's text form ("KeyVerificationState.<name>"). Names that contain another's text
    // are told apart by the order of the tests: "waitingSas" before "askSas", "done" before the failures.
    static Value fromState(const QString& state);
    static QString toString(Value phase);
};

} // namespace zv
