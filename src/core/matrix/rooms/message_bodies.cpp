#include "core/matrix/rooms/message_bodies.h"

#include "core/matrix/rooms/room_texts.h"
#include "core/services/app_log_service.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/room.h"

#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace json = platform::json;

std::optional<QString> contentString(const matrix::Event& event, const char* key)
{
    return json::optString(event.content(), key);
}

// The formatted body without its first reply block and a leading quote block; empty unless what is left is
// readable markup.
QString htmlCandidate(const std::optional<QString>& formattedBody)
{
    static const QRegularExpression replyBlock(u"<(?:mx_reply|mx-reply)>[\\s\\S]*?<\\/(?:mx_reply|mx-reply)>"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression leadingQuote(u"^<blockquote\\b[^>]*>[\\s\\S]*?<\\/blockquote>\\s*"_s,
        QRegularExpression::CaseInsensitiveOption);
    if (!formattedBody || formattedBody->trimmed().isEmpty())
        return {};
    QString html = *formattedBody;
    const QRegularExpressionMatch reply = replyBlock.match(html);
    if (reply.hasMatch())
        html.remove(reply.capturedStart(), reply.capturedLength());
    html = html.trimmed();
    if (html.startsWith(u"<blockquote"_s)) {
        const QRegularExpressionMatch quote = leadingQuote.match(html);
        if (quote.hasMatch())
            html.remove(quote.capturedStart(), quote.capturedLength());
        html = html.trimmed();
    }
    if (html.isEmpty() || MessageBodies::isUndecryptedTextImpl(html) || !containsHtmlMarkup(html))
        return {};
    return html;
}

bool isUsable(const QString& text)
{
    return !text.isEmpty() && !MessageBodies::isUndecryptedTextImpl(text);
}

bool endsWithAny(const QString& text, std::initializer_list<const char16_t*> suffixes)
{
    for (const char16_t* suffix : suffixes) {
        if (text.endsWith(QStringView(suffix)))
            return true;
    }
    return false;
}

} // namespace

const QString& MessageBodies::undecryptableText()
{
    static const QString text = u"🔒 Tin nhắn chưa thể giải mã"_s;
    return text;
}

const QString& MessageBodies::redactedText()
{
    static const QString text = u"Tin nhắn đã bị thu hồi"_s;
    return text;
}

MessageBodies::MessageBodies(Environment environment) : environment_(std::move(environment)) {}

void MessageBodies::setInferredPrevContentLookup(
    std::function<std::optional<nlohmann::json>(const QString& roomId, const QString& eventId)> lookup)
{
    environment_.inferredPrevContent = std::move(lookup);
}

void MessageBodies::setLocalStore(LocalBodyStore store)
{
    environment_.localStore = std::move(store);
}

QString MessageBodies::getMessageBody(const matrix::Event& event)
{
    if (event.isRedacted())
        return redactedText();

    const QString eventId = event.id();
    const std::optional<QString> formattedBody = contentString(event, "formatted_body");
    if (auto remembered = usableRemembered(cachedBody(eventId), formattedBody))
        return *remembered;
    if (auto stored = usableRemembered(storedBody(eventId), formattedBody)) {
        cacheDecryptedBody(eventId, *stored);
        return *stored;
    }

    QString candidate = htmlCandidate(formattedBody);
    bool usable = isUsable(candidate);
    // The next source is read only while the text found so far is not usable.
    const auto fallBackTo = [&candidate, &usable](const auto& readFallback) {
        if (usable)
            return;
        const std::optional<QString> fallback = readFallback();
        if (!fallback)
            return;
        candidate = *fallback;
        usable = isUsable(candidate);
    };
    fallBackTo([&event] { return std::optional<QString>(event.body()); });
    fallBackTo([&event] { return std::optional<QString>(contentString(event, "body").value_or(QString())); });
    fallBackTo([&event] { return std::optional<QString>(event.plainTextBody()); });
    fallBackTo([&event] { return contentString(event, "body"); });

    const QString type = event.type();
    if (type == u"m.sticker"_s)
        return contentString(event, "body").value_or(u"Sticker"_s);
    if (type == u"m.room.member"_s) {
        std::shared_ptr<matrix::Room> room;
        if (environment_.room)
            room = environment_.room(event.roomId());
        std::optional<nlohmann::json> inferred;
        if (environment_.inferredPrevContent)
            inferred = environment_.inferredPrevContent(event.roomId(), eventId);
        return formatMembershipChange(event, inferred ? &*inferred : nullptr,
            MemberNameSources{room.get(), environment_.identities});
    }
    if (type == u"m.room.encryption"_s)
        return u"🔒 Đã bật mã hóa"_s;
    if (type == u"m.room.message"_s || type == u"m.room.encrypted"_s) {
        if (eventMessageType(event) != u"m.bad.encrypted"_s && usable) {
            remember(eventId, candidate);
            return candidate;
        }
        reportDecryptionFailure(event, candidate);
        return undecryptableText();
    }
    if (!usable)
        return undecryptableText();
    remember(eventId, candidate);
    return candidate;
}

