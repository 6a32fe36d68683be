#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zv {

// Date-times of stored session records: written as local ISO-8601 text ("2024-03-05T09:07:03.123"), read
// leniently: a date alone, a blank for the "T", more fraction digits, "Z" or an offset are all accepted and
// the result is local time; text that is not a date gives nothing.
QString writeLocalDateTime(const QDateTime& value);
std::optional<QDateTime> readLocalDateTime(const QString& text);

} // namespace zv
