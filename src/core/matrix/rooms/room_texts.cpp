#include "core/matrix/rooms/room_texts.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"
#include "core/utils/display_name_sanitizer.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/room.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace json = platform::json;

// The string member of a JSON object as it holds it; empty when missing or not a string (as readString reads it).
std::string_view stringMemberView(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* member = json::findMember(object, key);
    return member && member->is_string() ? std::string_view(member->get_ref<const std::string&>())
                                         : std::string_view();
}

constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

const QRegularExpression& replyBlockPattern()
{
    static const QRegularExpression pattern(
        u"<(?:mx_reply|mx-reply)>[\\s\\S]*?<\\/(?:mx_reply|mx-reply)>"_s, kCaseless);
    return pattern;
}

const QRegularExpression& leadingBlockquotePattern()
{
    static const QRegularExpression pattern(u"^<blockquote\\b[^>]*>[\\s\\S]*?<\\/blockquote>\\s*"_s, kCaseless);
    return pattern;
}

const QRegularExpression& inReplyToHeadPattern()
{
    static const QRegularExpression pattern(u"^In reply to\\s+<*@[^>\\n]+>*\\s*(?:\\n[^\\n]*\\n*)*"_s, kCaseless);
    return pattern;
}

const QRegularExpression& whiteSpaceRun()
{
    static const QRegularExpression pattern(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isPollBody(const QString& body)
{
    return body.contains(u"[POLL_DATA]:"_s) || body.contains(u"\"type\":\"poll\""_s)
        || body.contains(u"{\"poll\":{"_s);
}

bool isPollVoteBody(const QString& body)
{
    return body.contains(u"[POLL_VOTE]:"_s) || body.contains(u"\"type\":\"poll_vote\""_s);
}

// A formatted body reduced to its text: line and block ends become spaces, tags go, and the common entities
// are decoded once (the ampersand last, so "&amp;lt;" reads "&lt;").
QString htmlToPreviewText(QString text)
{
    static const QRegularExpression lineBreak(u"<br\\s*\\/?>"_s, kCaseless);
    static const QRegularExpression blockEnd(u"<\\/p>|<\\/div>|<\\/li>"_s, kCaseless);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    text.replace(lineBreak, u" "_s);
    text.replace(blockEnd, u" "_s);
    text.remove(tag);
    text.replace(u"&nbsp;"_s, u" "_s);
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    text.replace(u"&#39;"_s, u"'"_s);
    text.replace(u"&apos;"_s, u"'"_s);
    text.replace(u"&amp;"_s, u"&"_s);
    return text;
}

// A white-space character as the white-space pattern or trimming may see it; beyond ASCII every separator and
// the few characters whose class differs between Unicode versions count, so that this errs on the side of "yes".
bool mayBeWhiteSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0d);
    if (c == 0x85 || c == 0xa0 || c == 0x180e || (c >= 0x200b && c <= 0x200d) || c == 0x2060 || c == 0xfeff)
        return true;
    const QChar ch(c);
    return ch.isSpace() || ch.category() == QChar::Separator_Space || ch.category() == QChar::Separator_Line
        || ch.category() == QChar::Separator_Paragraph;
}

// A body that every rule of the preview line leaves as it is: one line without markup, entities, quotes, poll
// markers or reply heads, single spaces between words and none at its ends. Most bodies are such lines; they
// skip the pattern matching.
bool isPlainPreviewLine(const QString& body)
{
    const qsizetype size = body.size();
    if (size == 0 || mayBeWhiteSpace(body.front().unicode()) || mayBeWhiteSpace(body.back().unicode()))
        return false;
    bool previousSpace = false;
    for (const QChar ch : body) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'<':
        case u'>':
        case u'&':
        case u'[':
        case u'"':
        case u'{':
            return false;
        default:
            break;
        }
        if (c == u' ') {
            if (previousSpace)
                return false;
            previousSpace = true;
            continue;
        }
        if (mayBeWhiteSpace(c))
            return false;
        previousSpace = false;
    }
    return !body.startsWith(u"in reply to"_s, Qt::CaseInsensitive);
}