MessageType MessageBodies::getMessageType(const matrix::Event& event)
{
    if (event.isRedacted())
        return MessageType::redacted;
    const QString eventId = event.id();
    if (const auto cached = cachedType(eventId);
        cached && *cached != MessageType::encrypted && *cached != MessageType::unknown)
        return *cached;

    const QString mt = eventMessageType(event);
    const QString ct = contentString(event, "msgtype").value_or(QString());
    const auto either = [&mt, &ct](const QString& msgtype) { return mt == msgtype || ct == msgtype; };
    const auto cache = [this, &eventId](MessageType type) {
        cacheDecryptedType(eventId, type);
        return type;
    };
    const QString type = event.type();

    if (either(u"m.image"_s) || type == u"m.sticker"_s)
        return cache(type == u"m.sticker"_s ? MessageType::sticker : MessageType::image);
    if (either(u"m.video"_s))
        return cache(MessageType::video);
    if (either(u"m.audio"_s))
        return cache(MessageType::audio);
    if (either(u"m.file"_s)) {
        QString mime;
        if (const nlohmann::json* info = json::findMember(event.content(), "info"))
            mime = json::readString(*info, "mimetype").toLower();
        const QString name =
            contentString(event, "filename").value_or(contentString(event, "body").value_or(QString())).toLower();
        if (mime.startsWith(u"image/"_s)
            || endsWithAny(name, {u".png", u".jpg", u".jpeg", u".gif", u".webp", u".bmp", u".heic", u".heif", u".svg"}))
            return cache(MessageType::image);
        if (mime.startsWith(u"video/"_s)
            || endsWithAny(name, {u".mp4", u".mov", u".avi", u".mkv", u".webm", u".flv", u".3gp", u".m4v"}))
            return cache(MessageType::video);
        if (mime.startsWith(u"audio/"_s)
            || endsWithAny(name, {u".mp3", u".m4a", u".aac", u".ogg", u".wav", u".opus", u".flac"}))
            return cache(MessageType::audio);
        return cache(MessageType::file);
    }
    if (either(u"m.text"_s))
        return cache(MessageType::text);
    if (either(u"m.notice"_s))
        return cache(MessageType::notice);
    if (either(u"m.emote"_s))
        return cache(MessageType::emote);
    if (either(u"m.location"_s))
        return cache(MessageType::location);
    if (json::findMember(event.content(), "url") || json::findMember(event.content(), "file"))
        return cache(MessageType::image);

    const bool readable = isUsable(getMessageBody(event));
    if (mt == u"m.bad.encrypted"_s && !readable)
        return MessageType::encrypted;
    if (type == u"m.room.encrypted"_s) {
        const MessageType kind = msgTypeToMessageType(mt);
        if (kind == MessageType::unknown || kind == MessageType::encrypted)
            return readable ? MessageType::text : MessageType::encrypted;
        return cache(kind);
    }
    if (type == u"m.room.message"_s)
        return msgTypeToMessageType(mt);
    if (type == u"m.sticker"_s)
        return MessageType::sticker;
    if (type == u"m.room.member"_s || type == u"m.room.name"_s || type == u"m.room.topic"_s
        || type == u"m.room.avatar"_s || type == u"m.room.encryption"_s)
        return MessageType::notice;
    return MessageType::text;
}

MessageType MessageBodies::msgTypeToMessageType(const QString& msgtype)
{
    static const QHash<QString, MessageType> kinds{
        {u"m.text"_s, MessageType::text},
        {u"m.image"_s, MessageType::image},
        {u"m.video"_s, MessageType::video},
        {u"m.audio"_s, MessageType::audio},
        {u"m.file"_s, MessageType::file},
        {u"m.location"_s, MessageType::location},
        {u"m.notice"_s, MessageType::notice},
        {u"m.emote"_s, MessageType::emote},
    };
    return kinds.value(msgtype, MessageType::unknown);
}

