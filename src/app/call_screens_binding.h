#pragma once

#include "features/calls/outgoing_call_request.h"

class QWidget;

namespace zv {

class ScreenRegistry;

// The call screens the router shows by name: the sample in-call layout ("CallScreen") and the call history
// ("CallHistoryScreen").
void registerCallScreens(ScreenRegistry& screens);

// Opens the outgoing call screen over `context`'s window for `request`; the screen starts the call itself.
void openOutgoingCallScreen(QWidget* context, const OutgoingCallRequest& request);

} // namespace zv