QString leftTrimmed(const QString& line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    return line.mid(start);
}

std::optional<QString> memberEventText(const matrix::Event& event, const char* key)
{
    return jsonValueText(json::findMember(event.content(), key));
}

// The target of a membership event: its state key, or the sender when it has none.
QString membershipTarget(const matrix::Event& event)
{
    const std::optional<QString> key = event.stateKey();
    return key ? *key : event.sender();
}

MembershipChangeFacts membershipFacts(const matrix::Event& event, const nlohmann::json* inferred)
{
    MembershipChangeFacts facts;
    facts.newAvatarUrl = memberEventText(event, "avatar_url");
    facts.newDisplayName = memberEventText(event, "displayname");
    facts.newMembership = memberEventText(event, "membership");
    facts.previousAvatarUrl = effectivePreviousMembershipValue(event, "avatar_url", inferred);
    facts.previousMembership = effectivePreviousMembershipValue(event, "membership", inferred);
    facts.previousDisplayName = effectivePreviousMembershipValue(event, "displayname", inferred);
    facts.senderId = event.sender();
    facts.targetId = membershipTarget(event);
    if (facts.newMembership == u"invite"_s) {
        const nlohmann::json* direct = json::findMember(event.content(), "is_direct");
        facts.directInvite = direct && direct->is_boolean() && direct->get<bool>();
    } else {
        facts.directInvite = effectivePreviousMembershipValue(event, "is_direct", inferred) == u"true"_s;
    }
    return facts;
}

bool isNonEmptyObject(const nlohmann::json* value)
{
    return value && value->is_object() && !value->empty();
}

QString quoted(const QString& text)
{
    return u"\""_s + text + u"\""_s;
}

} // namespace

std::optional<QString> jsonValueText(const nlohmann::json* value)
{
    if (!value || value->is_null() || value->is_object() || value->is_array())
        return std::nullopt;
    if (value->is_string())
        return json::toQString(value->get<std::string>());
    return json::toQString(value->dump());
}

QString defaultMemberName()
{
    return DisplayNameSanitizer::defaultUserName();
}

bool mayCarryToolMarker(const QString& text)
{
    return text.contains(u'[') || text.contains(u'"');
}

bool carriesToolUpdate(const QString& text, const nlohmann::json& content)
{
    static const QString kMarkers[] = {u"[POLL_VOTE]:"_s, u"\"type\":\"poll_vote\""_s, u"[POLL_CLOSE]:"_s,
        u"\"type\":\"poll_close\""_s, u"[TASK_UPDATE]:"_s, u"\"type\":\"task_update\""_s};
    if (mayCarryToolMarker(text)) {
        for (const QString& marker : kMarkers) {
            if (text.contains(marker))
                return true;
        }
    }
    const auto type = platform::json::optString(content, "type");
    return type == u"poll_vote"_s || type == u"poll_close"_s || type == u"task_update"_s;
}

QString formatLastMessagePreview(const QString& body)
{
    if (body.isEmpty())
        return {};
    if (isPlainPreviewLine(body))
        return body;
    if (isPollBody(body)) {
        const auto poll = MatrixPoll::parseFromMessageBody(body, {}, {}, {}, QDateTime::currentDateTime());
        if (poll && !poll->question.isEmpty())
            return u"📊 [Bình chọn] "_s + poll->question;
        return u"📊 [Bình chọn mới]"_s;
    }
    if (isPollVoteBody(body))
        return u"🗳️ Đã tham gia bình chọn"_s;
    if (MatrixTask::mayCarryPayload(body)) {
        // The task's own first line; its deadline and assignee lines and its payload stay in the card.
        const auto task = MatrixTask::parseFromMessageBody(body, {}, {}, {}, QDateTime::currentDateTime());
        const QString title = task ? task->title : u"Nhiệm vụ"_s;
        QString line = u"📋 [NHIỆM VỤ]: "_s + title;
        return line.replace(whiteSpaceRun(), u" "_s).trimmed();
    }
    QString text = cleanQuoteFallback(body);
    if (containsHtmlMarkup(text))
        text = htmlToPreviewText(text);
    return text.replace(whiteSpaceRun(), u" "_s).trimmed();
}

