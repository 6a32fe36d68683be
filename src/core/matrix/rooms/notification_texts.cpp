#include "core/matrix/rooms/notification_texts.h"

#include "core/matrix/room_service.h"
#include "core/matrix/rooms/media_urls.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_texts.h"
#include "core/notifications/media_caption_extractor.h"
#include "core/utils/display_name_sanitizer.h"
#include "core/utils/html_unescape_util.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/room.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace json = platform::json;

const QString& secureMessageText()
{
    static const QString text = u"🔒 Tin nhắn bảo mật"_s;
    return text;
}

bool isReadableBody(const QString& text)
{
    return !text.isEmpty() && !MessageBodies::isUndecryptedTextImpl(text);
}

// "m.sticker" for a sticker, else its msgtype when text, else "m.text".
QString decryptedKind(const matrix::Event& event)
{
    if (event.type() == u"m.sticker"_s)
        return u"m.sticker"_s;
    return json::optString(event.content(), "msgtype").value_or(u"m.text"_s);
}

} // namespace

namespace {

// Runs of white space as one space, without white space at either end. ASCII white space is collapsed here; a text
// with white space beyond ASCII goes through `pattern` (\s+ over Unicode properties), which knows every kind.
QString collapseWhiteSpace(const QString& text, const QRegularExpression& pattern)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80 && (c.isSpace() || unit == 0x180E)) {
            QString line = text;
            return line.replace(pattern, u" "_s).trimmed();
        }
        if (unit == u' ' || (unit >= 0x09 && unit <= 0x0D)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) {
            out += u' ';
            pendingSpace = false;
        }
        out += c;
    }
    return out;
}

} // namespace

