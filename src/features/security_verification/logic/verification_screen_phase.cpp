#include "features/security_verification/logic/verification_screen_phase.h"

#include <array>

using namespace Qt::StringLiterals;

namespace zv {

VerificationScreenPhase::Value VerificationScreenPhase::fromState(const QString& state)
{
    struct Row {
        std::array<QLatin1StringView, 3> names; // unused slots empty
        Value phase;
    };
    static constexpr std::array rows{
        Row{{"waitingSas"_L1, "waitDone"_L1, {}}, finishing},
        Row{{"done"_L1, "showQRSuccess"_L1, {}}, success},
        Row{{"error"_L1, "cancelled"_L1, "invalid"_L1}, failed},
        Row{{"askSSSS"_L1, {}, {}}, needRecoveryKey},
        Row{{"confirmQRScan"_L1, {}, {}}, confirmQRScan},
        Row{{"askSas"_L1, "showSas"_L1, {}}, comparing},
        Row{{"askAccept"_L1, {}, {}}, incomingRequest},
        Row{{"askChoice"_L1, {}, {}}, choosingMethod},
    };
    for (const Row& row : rows)
        for (const QLatin1StringView name : row.names)
            if (!name.isEmpty() && state.contains(name, Qt::CaseSensitive))
                return row.phase;
    return waitingPeer;
}

QString VerificationScreenPhase::toString(Value phase)
{
    switch (phase) {
    case incomingRequest: return u"incomingRequest"_s;
    case choosingMethod: return u"choosingMethod"_s;
    case comparing: return u"comparing"_s;
    case confirmQRScan: return u"confirmQRScan"_s;
    case needRecoveryKey: return u"needRecoveryKey"_s;
    case finishing: return u"finishing"_s;
    case success: return u"success"_s;
    case failed: return u"failed"_s;
    case waitingPeer: return u"waitingPeer"_s;
    }
    return {};
}

} // namespace zv
