#pragma once

#include <QString>
#include <QStringList>

namespace zv {

// Splits stored contact fields that hold several entries into one entry per row. Implemented by the contacts
// subsystem.
class ContactValueParser
{
public:
    virtual ~ContactValueParser() = default;

    // Phones and e-mails: split at ",", ";", "|", "/" and line breaks; entries trimmed, empty ones dropped.
    virtual QStringList parseMultiValues(const QString& value) const = 0;
    // Addresses: split at ";", "|" and line breaks only (an address may hold commas).
    virtual QStringList parseMultiAddresses(const QString& value) const = 0;
};

} // namespace zv