bool containsHtmlMarkup(const QString& text)
{
    static const QStringList tags{u"<p"_s, u"<div"_s, u"<span"_s, u"<b"_s, u"<strong"_s, u"<i"_s, u"<em"_s,
        u"<u"_s, u"<a "_s, u"<br"_s, u"<h1"_s, u"<h2"_s, u"<h3"_s, u"<ul"_s, u"<ol"_s, u"<li"_s, u"<table"_s,
        u"<code"_s, u"<pre"_s};
    const QString lowered = text.toLower();
    for (const QString& tag : tags) {
        if (lowered.contains(tag))
            return true;
    }
    return false;
}

QString cleanQuoteFallback(const QString& body)
{
    QString text = body.trimmed();
    if (text.isEmpty())
        return body;
    // A reply block starts with "<": a text without one has none to remove (most texts; the search is dear).
    if (text.contains(u'<')) {
        text.remove(replyBlockPattern());
        text = text.trimmed();
    }
    if (text.startsWith(u"<blockquote"_s)) {
        const QRegularExpressionMatch match = leadingBlockquotePattern().match(text);
        if (match.hasMatch())
            text.remove(match.capturedStart(), match.capturedLength());
        text = text.trimmed();
    }

    if (text.startsWith(u'>')) {
        const QStringList lines = text.split(u'\n');
        qsizetype index = 0;
        while (index < lines.size() && leftTrimmed(lines.at(index)).startsWith(u'>'))
            ++index;
        while (index < lines.size()
               && (lines.at(index).trimmed().isEmpty() || lines.at(index).toLower().startsWith(u"in reply to "_s)))
            ++index;
        if (index < lines.size()) {
            const QString answer = lines.mid(index).join(u'\n').trimmed();
            if (!answer.isEmpty())
                return answer;
        }
    }

    // Only "I", "i" and "İ" lower to a text starting with "i": other texts are not lowered whole to find out.
    const QChar first = text.isEmpty() ? QChar() : text.at(0);
    const bool mayStartWithReplyHead = first == u'i' || first == u'I' || first == QChar(0x0130);
    if (mayStartWithReplyHead && text.toLower().startsWith(u"in reply to "_s)) {
        const QRegularExpressionMatch match = inReplyToHeadPattern().match(text);
        if (match.hasMatch()) {
            const QString rest = text.mid(match.capturedEnd()).trimmed();
            if (!rest.isEmpty())
                return rest;
        }
        const qsizetype lineBreak = text.indexOf(u'\n');
        if (lineBreak >= 0) {
            const QString rest = text.mid(lineBreak + 1).trimmed();
            if (!rest.isEmpty())
                return rest;
        }
    }
    return text;
}

QString getEventDescription(const matrix::Event& event, const nlohmann::json* inferred,
    const MemberNameSources& names)
{
    const QString type = event.type();
    if (type == u"m.room.create"_s)
        return u"🎉 Nhóm trò chuyện đã được tạo"_s;
    if (type == u"m.room.member"_s)
        return formatMembershipChange(event, inferred, names);
    if (type == u"m.room.name"_s) {
        const std::optional<QString> name = memberEventText(event, "name");
        if (name && !name->isEmpty())
            return resolveActorName(event, names) + u" đã đổi tên nhóm thành "_s + quoted(*name);
        return resolveActorName(event, names) + u" đã đổi tên nhóm"_s;
    }
    if (type == u"m.room.avatar"_s)
        return resolveActorName(event, names) + u" đã cập nhật ảnh đại diện nhóm"_s;
    if (type == u"m.room.topic"_s) {
        const std::optional<QString> topic = memberEventText(event, "topic");
        if (topic && !topic->isEmpty())
            return resolveActorName(event, names) + u" đã đổi chủ đề nhóm thành "_s + quoted(*topic);
        return resolveActorName(event, names) + u" đã cập nhật chủ đề nhóm"_s;
    }
    if (type == u"m.room.encryption"_s)
        return u"🔒 "_s + resolveActorName(event, names) + u" đã bật mã hóa đầu cuối E2EE"_s;
    static const std::map<QString, QString> fixed{
        {u"m.sticker"_s, u"✨ Nhãn dán"_s},
        {u"m.call.invite"_s, u"📞 Cuộc gọi thoại/video"_s},
        {u"m.call.answer"_s, u"📞 Đã trả lời cuộc gọi"_s},
        {u"m.call.reject"_s, u"📞 Cuộc gọi bị từ chối"_s},
        {u"m.call.hangup"_s, u"📞 Cuộc gọi đã kết thúc"_s},
        {u"com.famedly.call.member"_s, u"📞 Cuộc gọi nhóm"_s},
    };
    const auto found = fixed.find(type);
    return found == fixed.end() ? QString() : found->second;
}

