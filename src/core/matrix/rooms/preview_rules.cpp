#include "core/matrix/rooms/preview_rules.h"

#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_texts.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/room.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace json = platform::json;

// The event's type as its JSON holds it: comparing it needs no text of its own.
std::string_view typeOf(const matrix::Event& event)
{
    const nlohmann::json* type = json::findMember(event.json(), "type");
    return type && type->is_string() ? std::string_view(type->get_ref<const std::string&>()) : std::string_view();
}

// Text from the social network travels in rooms too; it is never a chat preview.
bool isSocialEvent(const matrix::Event& event, std::string_view type)
{
    if (type.starts_with("app.social."))
        return true;
    const nlohmann::json& content = event.content();
    return json::findMember(content, "im.vanu.social.post") || json::findMember(content, "im.vanu.social.comment")
        || json::findMember(content, "im.vanu.social.story");
}

// A vote, a poll closing or a task update: folded into its poll or task, never the room's preview.
bool isToolUpdate(const matrix::Event& event)
{
    std::optional<QString> edited = extractEditedBody(event);
    const QString body = edited ? std::move(*edited) : event.plainTextBody();
    return carriesToolUpdate(body, event.content());
}

std::optional<QString> nonBlankTrimmed(const nlohmann::json& object, const char* key)
{
    const std::optional<QString> text = json::optString(object, key);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Event ids as the JSON holds them (UTF-8), looked up without a copy of the text.
struct Utf8Hash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The event's id as its JSON holds it; empty when it has none (as Event::id reads it).
std::string_view idOf(const matrix::Event& event)
{
    const nlohmann::json* id = json::findMember(event.json(), "event_id");
    return id && id->is_string() ? std::string_view(id->get_ref<const std::string&>()) : std::string_view();
}

QString editTarget(const nlohmann::json& content)
{
    const nlohmann::json* relation = json::findMember(content, "m.relates_to");
    return relation ? json::readString(*relation, "event_id") : QString();
}

} // namespace

bool isPreviewEvent(const matrix::Event& event, const nlohmann::json* inferred)
{
    const std::string_view type = typeOf(event);
    if (isSocialEvent(event, type))
        return false;
    if (type == "m.room.message" || type == "m.room.encrypted")
        return !isToolUpdate(event);
    if (type == "m.room.member") {
        const bool profileChange = json::optString(event.content(), "membership") == u"join"_s
            && effectivePreviousMembershipValue(event, "membership", inferred) == u"join"_s;
        if (profileChange)
            return false;
        // Names never decide whether the sentence is empty, so none are looked up here.
        return !formatMembershipChange(event, inferred, MemberNameSources{}).isEmpty();
    }
    static constexpr std::string_view stateAndCalls[] = {"m.sticker", "m.room.create", "m.room.name",
        "m.room.avatar", "m.room.topic", "m.room.encryption", "m.call.invite", "m.call.answer", "m.call.reject",
        "m.call.hangup", "com.famedly.call.member"};
    return std::find(std::begin(stateAndCalls), std::end(stateAndCalls), type) != std::end(stateAndCalls);
}

bool isPreviewCandidate(const matrix::Event& event, const matrix::Event* reference, const nlohmann::json* inferred)
{
    // An edit stands for its room only while the message it edits is the room's last one; an edit of an
    // older message must not replace the newer preview.
    if (isEditRelationEvent(event)) {
        if (!reference || reference->isNull() || editTarget(event.content()) != reference->id())
            return false;
    }
    return isPreviewEvent(event, inferred);
}

bool isPrimaryConversationEvent(const QString& type)
{
    static const QSet<QString> types{u"m.room.message"_s, u"m.room.encrypted"_s, u"m.sticker"_s,
        u"m.call.invite"_s, u"m.call.answer"_s, u"m.call.reject"_s, u"m.call.hangup"_s,
        u"com.famedly.call.member"_s};
    return types.contains(type);
}

bool isNonBumpingMemberEvent(const matrix::Event& event)
{
    if (typeOf(event) != "m.room.member")
        return false;
    const std::optional<QString> membership = json::optString(event.content(), "membership");
    return membership == u"leave"_s || membership == u"ban"_s;
}

