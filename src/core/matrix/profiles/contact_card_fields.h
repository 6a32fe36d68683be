#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>

namespace zv {

class ContactFieldMerger;
class ContactValueParser;

// What a person's contact card lists, in order; empty texts and lists are not shown.
struct ContactCardFields
{
    QString fullName;
    QString employeeCode;
    QString company;
    QString department;
    QString jobTitle;
    QString birthday;
    QStringList phones;
    QStringList emails;
    QStringList addresses;
    QString workStatus;
    QString bio;
    QString website;
};

// The card's fields from the work and contact record (first, under its own keys) and the social profile record
// (the fallback, under its aliases, any value read as text). Phones, e-mails and addresses of both records are
// merged without repeats and split into one value each; without a merger the first non-empty record wins and
// without a parser a stored text is one value. A full name equal to `shownName` and a company equal to the unit
// (ignoring case) are left out; a biography `isPlaceholderBio` rejects counts as none.
ContactCardFields contactCardFields(const std::map<QString, QString>& identity, const nlohmann::json& social,
    const QString& shownName, const ContactFieldMerger* merger, const ContactValueParser* parser,
    const std::function<bool(const QString&)>& isPlaceholderBio);

} // namespace zv
