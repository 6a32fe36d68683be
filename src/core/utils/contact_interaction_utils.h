#pragma once

#include "core/matrix/contact_value_parser.h"
#include "core/matrix/server/contact_field_merger.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

// Stored contact fields that hold several phones, e-mails or addresses in one text: split into entries, and
// merged from several sources without repeats; phone numbers cleaned for the ways of reaching a person, the
// outside applications opened for a value, and a value copied. Nothing here throws.
class ContactInteractionUtils
{
public:
    ContactInteractionUtils() = delete;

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

    // The trimmed number's ASCII digits, with its leading "+" kept: what a tel: or sms: link dials.
    static QString cleanPhoneForDirectCall(const QString& phone);
    // The digits, a national number of 10 or more digits starting with "0" written with "84" instead.
    static QString cleanPhoneForWhatsApp(const QString& phone);
    // The digits, a number of 11 or more digits starting with "84" written with "0" instead.
    static QString cleanPhoneForQuenta(const QString& phone);

    // The links the launchers open; an empty (invalid) URL when the value leaves nothing usable.
    static QUrl directCallUrl(const QString& phone);
    static QUrl smsUrl(const QString& phone);
    // Only one plain address: exactly one "@" with text on both sides, and no white space, "?", "&", "%", "/",
    // ":" or separator, so a value from another user cannot add headers or a body to the mail.
    static QUrl emailUrl(const QString& email);
    // https://<maps host>/maps/search/?api=1&query=<the trimmed address as a URI component>.
    static QUrl mapSearchUrl(const QString& address);
    static QUrl whatsAppUrl(const QString& phone);
    static QUrl quentaUrl(const QString& phone);

    // Whether an application was opened. tel:, sms: and mailto: links get a second attempt when the first is
    // refused; web links get one.
    static QCoro::Task<bool> launchDirectPhoneCall(QString phone);
    static QCoro::Task<bool> launchSms(QString phone);
    static QCoro::Task<bool> launchEmail(QString email);
    static QCoro::Task<bool> launchMapSearch(QString address);
    static QCoro::Task<bool> launchWhatsApp(QString phone);
    static QCoro::Task<bool> launchQuenta(QString phone);

    // Puts the trimmed value on the system clipboard as plain text; false (and nothing touched) for a blank
    // value. The screen shows its confirmation when this answers true.
    static bool copyToClipboard(const QString& value);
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