bool isEditRelation(const nlohmann::json& content, const QString& eventId)
{
    const nlohmann::json* relation = json::findMember(content, "m.relates_to");
    if (!relation || !relation->is_object())
        return false;
    if (json::optString(*relation, "rel_type") != u"m.replace"_s)
        return false;
    const std::optional<QString> target = json::optString(*relation, "event_id");
    return target && !target->isEmpty() && *target != eventId;
}

bool isEditRelationEvent(const matrix::Event& event)
{
    // Most events relate to nothing: their id is not read then.
    const nlohmann::json& content = event.content();
    const nlohmann::json* relation = json::findMember(content, "m.relates_to");
    if (!relation || !relation->is_object())
        return false;
    return isEditRelation(content, event.id());
}

std::optional<QString> extractEditedBodyFromContent(const nlohmann::json& content)
{
    const nlohmann::json* newContent = json::findMember(content, "m.new_content");
    if (!newContent || !newContent->is_object())
        return std::nullopt;
    if (auto formatted = nonBlankTrimmed(*newContent, "formatted_body"))
        return formatted;
    return nonBlankTrimmed(*newContent, "body");
}

std::optional<QString> extractEditedBody(const matrix::Event& event)
{
    return extractEditedBodyFromContent(event.content());
}

LatestEdits collectLatestEdits(const std::vector<matrix::Event>& events)
{
    // Edits are few among thousands of loaded events: only the messages they name have their sender read, and
    // the walk over the others compares ids as the JSON holds them, building no text.
    std::vector<const matrix::Event*> editEvents;
    for (const matrix::Event& event : events) {
        if (isEditRelationEvent(event))
            editEvents.push_back(&event);
    }
    if (editEvents.empty())
        return {};
    // The sender of the last listed message (not an edit) with each edited id.
    std::unordered_map<std::string, std::optional<QString>, Utf8Hash, std::equal_to<>> senders;
    for (const matrix::Event* edit : editEvents) {
        if (!edit->isRedacted())
            senders.emplace(json::toStdString(editTarget(edit->content())), std::nullopt);
    }
    std::size_t next = 0;
    for (const matrix::Event& event : events) {
        if (next < editEvents.size() && editEvents[next] == &event) {
            ++next;
            continue;
        }
        const auto found = senders.find(idOf(event));
        if (found != senders.end())
            found->second = event.sender();
    }
    LatestEdits edits;
    for (const matrix::Event* editEvent : editEvents) {
        const matrix::Event& edit = *editEvent;
        if (edit.isRedacted())
            continue;
        const QString target = editTarget(edit.content());
        // Only the author of a message may change it: an edit of a message that is not loaded, or one sent
        // by someone else, is not applied.
        const auto targetSender = senders.find(json::toStdString(target));
        if (targetSender == senders.end() || !targetSender->second || *targetSender->second != edit.sender())
            continue;
        const std::optional<QString> body = extractEditedBody(edit);
        if (!body)
            continue;
        const QDateTime editedAt = QDateTime::fromMSecsSinceEpoch(edit.originServerTs());
        const auto existing = edits.constFind(target);
        if (existing != edits.constEnd() && existing->editedAt >= editedAt)
            continue;
        edits.insert(target, EditAggregate{edit.id(), cleanQuoteFallback(*body), editedAt});
    }
    return edits;
}

QString resolveCachedOrEventPlaintext(const matrix::Event& event, const MessageBodies& bodies)
{
    if (event.isRedacted())
        return MessageBodies::redactedText();
    const QString eventId = event.id();
    for (const std::optional<QString>& remembered : {bodies.cachedBody(eventId), bodies.storedBody(eventId)}) {
        if (remembered && !MessageBodies::isUndecryptedTextImpl(*remembered))
            return *remembered;
    }
    // Ciphertext the library could not decrypt has no text: its body is the library's "unknown format"
    // placeholder, which no preview may show.
    if (matrix::isUndecrypted(event))
        return {};
    const QString body = event.plainTextBody();
    if (isEditRelationEvent(event) && body.startsWith(u"* "_s))
        return body.mid(2).trimmed();
    return body;
}

} // namespace zv
