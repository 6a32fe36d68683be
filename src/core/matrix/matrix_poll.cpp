#include "core/matrix/matrix_poll.h"

#include "core/matrix/room_tool_json.h"
#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using nlohmann::ordered_json;
using roomtools::utf8;

ordered_json textArray(const QStringList& texts)
{
    ordered_json array = ordered_json::array();
    for (const QString& text : texts)
        array.push_back(utf8(text));
    return array;
}

// Each element as its text: a string as it is, any other value (a number) as its JSON text.
QStringList elementTexts(const nlohmann::json* array)
{
    QStringList texts;
    if (!array)
        return texts;
    for (const nlohmann::json& element : *array) {
        if (element.is_string())
            texts.append(platform::json::toQString(element.get_ref<const std::string&>()));
        else
            texts.append(platform::json::toQString(element.dump()));
    }
    return texts;
}

} // namespace

ordered_json PollOption::toJson() const
{
    ordered_json json = ordered_json::object();
    json["id"] = utf8(id);
    json["text"] = utf8(text);
    json["voterIds"] = textArray(voterIds);
    json["voterNames"] = textArray(voterNames);
    return json;
}

PollOption PollOption::fromJson(const nlohmann::json& json)
{
    PollOption option;
    option.id = roomtools::textMember(json, "id").value_or(QString());
    option.text = roomtools::textMember(json, "text").value_or(QString());
    option.voterIds = elementTexts(roomtools::arrayMember(json, "voterIds"));
    option.voterNames = elementTexts(roomtools::arrayMember(json, "voterNames"));
    return option;
}

ordered_json MatrixPoll::toJson() const
{
    ordered_json json = ordered_json::object();
    json["id"] = utf8(id);
    json["eventId"] = utf8(eventId);
    json["question"] = utf8(question);
    ordered_json optionList = ordered_json::array();
    for (const PollOption& option : options)
        optionList.push_back(option.toJson());
    json["options"] = std::move(optionList);
    json["maxSelections"] = maxSelections;
    json["isAnonymous"] = isAnonymous;
    json["endsAt"] = roomtools::timeJson(endsAt);
    json["creatorId"] = utf8(creatorId);
    json["creatorName"] = utf8(creatorName);
    json["isClosed"] = isClosed;
    json["createdAt"] = roomtools::timeJson(createdAt);
    return json;
}

MatrixPoll MatrixPoll::fromJson(const nlohmann::json& json)
{
    MatrixPoll poll;
    poll.id = roomtools::textMember(json, "id").value_or(QString());
    poll.eventId = roomtools::textMember(json, "eventId").value_or(QString());
    poll.question = roomtools::textMember(json, "question").value_or(QString());
    if (const nlohmann::json* options = roomtools::arrayMember(json, "options")) {
        for (const nlohmann::json& option : *options) {
            if (!option.is_object())
                throw std::invalid_argument("a poll option is not an object");
            poll.options.push_back(PollOption::fromJson(option));
        }
    }
    const auto maxSelections = roomtools::integerMember(json, "maxSelections");
    if (maxSelections && (*maxSelections < INT_MIN || *maxSelections > INT_MAX))
        throw std::invalid_argument("maxSelections out of range");
    poll.maxSelections = maxSelections ? int(*maxSelections) : 1;
    poll.isAnonymous = roomtools::boolMember(json, "isAnonymous").value_or(false);
    poll.endsAt = roomtools::timeMember(json, "endsAt");
    poll.creatorId = roomtools::textMember(json, "creatorId").value_or(QString());
    poll.creatorName = roomtools::textMember(json, "creatorName").value_or(QString());
    poll.isClosed = roomtools::boolMember(json, "isClosed").value_or(false);
    poll.createdAt = roomtools::timeMember(json, "createdAt").value_or(QDateTime::currentDateTime());
    return poll;
}

QString MatrixPoll::encodeToMessageBody() const
{
    ordered_json envelope = ordered_json::object();
    envelope["type"] = "poll";
    envelope["poll"] = toJson();
    return QString::fromUtf8(kBodyPrefix) + roomtools::compactText(envelope);
}

std::optional<MatrixPoll> MatrixPoll::parseFromMessageBody(const QString& body, const QString& eventId,
    const QString& senderId, const QString& senderName, const QDateTime& time)
{
    try {
        const QString marker = QString::fromUtf8(kBodyMarker);
        QString payload;
        if (body.startsWith(marker)) {
            payload = body.mid(marker.size()).trimmed();
        } else if (body.contains(u"{\"type\":\"poll\""_s) || body.contains(u"{\"poll\":{"_s)) {
            const auto span = roomtools::bracedSpan(body);
            if (!span)
                return std::nullopt;
            payload = *span;
        } else {
            return std::nullopt;
        }
        nlohmann::json poll = roomtools::envelopeMember(roomtools::parseObject(payload), "poll");
        poll["eventId"] = utf8(eventId);
        poll["creatorId"] = utf8(senderId);
        poll["creatorName"] = utf8(senderName);
        poll["createdAt"] = utf8(roomtools::isoText(time));
        return fromJson(poll);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace zv
