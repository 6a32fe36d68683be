#include "core/matrix/matrix_poll.h"

#include "core/matrix/room_tool_json.h"
#include "platform/json/qt_json.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using nlohmann::ordered_json;
using roomtools::utf8;

// The keys of an option and of a poll, in their order.
void writeOption(roomtools::CompactJsonWriter& writer, const PollOption& option)
{
    writer.beginObject();
    writer.key("id").value(option.id).key("text").value(option.text);
    writer.key("voterIds").strings(option.voterIds).key("voterNames").strings(option.voterNames);
    writer.endObject();
}

void writePoll(roomtools::CompactJsonWriter& writer, const MatrixPoll& poll)
{
    writer.beginObject();
    writer.key("id").value(poll.id).key("eventId").value(poll.eventId).key("question").value(poll.question);
    writer.key("options").beginArray();
    for (const PollOption& option : poll.options)
        writeOption(writer, option);
    writer.endArray();
    writer.key("maxSelections").value(poll.maxSelections).key("isAnonymous").value(poll.isAnonymous);
    writer.key("endsAt").time(poll.endsAt);
    writer.key("creatorId").value(poll.creatorId).key("creatorName").value(poll.creatorName);
    writer.key("isClosed").value(poll.isClosed).key("createdAt").time(poll.createdAt);
    writer.endObject();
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

QString PollOption::voterNameAt(qsizetype index) const
{
    if (index < 0 || index >= voterIds.size())
        return {};
    if (index < voterNames.size() && !voterNames.at(index).isEmpty())
        return voterNames.at(index);
    return voterIds.at(index);
}

ordered_json PollOption::toJson() const
{
    roomtools::CompactJsonWriter writer;
    writeOption(writer, *this);
    return roomtools::treeOf(writer);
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
    roomtools::CompactJsonWriter writer;
    writePoll(writer, *this);
    return roomtools::treeOf(writer);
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
    const auto created = roomtools::timeMember(json, "createdAt");
    poll.createdAt = created ? *created : QDateTime::currentDateTime();
    return poll;
}

QString MatrixPoll::encodeToMessageBody() const
{
    roomtools::CompactJsonWriter writer(kBodyPrefix);
    writer.beginObject().key("type").value(std::string_view("poll")).key("poll");
    writePoll(writer, *this);
    writer.endObject();
    return writer.toQString();
}

bool MatrixPoll::mayCarryPayload(const QString& body)
{
    // Every marker starts with an ASCII brace or the bar-chart emoji; a body with neither is turned away
    // before any substring search.
    static const QString marker = QString::fromUtf8(kBodyMarker);
    if (!body.contains(u'{'))
        return false;
    return body.startsWith(marker) || body.contains(u"{\"type\":\"poll\""_s)
        || body.contains(u"{\"poll\":{"_s);
}

bool MatrixPoll::isExpired(const QDateTime& now) const
{
    return endsAt && endsAt->isValid() && now > *endsAt;
}

int MatrixPoll::totalVotes() const
{
    int total = 0;
    for (const PollOption& option : options)
        total += option.votes();
    return total;
}

int MatrixPoll::totalVoters() const
{
    QSet<QString> voters;
    for (const PollOption& option : options)
        for (const QString& id : option.voterIds)
            voters.insert(id);
    return int(voters.size());
}

QStringList MatrixPoll::getUserSelectedOptionIds(const QString& userId) const
{
    QStringList selected;
    for (const PollOption& option : options)
        if (option.hasVoted(userId))
            selected.append(option.id);
    return selected;
}

bool MatrixPoll::hasUserVoted(const QString& userId) const
{
    return std::any_of(options.begin(), options.end(), [&](const PollOption& option) { return option.hasVoted(userId); });
}

std::optional<MatrixPoll> MatrixPoll::parseFromMessageBody(const QString& body, const QString& eventId,
    const QString& senderId, const QString& senderName, const QDateTime& time)
{
    try {
        static const QString marker = QString::fromUtf8(kBodyMarker);
        QString payload;
        if (!mayCarryPayload(body)) {
            return std::nullopt;
        } else if (body.startsWith(marker)) {
            payload = body.mid(marker.size()).trimmed();
        } else {
            const auto span = roomtools::bracedSpan(body);
            if (!span)
                return std::nullopt;
            payload = span->toString();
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
