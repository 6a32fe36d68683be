#pragma once

#include <QtGlobal>

namespace zv {

// Orders the asynchronous actions of one recorder sheet: each action takes a ticket before it awaits and acts on
// its result only while its ticket is still the newest; invalidate() voids every ticket handed out.
class VoiceRecorderOperationGate
{
public:
    qint64 begin() { return ++ticket_; }
    bool isCurrent(qint64 ticket) const { return ticket == ticket_; }
    void invalidate() { ++ticket_; }

private:
    qint64 ticket_ = 0;
};

} // namespace zv
