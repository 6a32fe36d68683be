#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Builders for the contents of the events the client sends. Other clients and the application read these back
// as written, so each builder fixes its key order (nlohmann::ordered_json). Keys of `extra`, when given, are
// written last, over what the builder wrote.
namespace matrix::content {

// The m.mentions object: "user_ids" when the list is not empty, "room": true when the room is mentioned;
// an empty object when neither.
struct Mentions {
    QStringList userIds;
    bool room = false;

    nlohmann::ordered_json toJson() const;
};

// An m.text message with an HTML body, keys in this order: msgtype, body, format ("org.matrix.custom.html"),
// formatted_body, m.mentions.
nlohmann::ordered_json text(const QString& body, const QString& formattedBody, const Mentions& mentions,
    const nlohmann::ordered_json& extra = nullptr);

// A message without HTML: msgtype, body.
nlohmann::ordered_json plain(const QString& body, const QString& msgtype = QStringLiteral("m.text"),
    const nlohmann::ordered_json& extra = nullptr);

// An m.location message: msgtype, body, geo_uri.
nlohmann::ordered_json location(const QString& body, const QString& geoUri);

// The event a reply answers, as far as its fallback needs it.
struct ReplyTarget {
    QString roomId;
    QString eventId;
    QString sender;
    QString body;           // the replied-to event's plain body
    QString formattedBody;  // its HTML body when it has one (format org.matrix.custom.html)
};

// `content` made a reply to `target`: "m.relates_to"."m.in_reply_to"."event_id" (kept beside a relation the
// content already has) and, for m.text, m.notice and m.emote, the quoted fallback: the body gets the target's
// lines prefixed with "> " (the first with "<sender> "), then an empty line; the HTML body gets an <mx-reply>
// block with an "In reply to" link, the sender link and the quoted HTML. A fallback the target itself carries
// is dropped first, so replies do not nest quotes. Other keys keep their places.
nlohmann::ordered_json withReply(nlohmann::ordered_json content, const ReplyTarget& target);

// The body of a reply without the quoted fallback ("> " lines and the empty line after them).
QString stripPlainReplyFallback(const QString& body);
// The HTML body without its <mx-reply> block.
QString stripHtmlReplyFallback(const QString& formattedBody);

// An edit of `targetEventId` to `newContent`: msgtype, body "* " + new body, format and formatted_body
// "* " + new HTML body (when the new content has them), m.mentions (when it has them), m.new_content (the new
// content as given), m.relates_to {rel_type "m.replace", event_id}.
nlohmann::ordered_json edit(const QString& targetEventId, const nlohmann::ordered_json& newContent);

// An m.reaction: m.relates_to {rel_type "m.annotation", event_id, key}, then `extra` (e.g. keys naming the
// target's author).
nlohmann::ordered_json reaction(const QString& targetEventId, const QString& key,
    const nlohmann::ordered_json& extra = nullptr);

// The m.thread relation: rel_type, event_id (the root), is_falling_back, m.in_reply_to {event_id}.
// replyTo is the event answered inside the thread; without one (or when it is the root) the relation falls
// back to the root: is_falling_back true and m.in_reply_to the root.
nlohmann::ordered_json threadRelation(const QString& rootEventId, const std::optional<QString>& replyTo = std::nullopt);
// The same relation for attachments: always falling back to the root.
nlohmann::ordered_json threadFallbackRelation(const QString& rootEventId);

// Sizes and type of a media file or of its thumbnail; unset members are left out.
struct MediaInfo {
    QString mimetype;
    std::optional<qint64> size;
    std::optional<int> width;       // "w"
    std::optional<int> height;      // "h"
    std::optional<qint64> durationMs;  // "duration"

    nlohmann::ordered_json toJson() const;
};

// Where a media file lives: a plain mxc URI ("url"), or an encrypted file object ("file") of the encryption
// layer. Exactly one is used; the encrypted file wins when both are set.
struct MediaSource {
    QString url;
    nlohmann::ordered_json encryptedFile;  // null when the file is not encrypted

    bool isEncrypted() const { return !encryptedFile.is_null(); }
};

// An m.image, m.video, m.audio or m.file message.
struct MediaMessage {
    QString msgtype;   // "m.image", "m.video", "m.audio", "m.file"
    QString fileName;  // written as "body" and "filename"; a caption in `extra` replaces "body"
    MediaSource source;
    MediaInfo info;
    std::optional<MediaSource> thumbnail;  // "thumbnail_url" or "thumbnail_file" in "info"
    std::optional<MediaInfo> thumbnailInfo;
};

// Keys in this order: msgtype, body, filename, url or file, info {mimetype, size, w, h, duration,
// thumbnail_url or thumbnail_file, thumbnail_info}; then `extra` (caption, m.relates_to, voice keys).
nlohmann::ordered_json media(const MediaMessage& message, const nlohmann::ordered_json& extra = nullptr);

// The extensible-event keys of an audio or voice message.
struct VoiceMetadata {
    std::optional<qint64> durationMs;    // written when above 0
    std::optional<std::vector<int>> waveform;  // samples 0..1024 (clamped)
    bool isVoice = true;
    QString fileName;
    QString mimetype;
    qint64 size = 0;
    QString text;  // the text fallback, e.g. "Voice message (00:05)"
};

// "org.matrix.msc1767.audio" {duration, waveform}; for a voice message also "org.matrix.msc3245.voice" {},
// "org.matrix.msc1767.file" {name, mimetype, size}, "org.matrix.msc1767.text" and "org.matrix.msc1767.message"
// [{body, mimetype "text/plain"}]. An audio file that is not a voice message, without duration and waveform,
// gives an empty object.
nlohmann::ordered_json voiceMetadata(const VoiceMetadata& voice);

// Writes every key of `extra` (an object) over `content`; a key already present keeps its place.
void mergeExtra(nlohmann::ordered_json& content, const nlohmann::ordered_json& extra);

} // namespace matrix::content
