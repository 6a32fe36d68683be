#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

namespace zv {

// A reminder the user set on one message.
struct PersonalMessageReminder
{
    QString id;
    QString roomId;
    QString eventId;
    QString senderName;
    QString snippet;
    QDateTime remindAt;
    QDateTime createdAt;

    // {"id", "roomId", "eventId", "senderName", "snippet", "remindAt", "createdAt"} in this order; times as
    // ISO 8601 with milliseconds, a UTC time ending in "Z", a local time without offset.
    nlohmann::ordered_json toJson() const;

    // A missing or null text reads as empty; a text member of another type throws std::invalid_argument.
    // A time that is missing or unreadable reads as the current time.
    static PersonalMessageReminder fromJson(const nlohmann::json& object);

    bool operator==(const PersonalMessageReminder&) const = default;
};

} // namespace zv