QString formatMembershipChange(const matrix::Event& event, const nlohmann::json* inferred,
    const MemberNameSources& names)
{
    MembershipChangeFacts facts = membershipFacts(event, inferred);
    std::optional<QString> candidate = facts.newDisplayName;
    if (!candidate)
        candidate = facts.previousDisplayName;
    facts.targetName = resolveMembershipName(facts.targetId, candidate, names.identities);
    facts.actorName = resolveActorName(event, names);
    return describeMembershipChange(facts);
}

QString describeMembershipChange(const MembershipChangeFacts& facts)
{
    const QString membership = facts.newMembership.value_or(QString());
    const QString previous = facts.previousMembership.value_or(QString());
    const bool byAnother =
        !facts.senderId.isEmpty() && !facts.targetId.isEmpty() && facts.senderId != facts.targetId;
    const QString& target = facts.targetName;
    const QString& actor = facts.actorName;

    if (membership == u"join"_s) {
        if (previous != u"join"_s) {
            if (previous == u"invite"_s && facts.directInvite)
                return target + u" đã chấp nhận lời mời trò chuyện"_s;
            if (previous == u"invite"_s)
                return target + u" đã chấp nhận lời mời và tham gia nhóm"_s;
            return target + u" đã tham gia nhóm"_s;
        }
        if (facts.newDisplayName == facts.previousDisplayName) {
            if (facts.newAvatarUrl == facts.previousAvatarUrl)
                return {};
            return target + u" đã cập nhật ảnh đại diện"_s;
        }
        const QString oldName = facts.previousDisplayName.value_or(QString()).trimmed();
        const QString newName = facts.newDisplayName.value_or(QString()).trimmed();
        if (!oldName.isEmpty() && !newName.isEmpty())
            return oldName + u" đã đổi tên hiển thị thành "_s + newName;
        if (!newName.isEmpty())
            return target + u" đã đặt tên hiển thị thành "_s + newName;
        if (!oldName.isEmpty())
            return oldName + u" đã xoá tên hiển thị"_s;
        return target + u" đã cập nhật tên hiển thị"_s;
    }
    if (membership == u"invite"_s && facts.directInvite) {
        if (byAnother)
            return actor + u" đã mời "_s + target + u" trò chuyện"_s;
        return target + u" đã được mời trò chuyện"_s;
    }
    if (membership == u"invite"_s) {
        if (byAnother)
            return actor + u" đã mời "_s + target + u" vào nhóm"_s;
        return target + u" đã được mời vào nhóm"_s;
    }
    if (membership == u"leave"_s) {
        if (previous == u"invite"_s)
            return byAnother          ? actor + u" đã thu hồi lời mời của "_s + target
                   : facts.directInvite ? target + u" đã từ chối lời mời trò chuyện"_s
                                        : target + u" đã từ chối lời mời vào nhóm"_s;
        if (previous == u"ban"_s && byAnother)
            return actor + u" đã gỡ chặn cho "_s + target;
        if (byAnother)
            return actor + u" đã xóa "_s + target + u" khỏi nhóm"_s;
        return target + u" đã rời khỏi nhóm"_s;
    }
    if (membership == u"ban"_s) {
        if (byAnother)
            return actor + u" đã chặn "_s + target + u" khỏi nhóm"_s;
        return target + u" đã bị chặn khỏi nhóm"_s;
    }
    if (membership == u"knock"_s)
        return target + u" đã gửi yêu cầu tham gia nhóm"_s;
    return target + u" đã cập nhật trạng thái thành viên"_s;
}

