#pragma once

#include "core/storage/encrypted_receipt_store.h"

#include <QList>

namespace zv {

// Who read which message: the receipts the client saw and sent, each with the receipt time and the time the
// client learned it. The room service keeps it across restarts through the encrypted receipt store.
// Main thread only.
class MessageReadEvidence
{
public:
    // Receipts seen longer ago than this are neither restored nor kept.
    static constexpr qint64 kMaxAgeMs = 30LL * 24 * 3600 * 1000;

    virtual ~MessageReadEvidence() = default;

    // Takes stored rows; malformed rows and rows seen more than 30 days ago or in the future are skipped.
    virtual void restore(const QList<ReceiptRow>& rows) = 0;
    // The receipts seen in the last 30 days, sorted by receipt time.
    virtual QList<ReceiptRow> snapshot() const = 0;
    // Forgets everything (the account changed).
    virtual void clear() = 0;
};

} // namespace zv
