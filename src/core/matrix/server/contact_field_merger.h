#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zv {

// The contact field merges of the contacts subsystem that the administration service uses to show one
// user's addresses from several sources without repeats. Implemented by the contacts subsystem.
class ContactFieldMerger
{
public:
    virtual ~ContactFieldMerger() = default;

    // Values split at commas, semicolons, line breaks, "|" and "/"; first seen kept, case-insensitively
    // distinct; joined with ", ".
    virtual QString mergeMultiEmails(const QList<std::optional<QString>>& values) const = 0;
    // The same split; duplicates judged on the digits (a leading 0 of a long number as the prefix 84).
    virtual QString mergeMultiPhones(const QList<std::optional<QString>>& values) const = 0;
    // Split at semicolons, line breaks and "|" only; joined with "; ".
    virtual QString mergeMultiAddresses(const QList<std::optional<QString>>& values) const = 0;
};

} // namespace zv
