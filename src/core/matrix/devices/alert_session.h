#pragma once

#include <QtGlobal>

namespace zv {

// What the new-device alerts need of the Matrix session: its generation counter, which moves on whenever the
// client is disposed, an account switch starts or a sign-out starts. Work begun under another value is void.
class AlertSession
{
public:
    virtual ~AlertSession() = default;

    virtual qint64 sessionGeneration() const = 0;
};

} // namespace zv
