#pragma once

#include <QString>

#include <atomic>

namespace matrix {

// Transaction ids for PUT /send and /redact. The server treats a repeated id from the same device as a retry
// of the same request, so ids must never repeat across the client's runs: each generator starts from a random
// 64-bit prefix and counts up. Ids use only [A-Za-z0-9.] and are safe in a URL path. Thread-safe.
class TransactionIdGenerator
{
public:
    TransactionIdGenerator();

    // e.g. "zv3f9a1c0d5e7b2a48.12"
    QString next();

private:
    QString prefix_;
    std::atomic<quint64> counter_{0};
};

// An id from one generator shared by the whole process.
QString newTransactionId();

} // namespace matrix
