#pragma once

#include "core/matrix/contact_value_parser.h"
#include "core/matrix/server/contact_field_merger.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

// Stored contact fields that hold several phones, e-mails or addresses in one text: split into entries, and
// merged from several sources without repeats.
class ContactInteractionUtils
{
public:
    // Phones and e-mails: split at runs of ",", ";", "|", "/" and line breaks; entries trimmed; empty entries
    // and exact repeats dropped, first seen kept.
    static QStringList parseMultiValues(const std::optional<QString>& text);
    // Addresses (which may hold commas and slashes): split at ";", "|" and line breaks only; repeats judged
    // ignoring letter case.
    static QStringList parseMultiAddresses(const std::optional<QString>& text);

    // Every value split as parseMultiValues does, repeats ignoring letter case dropped (the first form kept),
    // joined with ", ".
    static QString mergeMultiEmails(const QList<std::optional<QString>>& values);
    // The same split; two numbers repeat when their digits are equal, a number of more than 9 digits starting
    // with 0 counting as 84 followed by the rest (a value without digits compares by its lower-case text).
    static QString mergeMultiPhones(const QList<std::optional<QString>>& values);
    // Split as parseMultiAddresses does, repeats ignoring letter case dropped, joined with "; ".
    static QString mergeMultiAddresses(const QList<std::optional<QString>>& values);
};

// The same rules behind the interfaces the administration service and the peer card take.
class ContactInteractionFields final : public ContactValueParser, public ContactFieldMerger
{
public:
    QStringList parseMultiValues(const QString& value) const override
    {
        return ContactInteractionUtils::parseMultiValues(value);
    }
    QStringList parseMultiAddresses(const QString& value) const override
    {
        return ContactInteractionUtils::parseMultiAddresses(value);
    }
    QString mergeMultiEmails(const QList<std::optional<QString>>& values) const override
    {
        return ContactInteractionUtils::mergeMultiEmails(values);
    }
    QString mergeMultiPhones(const QList<std::optional<QString>>& values) const override
    {
        return ContactInteractionUtils::mergeMultiPhones(values);
    }
    QString mergeMultiAddresses(const QList<std::optional<QString>>& values) const override
    {
        return ContactInteractionUtils::mergeMultiAddresses(values);
    }
};

} // namespace zv