bool MessageBodies::isUndecryptedTextImpl(const QString& text)
{
    if (text.isEmpty())
        return true;
    static const QStringList markers{u"unable to decrypt"_s, u"chưa thể giải mã"_s,
        u"has not sent us the session"_s, u"has not sent us the keys"_s, u"the sender has not sent"_s,
        u"m.megolm"_s, u"m.bad.encrypted"_s, u"decryption error"_s, u"unknown inbound session"_s,
        u"not sent us the session"_s, u"badencrypted"_s, u"anyhowexception"_s, u"failed decrypting"_s,
        u"invalid mac"_s};
    // Most texts are ASCII: lowered byte by byte, they cannot hold the markers with other letters, and the
    // ASCII markers are found without building a lowered QString.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        static const std::vector<std::string> asciiMarkers = [] {
            std::vector<std::string> kept;
            for (const QString& marker : markers) {
                const QByteArray latin = marker.toLatin1();
                if (QString::fromLatin1(latin) == marker && std::all_of(latin.cbegin(), latin.cend(),
                                                                [](char c) { return uchar(c) < 0x80; }))
                    kept.push_back(latin.toStdString());
            }
            return kept;
        }();
        std::string lowered(std::size_t(text.size()), '\0');
        std::transform(text.cbegin(), text.cend(), lowered.begin(), [](QChar c) {
            const char16_t u = c.unicode();
            return char(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u);
        });
        return std::any_of(asciiMarkers.cbegin(), asciiMarkers.cend(),
            [&lowered](const std::string& marker) { return lowered.find(marker) != std::string::npos; });
    }
    const QString lowered = text.toLower();
    for (const QString& marker : markers) {
        if (lowered.contains(marker))
            return true;
    }
    return false;
}

QString MessageBodies::eventMessageType(const matrix::Event& event)
{
    if (event.type() == u"m.sticker"_s)
        return u"m.sticker"_s;
    if (auto msgtype = contentString(event, "msgtype"))
        return *msgtype;
    // The library keeps an event it could not decrypt as ciphertext; it reads as a bad encrypted message
    // rather than a text whose body is the library's "unknown format" placeholder.
    if (matrix::isUndecrypted(event))
        return u"m.bad.encrypted"_s;
    return u"m.text"_s;
}

void MessageBodies::cacheDecryptedBody(const QString& eventId, const QString& body)
{
    if (eventId.isEmpty() || body.isEmpty())
        return;
    bodies_.insert(eventId, body);
}

void MessageBodies::cacheDecryptedType(const QString& eventId, MessageType type)
{
    if (eventId.isEmpty())
        return;
    types_.insert(eventId, type);
}

std::optional<QString> MessageBodies::cachedBody(const QString& eventId) const
{
    return bodies_.get(eventId);
}

std::optional<MessageType> MessageBodies::cachedType(const QString& eventId) const
{
    return types_.get(eventId);
}

std::optional<QString> MessageBodies::storedBody(const QString& eventId) const
{
    if (eventId.isEmpty() || !environment_.localStore.get)
        return std::nullopt;
    return environment_.localStore.get(eventId);
}

void MessageBodies::invalidateDecryptedBodyCache(const QStringList& eventIds)
{
    for (const QString& eventId : eventIds) {
        bodies_.remove(eventId);
        types_.remove(eventId);
        if (!eventId.isEmpty() && environment_.localStore.remove)
            environment_.localStore.remove(eventId);
    }
}

void MessageBodies::forgetDecryption(const QString& eventId)
{
    invalidateDecryptedBodyCache({eventId});
    reportedEvents_.remove(eventId);
}

void MessageBodies::reportDecryptionFailure(const matrix::Event& event, const QString& error)
{
    const QString eventId = event.id();
    if (reportedEvents_.contains(eventId))
        return;
    reportedEvents_.insert(eventId);
    const std::optional<QString> sessionId = contentString(event, "session_id");
    if (error.toLower().contains(u"has not sent us the session key"_s)) {
        const QString sessionKey = event.roomId() + u'|' + sessionId.value_or(u"null"_s);
        if (reportedSessions_.contains(sessionKey))
            return;
        reportedSessions_.insert(sessionKey);
    }
    const QString line = u"E2EE decrypt failure room=%1 event=%2 session=%3 senderKey=%4 algorithm=%5 "
                         u"messageType=%6 error=%7"_s
                             .arg(event.roomId(), eventId, sessionId.value_or(u"null"_s),
                                 contentString(event, "sender_key").value_or(u"missing"_s),
                                 contentString(event, "algorithm").value_or(u"missing"_s), eventMessageType(event),
                                 error);
    AppLogService::warn(line, {.details = std::nullopt, .tag = u"E2EE-DIAG"_s});
}

void MessageBodies::reset()
{
    bodies_.clear();
    types_.clear();
    reportedEvents_.clear();
    reportedSessions_.clear();
}

std::optional<QString> MessageBodies::usableRemembered(const std::optional<QString>& text,
    const std::optional<QString>& formattedBody) const
{
    if (!text || !isUsable(*text))
        return std::nullopt;
    // A plain body remembered before the formatted one arrived gives way to the markup.
    if (formattedBody && containsHtmlMarkup(*formattedBody) && !containsHtmlMarkup(*text))
        return std::nullopt;
    return text;
}

void MessageBodies::remember(const QString& eventId, const QString& body)
{
    cacheDecryptedBody(eventId, body);
    if (!eventId.isEmpty() && environment_.localStore.save)
        environment_.localStore.save(eventId, body);
}

} // namespace zv
