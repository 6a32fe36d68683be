#include "core/matrix/accounts/local_date_time_text.h"

namespace zv {

QString writeLocalDateTime(const QDateTime& value)
{
    return value.toLocalTime().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> readLocalDateTime(const QString& text)
{
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

} // namespace zv