QString resolveMembershipName(const QString& userId, const std::optional<QString>& name,
    const ViewerPeerIdentityStore* identities, const QString& fallback)
{
    std::optional<QString> chosen = name;
    if (DisplayNameSanitizer::isRawOrInvalid(chosen)) {
        chosen.reset();
        if (identities) {
            if (const auto remembered = identities->get(userId))
                chosen = remembered->displayName;
        }
        if (DisplayNameSanitizer::isRawOrInvalid(chosen))
            return DisplayNameSanitizer::cleanMatrixId(userId, fallback);
    }
    return chosen->trimmed();
}

QString resolveActorName(const matrix::Event& event, const MemberNameSources& names)
{
    const QString sender = event.sender();
    if (!sender.isEmpty() && names.room && sender == names.room->ownUserId())
        return u"Bạn"_s;
    std::optional<QString> name;
    if (names.room) {
        if (const auto member = names.room->state(u"m.room.member"_s, sender))
            name = memberEventText(*member, "displayname");
    }
    return resolveMembershipName(sender, name, names.identities, u"Một thành viên"_s);
}

bool hasExplicitPreviousMembership(const matrix::Event& event)
{
    if (!event.prevContent().empty())
        return true;
    return isNonEmptyObject(json::findMember(event.unsignedData(), "prev_content"))
        || isNonEmptyObject(json::findMember(event.content(), "prev_content"));
}

std::optional<QString> previousMembershipValue(const matrix::Event& event, const char* key)
{
    const nlohmann::json* sources[] = {
        &event.prevContent(),
        json::findMember(event.unsignedData(), "prev_content"),
        json::findMember(event.content(), "prev_content"),
    };
    for (const nlohmann::json* source : sources) {
        if (!source)
            continue;
        if (auto value = jsonValueText(json::findMember(*source, key)))
            return value;
    }
    return std::nullopt;
}

std::optional<QString> effectivePreviousMembershipValue(const matrix::Event& event, const char* key,
    const nlohmann::json* inferred)
{
    if (!inferred || hasExplicitPreviousMembership(event))
        return previousMembershipValue(event, key);
    return jsonValueText(json::findMember(*inferred, key));
}

InferredPrevContents inferMissingMembershipPrevContent(const std::vector<matrix::Event>& events)
{
    return inferMissingMembershipPrevContent(events, {});
}

