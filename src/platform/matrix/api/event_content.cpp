#include "platform/matrix/api/event_content.h"

#include "platform/json/qt_json.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;
using zv::platform::json::toStdString;

namespace matrix::content {

namespace {

constexpr const char* kHtmlFormat = "org.matrix.custom.html";

std::string str(const QString& text)
{
    return toStdString(text);
}

QString htmlEscape(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'&', u"&amp;"_s);
    escaped.replace(u'<', u"&lt;"_s);
    escaped.replace(u'>', u"&gt;"_s);
    escaped.replace(u'"', u"&quot;"_s);
    return escaped;
}

// A matrix.to link to an id; characters that would end the fragment or the attribute are encoded.
QString permalink(const QStringList& ids)
{
    QString link = u"https://matrix.to/#"_s;
    for (const QString& id : ids)
        link += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(id, "@:!$+=,"));
    return htmlEscape(link);
}

const ordered_json* member(const ordered_json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<QString> stringMember(const ordered_json& object, const char* key)
{
    const ordered_json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return zv::platform::json::toQString(value->get<std::string>());
}

bool takesReplyFallback(const ordered_json& content)
{
    const auto msgtype = stringMember(content, "msgtype");
    return msgtype && (*msgtype == u"m.text"_s || *msgtype == u"m.notice"_s || *msgtype == u"m.emote"_s)
        && stringMember(content, "body").has_value();
}

QString plainFallback(const ReplyTarget& target)
{
    const QStringList lines = stripPlainReplyFallback(target.body).split(u'\n');
    QString quoted;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        quoted += i == 0 ? u"> <"_s + target.sender + u"> "_s : u"> "_s;
        quoted += lines[i] + u'\n';
    }
    return quoted + u'\n';
}

QString htmlFallback(const ReplyTarget& target)
{
    const QString quotedHtml = target.formattedBody.isEmpty()
        ? htmlEscape(stripPlainReplyFallback(target.body)).replace(u'\n', u"<br>"_s)
        : stripHtmlReplyFallback(target.formattedBody);
    return u"<mx-reply><blockquote><a href=\""_s + permalink({target.roomId, target.eventId})
        + u"\">In reply to</a> <a href=\""_s + permalink({target.sender}) + u"\">"_s + htmlEscape(target.sender)
        + u"</a><br>"_s + quotedHtml + u"</blockquote></mx-reply>"_s;
}

ordered_json mediaSourceKey(const MediaSource& source)
{
    return source.isEncrypted() ? source.encryptedFile : ordered_json(str(source.url));
}

} // namespace

ordered_json Mentions::toJson() const
{
    ordered_json mentions = ordered_json::object();
    if (!userIds.isEmpty())
        mentions["user_ids"] = ordered_json(zv::platform::json::toJsonArray(userIds));
    if (room)
        mentions["room"] = true;
    return mentions;
}

void mergeExtra(ordered_json& content, const ordered_json& extra)
{
    if (!extra.is_object())
        return;
    for (const auto& [key, value] : extra.items())
        content[key] = value;
}

ordered_json text(const QString& body, const QString& formattedBody, const Mentions& mentions,
    const ordered_json& extra)
{
    ordered_json content = ordered_json::object();
    content["msgtype"] = "m.text";
    content["body"] = str(body);
    content["format"] = kHtmlFormat;
    content["formatted_body"] = str(formattedBody);
    content["m.mentions"] = mentions.toJson();
    mergeExtra(content, extra);
    return content;
}

ordered_json plain(const QString& body, const QString& msgtype, const ordered_json& extra)
{
    ordered_json content = ordered_json::object();
    content["msgtype"] = str(msgtype);
    content["body"] = str(body);
    mergeExtra(content, extra);
    return content;
}

ordered_json location(const QString& body, const QString& geoUri)
{
    ordered_json content = ordered_json::object();
    content["msgtype"] = "m.location";
    content["body"] = str(body);
    content["geo_uri"] = str(geoUri);
    return content;
}

QString stripPlainReplyFallback(const QString& body)
{
    if (!body.startsWith(u"> "_s))
        return body;
    const QStringList lines = body.split(u'\n');
    qsizetype first = 0;
    while (first < lines.size() && lines[first].startsWith(u"> "_s))
        ++first;
    if (first < lines.size() && lines[first].isEmpty())
        ++first;
    return lines.mid(first).join(u'\n');
}

QString stripHtmlReplyFallback(const QString& formattedBody)
{
    if (!formattedBody.startsWith(u"<mx-reply>"_s))
        return formattedBody;
    const QString closing = u"</mx-reply>"_s;
    const qsizetype end = formattedBody.indexOf(closing);
    return end < 0 ? formattedBody : formattedBody.mid(end + closing.size());
}

