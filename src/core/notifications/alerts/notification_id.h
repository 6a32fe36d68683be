#pragma once

#include <QString>

namespace zv {

// Numeric notification ids derived from the text that identifies a notification (an event id).
class NotificationId
{
public:
    NotificationId() = delete;

    // The fixed id of the background summary card.
    static constexpr quint32 kSummary = 90000001;

    // 1000000000 + (the first four bytes of the text's SHA-256, big-endian) mod 1000000000: stable, and
    // never one of the small fixed ids.
    static quint32 forSource(const QString& source);
};

} // namespace zv
