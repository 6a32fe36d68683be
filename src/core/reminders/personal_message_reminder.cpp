#include "core/reminders/personal_message_reminder.h"

#include "platform/json/qt_json.h"

#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::json::findMember;
using platform::json::toQString;
using platform::json::toStdString;

QString readText(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = findMember(object, key);
    if (!value || value->is_null())
        return {};
    if (!value->is_string())
        throw std::invalid_argument("PersonalMessageReminder: \"" + std::string(key) + "\" is not a text");
    return toQString(value->get<std::string>());
}

// ISO 8601: a time with "Z" or an offset is kept as UTC, one without as local time.
std::optional<QDateTime> parseIsoTime(const QString& text)
{
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    if (parsed.timeSpec() != Qt::LocalTime)
        parsed = parsed.toUTC();
    return parsed;
}

QDateTime readTime(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = findMember(object, key);
    if (value && value->is_string())
        if (auto parsed = parseIsoTime(toQString(value->get<std::string>())))
            return *parsed;
    return QDateTime::currentDateTime();
}

std::string writeTime(const QDateTime& time)
{
    if (time.timeSpec() == Qt::LocalTime)
        return toStdString(time.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s));
    return toStdString(time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z');
}

} // namespace

nlohmann::ordered_json PersonalMessageReminder::toJson() const
{
    nlohmann::ordered_json object;
    object["id"] = toStdString(id);
    object["roomId"] = toStdString(roomId);
    object["eventId"] = toStdString(eventId);
    object["senderName"] = toStdString(senderName);
    object["snippet"] = toStdString(snippet);
    object["remindAt"] = writeTime(remindAt);
    object["createdAt"] = writeTime(createdAt);
    return object;
}

PersonalMessageReminder PersonalMessageReminder::fromJson(const nlohmann::json& object)
{
    PersonalMessageReminder reminder;
    reminder.id = readText(object, "id");
    reminder.roomId = readText(object, "roomId");
    reminder.eventId = readText(object, "eventId");
    reminder.senderName = readText(object, "senderName");
    reminder.snippet = readText(object, "snippet");
    reminder.remindAt = readTime(object, "remindAt");
    reminder.createdAt = readTime(object, "createdAt");
    return reminder;
}

} // namespace zv