ordered_json withReply(ordered_json content, const ReplyTarget& target)
{
    if (!content.is_object())
        content = ordered_json::object();
    if (takesReplyFallback(content)) {
        const QString body = *stringMember(content, "body");
        content["body"] = str(plainFallback(target) + body);
        const auto format = stringMember(content, "format");
        const auto formatted = stringMember(content, "formatted_body");
        const QString html = format == QString::fromLatin1(kHtmlFormat) && formatted
            ? *formatted
            : htmlEscape(body).replace(u'\n', u"<br>"_s);
        content["format"] = kHtmlFormat;
        content["formatted_body"] = str(htmlFallback(target) + html);
    }
    ordered_json& relation = content["m.relates_to"];
    if (!relation.is_object())
        relation = ordered_json::object();
    relation["m.in_reply_to"] = ordered_json{{"event_id", str(target.eventId)}};
    return content;
}

ordered_json edit(const QString& targetEventId, const ordered_json& newContent)
{
    ordered_json content = ordered_json::object();
    if (const ordered_json* msgtype = member(newContent, "msgtype"))
        content["msgtype"] = *msgtype;
    content["body"] = str(u"* "_s + stringMember(newContent, "body").value_or(QString()));
    if (const ordered_json* format = member(newContent, "format"))
        content["format"] = *format;
    if (const auto formatted = stringMember(newContent, "formatted_body"))
        content["formatted_body"] = str(u"* "_s + *formatted);
    if (const ordered_json* mentions = member(newContent, "m.mentions"))
        content["m.mentions"] = *mentions;
    content["m.new_content"] = newContent.is_object() ? newContent : ordered_json::object();
    content["m.relates_to"] = ordered_json{{"rel_type", "m.replace"}, {"event_id", str(targetEventId)}};
    return content;
}

ordered_json reaction(const QString& targetEventId, const QString& key, const ordered_json& extra)
{
    ordered_json content = ordered_json::object();
    content["m.relates_to"] =
        ordered_json{{"rel_type", "m.annotation"}, {"event_id", str(targetEventId)}, {"key", str(key)}};
    mergeExtra(content, extra);
    return content;
}

ordered_json threadRelation(const QString& rootEventId, const std::optional<QString>& replyTo)
{
    const bool fallsBack = !replyTo || replyTo->isEmpty() || *replyTo == rootEventId;
    ordered_json relation = ordered_json::object();
    relation["rel_type"] = "m.thread";
    relation["event_id"] = str(rootEventId);
    relation["is_falling_back"] = fallsBack;
    relation["m.in_reply_to"] = ordered_json{{"event_id", str(fallsBack ? rootEventId : *replyTo)}};
    return relation;
}

ordered_json threadFallbackRelation(const QString& rootEventId)
{
    return threadRelation(rootEventId, std::nullopt);
}

ordered_json MediaInfo::toJson() const
{
    ordered_json info = ordered_json::object();
    if (!mimetype.isEmpty())
        info["mimetype"] = str(mimetype);
    if (size)
        info["size"] = *size;
    if (width)
        info["w"] = *width;
    if (height)
        info["h"] = *height;
    if (durationMs)
        info["duration"] = *durationMs;
    return info;
}

ordered_json media(const MediaMessage& message, const ordered_json& extra)
{
    ordered_json content = ordered_json::object();
    content["msgtype"] = str(message.msgtype);
    content["body"] = str(message.fileName);
    content["filename"] = str(message.fileName);
    content[message.source.isEncrypted() ? "file" : "url"] = mediaSourceKey(message.source);
    ordered_json info = message.info.toJson();
    if (message.thumbnail)
        info[message.thumbnail->isEncrypted() ? "thumbnail_file" : "thumbnail_url"] =
            mediaSourceKey(*message.thumbnail);
    if (message.thumbnailInfo)
        info["thumbnail_info"] = message.thumbnailInfo->toJson();
    content["info"] = std::move(info);
    mergeExtra(content, extra);
    return content;
}

ordered_json voiceMetadata(const VoiceMetadata& voice)
{
    ordered_json content = ordered_json::object();
    const bool hasDuration = voice.durationMs.has_value();
    if (voice.isVoice || voice.waveform || hasDuration) {
        ordered_json audio = ordered_json::object();
        if (voice.durationMs && *voice.durationMs > 0)
            audio["duration"] = *voice.durationMs;
        if (voice.waveform) {
            ordered_json samples = ordered_json::array();
            for (int sample : *voice.waveform)
                samples.push_back(std::clamp(sample, 0, 1024));
            audio["waveform"] = std::move(samples);
        }
        content["org.matrix.msc1767.audio"] = std::move(audio);
    }
    if (!voice.isVoice)
        return content;
    content["org.matrix.msc3245.voice"] = ordered_json::object();
    content["org.matrix.msc1767.file"] =
        ordered_json{{"name", str(voice.fileName)}, {"mimetype", str(voice.mimetype)}, {"size", voice.size}};
    content["org.matrix.msc1767.text"] = str(voice.text);
    content["org.matrix.msc1767.message"] =
        ordered_json::array({ordered_json{{"body", str(voice.text)}, {"mimetype", "text/plain"}}});
    return content;
}

} // namespace matrix::content