QString formatNotificationBody(const QString& text)
{
    static const QString fallback = u"Bạn có tin nhắn mới"_s;
    static const QRegularExpression replyBlock(u"<(?:mx_reply|mx-reply)>[\\s\\S]*?<\\/(?:mx_reply|mx-reply)>"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blockquote(u"<blockquote\\b[^>]*>[\\s\\S]*?<\\/blockquote>"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(u"<[^>]+>"_s);
    static const QRegularExpression whiteSpace(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    if (text.isEmpty())
        return fallback;
    QString line = text;
    // Every block and tag starts with "<": most bodies have none to remove.
    const bool markup = line.contains(u'<');
    if (markup) {
        line.remove(replyBlock);
        line.remove(blockquote);
    }
    line = cleanQuoteFallback(line);
    if (markup)
        line.remove(tag);
    line = HtmlUnescapeUtil::unescape(line);
    line = collapseWhiteSpace(line, whiteSpace);
    return line.isEmpty() ? fallback : line;
}

QString MatrixRoomService::formatNotificationBody(const QString& text)
{
    return zv::formatNotificationBody(text);
}

QString invitationInviterName(const matrix::Room* room, const QString& inviterId)
{
    std::optional<QString> name;
    if (room) {
        if (const auto member = room->member(inviterId); member && !member->rawDisplayName().isEmpty())
            name = member->rawDisplayName();
    }
    if (DisplayNameSanitizer::isRawOrInvalid(name))
        return DisplayNameSanitizer::cleanMatrixId(inviterId, u"Người dùng"_s);
    return *name;
}

QString invitationRoomName(const matrix::Room* room, bool isDirect, const QString& inviterName)
{
    QString name = room ? room->name().trimmed() : QString();
    std::optional<QString> shown = name;
    if (name.isEmpty() || name.startsWith(u'!'))
        shown = room ? std::optional<QString>(room->displayName()) : std::nullopt;
    if (DisplayNameSanitizer::isRawOrInvalid(shown))
        return isDirect ? inviterName : DisplayNameSanitizer::defaultRoomName();
    return *shown;
}

NotificationText invitationNotification(bool isDirect, const QString& inviterName, const QString& roomName)
{
    if (isDirect)
        return {u"Lời mời kết nối mới"_s, u"👋 "_s + inviterName + u" đã gửi lời mời kết nối trò chuyện với bạn."_s};
    return {u"Lời mời tham gia nhóm"_s,
        u"👥 "_s + inviterName + u" đã mời bạn tham gia nhóm \""_s + roomName + u"\"."_s};
}

QString notificationRoomName(const matrix::Room* room, NotificationRoomNameUse use)
{
    const QString fallback =
        use == NotificationRoomNameUse::memberJoinBanner ? DisplayNameSanitizer::defaultRoomName() : QString();
    if (!room)
        return fallback;
    QString name;
    if (const auto state = room->state(u"m.room.name"_s))
        name = json::optString(state->content(), "name").value_or(QString()).trimmed();
    if (name.isEmpty() || name.startsWith(u'!'))
        name = room->displayName();
    return DisplayNameSanitizer::isRawOrInvalid(name) ? fallback : name;
}

NotificationSender notificationSender(const matrix::Room* room, const QString& senderId, const QString& homeserver)
{
    NotificationSender sender;
    std::optional<matrix::Member> user;
    if (room)
        user = room->memberOrBare(senderId);
    std::optional<QString> name;
    if (user && !user->rawDisplayName().isEmpty())
        name = user->rawDisplayName();
    if (!DisplayNameSanitizer::isRawOrInvalid(name)) {
        sender.name = *name;
    } else {
        QString localPart = senderId.section(u':', 0, 0);
        localPart.remove(u'@');
        const bool usable = !senderId.isEmpty() && !DisplayNameSanitizer::isRawOrInvalid(localPart);
        sender.name = usable ? localPart : DisplayNameSanitizer::defaultUserName();
    }
    if (user && !user->avatarUrl().isEmpty()) {
        sender.avatarMxc = user->avatarUrl();
        sender.avatarUrl = mxcToHttpUrl(user->avatarUrl(), homeserver);
    }
    return sender;
}

QString notificationMessagePreview(const matrix::Event& syncEvent, const matrix::Event* decrypted,
    const std::optional<QString>& decryptedBody, const QStringList& cachedBodies)
{
    const std::optional<QString> syncMsgtype = json::optString(syncEvent.content(), "msgtype");
    std::optional<QString> effective;
    if (decrypted)
        effective = json::optString(decrypted->content(), "msgtype");
    if (!effective)
        effective = syncMsgtype;
    if (!effective && decrypted)
        effective = decryptedKind(*decrypted);
    const std::optional<QString> decryptedType =
        decrypted ? std::optional<QString>(decryptedKind(*decrypted)) : std::nullopt;
    const auto matches = [&](const QString& kind) {
        return effective == kind || syncMsgtype == kind || decryptedType == kind;
    };
    const std::optional<QString> caption =
        MediaCaptionExtractor::extract(decrypted ? decrypted->content() : syncEvent.content());
    const auto withCaption = [&caption](const QString& icon, const QString& without) {
        return caption ? icon + u' ' + *caption : icon + u' ' + without;
    };

    if (matches(u"m.image"_s))
        return withCaption(u"📷"_s, u"Đã gửi một hình ảnh"_s);
    if (matches(u"m.file"_s))
        return withCaption(u"📎"_s, u"Đã gửi một tệp đính kèm"_s);
    if (matches(u"m.audio"_s))
        return u"🎤 Đã gửi một tin nhắn thoại"_s;
    if (matches(u"m.video"_s))
        return withCaption(u"🎥"_s, u"Đã gửi một video"_s);
    if (matches(u"m.location"_s))
        return u"📍 Đã chia sẻ vị trí"_s;
    if (decrypted && decrypted->type() == u"m.sticker"_s)
        return u"✨ Đã gửi một nhãn dán"_s;

    QString candidate;
    if (decrypted && decryptedBody && isReadableBody(*decryptedBody))
        candidate = cleanQuoteFallback(*decryptedBody);
    if (candidate.isEmpty()) {
        const QString body = json::optString(syncEvent.content(), "body").value_or(QString());
        if (isReadableBody(body))
            candidate = cleanQuoteFallback(body);
    }
    if (candidate.isEmpty()) {
        for (const QString& body : cachedBodies) {
            if (isReadableBody(body)) {
                candidate = body;
                break;
            }
        }
    }
    if (candidate.isEmpty() || MessageBodies::isUndecryptedTextImpl(candidate))
        return secureMessageText();
    return formatNotificationBody(candidate);
}

MessageNotificationText messageNotificationText(const QString& roomName, const QString& senderName,
    const QString& preview)
{
    const bool isGroupChat = !roomName.isEmpty() && roomName != senderName;
    if (isGroupChat)
        return {true, roomName, senderName + u": "_s + preview};
    return {false, senderName, preview};
}

} // namespace zv
