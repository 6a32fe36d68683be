#pragma once

#include <QString>

namespace zv::callevent {

// The Matrix call event types.
inline const QString kInvite = QStringLiteral("m.call.invite");
inline const QString kAnswer = QStringLiteral("m.call.answer");
inline const QString kCandidates = QStringLiteral("m.call.candidates");
inline const QString kHangup = QStringLiteral("m.call.hangup");
inline const QString kReject = QStringLiteral("m.call.reject");
inline const QString kNegotiate = QStringLiteral("m.call.negotiate");
inline const QString kSelectAnswer = QStringLiteral("m.call.select_answer");

} // namespace zv::callevent