InferredPrevContents inferMissingMembershipPrevContent(const std::vector<matrix::Event>& events,
    const std::vector<matrix::Event>& incomingOldestFirst)
{
    // Ids and types are compared as the events' JSON holds them (UTF-8): a room whose history is paged in
    // holds thousands of events, and only its member events need more than that.
    // 1. The loaded events oldest first, each id once.
    std::vector<matrix::Event> merged;
    merged.reserve(events.size());
    {
        std::unordered_set<std::string_view> seen;
        seen.reserve(events.size());
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (seen.insert(stringMemberView(it->json(), "event_id")).second)
                merged.push_back(*it);
        }
    }

    // 2. The incoming events merged in by id: a known event is replaced where it stands; a new one goes
    // before the first listed event that a later incoming event names, else where the last one went.
    std::vector<matrix::Event> incoming;
    QSet<QString> incomingSeen;
    for (const matrix::Event& event : incomingOldestFirst) {
        if (!incomingSeen.contains(event.id())) {
            incomingSeen.insert(event.id());
            incoming.push_back(event);
        }
    }
    const auto positionOf = [&merged](const QString& id) -> qsizetype {
        for (size_t i = 0; i < merged.size(); ++i) {
            if (merged[i].id() == id)
                return qsizetype(i);
        }
        return -1;
    };
    qsizetype insertAt = qsizetype(merged.size());
    for (size_t i = 0; i < incoming.size(); ++i) {
        const qsizetype listed = positionOf(incoming[i].id());
        if (listed >= 0) {
            merged[size_t(listed)] = incoming[i];
            insertAt = listed + 1;
            continue;
        }
        for (size_t later = i + 1; later < incoming.size(); ++later) {
            const qsizetype position = positionOf(incoming[later].id());
            if (position >= 0) {
                insertAt = position;
                break;
            }
        }
        insertAt = std::min(insertAt, qsizetype(merged.size()));
        merged.insert(merged.begin() + insertAt, incoming[i]);
        ++insertAt;
    }

    // 3. Walk oldest first, remembering each member's last content.
    const QString memberType = u"m.room.member"_s;
    QHash<QString, nlohmann::json> lastContent;
    InferredPrevContents inferred;
    // Each id's first place in the merged list, made when a member event first names the event it replaces.
    std::optional<std::unordered_map<std::string_view, qsizetype>> places;
    const auto placeOf = [&merged, &places](const QString& id) -> qsizetype {
        if (!places) {
            places.emplace();
            places->reserve(merged.size());
            for (size_t i = 0; i < merged.size(); ++i)
                places->emplace(stringMemberView(merged[i].json(), "event_id"), qsizetype(i));
        }
        const std::string wanted = json::toStdString(id);
        const auto found = places->find(std::string_view(wanted));
        return found == places->end() ? -1 : found->second;
    };
    for (const matrix::Event& event : merged) {
        if (stringMemberView(event.json(), "type") != "m.room.member")
            continue;
        const QString stateKey = event.stateKey().value_or(QString());
        if (stateKey.isEmpty())
            continue;
        std::optional<nlohmann::json> candidate;
        const QString replaced = event.replacesState();
        if (!replaced.isEmpty() && replaced != event.id()) {
            const qsizetype position = placeOf(replaced);
            if (position >= 0) {
                const matrix::Event& previous = merged[size_t(position)];
                if (previous.type() == memberType && previous.stateKey().value_or(QString()) == stateKey
                    && previous.id() != event.id())
                    candidate = previous.content();
            }
        }
        if (!candidate) {
            const auto last = lastContent.constFind(stateKey);
            if (last != lastContent.constEnd())
                candidate = *last;
        }
        if (candidate && !hasExplicitPreviousMembership(event))
            inferred.insert(event.id(), *candidate);
        lastContent.insert(stateKey, event.content());
    }
    return inferred;
}

const nlohmann::json* inferredFor(const InferredPrevContents& inferred, const QString& eventId)
{
    const auto found = inferred.constFind(eventId);
    return found == inferred.constEnd() ? nullptr : &found.value();
}

SystemNoticeKind membershipNoticeKind(const matrix::Event& event, const nlohmann::json* inferred)
{
    return classifyMembershipChange(membershipFacts(event, inferred));
}

SystemNoticeKind classifyMembershipChange(const MembershipChangeFacts& facts)
{
    const QString membership = facts.newMembership.value_or(QString());
    const QString previous = facts.previousMembership.value_or(QString());
    if (membership == u"join"_s) {
        if (previous != u"join"_s)
            return SystemNoticeKind::joinLeave;
        if (facts.newDisplayName != facts.previousDisplayName)
            return SystemNoticeKind::displayNameChange;
        if (facts.newAvatarUrl != facts.previousAvatarUrl)
            return SystemNoticeKind::avatarChange;
        return SystemNoticeKind::other;
    }
    if (membership == u"leave"_s) {
        const bool fromMembership =
            previous != u"leave"_s && previous != u"invite"_s && previous != u"ban"_s;
        if (fromMembership && facts.senderId == facts.targetId)
            return SystemNoticeKind::joinLeave;
    }
    return SystemNoticeKind::other;
}

std::optional<QString> membershipNotificationBody(const matrix::Event& event, const nlohmann::json* inferred,
    const MemberNameSources& names)
{
    if (event.type() != u"m.room.member"_s || memberEventText(event, "membership") != u"join"_s)
        return std::nullopt;
    if (effectivePreviousMembershipValue(event, "membership", inferred) == u"join"_s)
        return std::nullopt;
    const QString text = formatMembershipChange(event, inferred, names);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace zv
