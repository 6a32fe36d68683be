#include "features/security_verification/logic/verification_screen_phase.h"

#include <array>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace zv {

VerificationScreenPhase::Value VerificationScreenPhase::fromState(const QString& state)
{
    struct Row {
        std::initializer_list<QLatin1StringView> names;
        VerificationScreenPhase::Value phase;
    };
    static const std::array rows{
        Row{{"waitingSas"_L1, "waitDone"_L1}, VerificationScreenPhase::finishing},
        Row{{"done"_L1, "showQRSuccess"_L1}, VerificationScreenPhase::success},
        Row{{"error"_L1, "cancelled"_L1, "invalid"_L1}, VerificationScreenPhase::failed},
        Row{{"askSSSS"_L1}, VerificationScreenPhase::needRecoveryKey},
        Row{{"confirmQRScan"_L1}, VerificationScreenPhase::confirmQRScan},
        Row{{"askSas"_L1, "showSas"_L1}, VerificationScreenPhase::comparing},
        Row{{"askAccept"_L1}, VerificationScreenPhase::incomingRequest},
        Row{{"askChoice"_L1}, VerificationScreenPhase::choosingMethod},
    };
    for (const Row& row : rows)
        for (const QLatin1StringView name : row.names)
            if (state.contains(name, Qt::CaseSensitive))
                return row.phase;
    return VerificationScreenPhase::waitingPeer;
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
