#include "features/chat_room/bubbles/message_bubble_rules.h"

#include "core/matrix/rooms/message_bodies.h"
#include "core/media/media_filename_sanitizer.h"
#include "core/notifications/media_caption_extractor.h"
#include "core/utils/chat_clock_format.h"
#include "core/utils/contact_link_hosts.h"
#include "core/utils/file_size_text.h"
#include "core/utils/html_unescape_util.h"
#include "platform/json/qt_json.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool endsWithAnyOf(const QString& name, std::initializer_list<const char16_t*> suffixes)
{
    for (const char16_t* suffix : suffixes) {
        if (name.endsWith(QStringView(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool hasMediaUrl(const TimelineMessage& message)
{
    return message.mediaUrl && !message.mediaUrl->isEmpty();
}

// The pictographic code points between U+2000 and U+3300; the rest of that block (punctuation such as "…",
// arrows such as "→", letter-like and CJK symbols) is text.
constexpr std::array<std::pair<char16_t, char16_t>, 49> kPictographs{{
    {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139}, {0x2194, 0x2199}, {0x21A9, 0x21AA},
    {0x231A, 0x231B}, {0x2328, 0x2328}, {0x2388, 0x2388}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA},
    {0x24C2, 0x24C2}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2605},
    {0x2607, 0x2612}, {0x2614, 0x2685}, {0x2690, 0x2705}, {0x2708, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
    {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2767}, {0x2795, 0x2797},
    {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
    // The zero-width joiner that binds emoji sequences.
    {0x200D, 0x200D},
}};

bool isPictograph(char16_t unit)
{
    return std::any_of(kPictographs.begin(), kPictographs.end(),
                       [unit](const auto& range) { return unit >= range.first && unit <= range.second; });
}

bool isEmojiUnitSequence(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit == 0x00A9 || unit == 0x00AE)
            continue;
        if (unit >= 0x2000 && unit <= 0x3300) {
            if (!isPictograph(unit))
                return false;
            continue;
        }
        if ((unit == 0xD83C || unit == 0xD83D || unit == 0xD83E) && i + 1 < text.size()) {
            const char16_t next = text.at(i + 1).unicode();
            if (next >= 0xD000 && next <= 0xDFFF) {
                ++i;
                continue;
            }
        }
        return false;
    }
    return !text.isEmpty();
}

QString shortestDecimal(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += u".0"_s;
    return text;
}

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* word : words) {
        if (text.contains(QStringView(word)))
            return true;
    }
    return false;
}

} // namespace

bool MessageBubbleRules::isOnlyEmoji(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.toUcs4().size() > 4)
        return false;
    return isEmojiUnitSequence(trimmed);
}

bool MessageBubbleRules::isMediaMessage(const TimelineMessage& message)
{
    if (message.type == MessageType::image || message.type == MessageType::video)
        return true;
    if (!hasMediaUrl(message))
        return false;
    if (endsWithAnyOf(message.filename.value_or(QString()),
                      {u".png", u".jpg", u".jpeg", u".webp", u".gif", u".heic", u".mp4", u".mov"}))
        return true;
    return message.type != MessageType::audio && message.type != MessageType::file;
}

QColor MessageBubbleRules::getUserColor(const QString& name, const QColor& primary)
{
    static const std::array<QColor, 8> palette{QColor(0x2E7D32), QColor(0x8E24AA), QColor(), QColor(0xD84315),
                                              QColor(0x00838F), QColor(0xC2185B), QColor(0x4527A0), QColor(0x0288D1)};
    if (name.isEmpty())
        return palette[0];
    unsigned sum = 0;
    for (const QChar unit : name)
        sum += unit.unicode();
    const unsigned index = sum % 8;
    return index == 2 ? primary : palette[index];
}

std::optional<QString> MessageBubbleRules::captionOf(const TimelineMessage& message, bool oneLine)
{
    nlohmann::json content{{"body", platform::json::toStdString(message.body)}};
    if (message.filename)
        content["filename"] = platform::json::toStdString(*message.filename);
    return oneLine ? MediaCaptionExtractor::extract(content) : MediaCaptionExtractor::extractForDisplay(content);
}

BubbleClassification MessageBubbleRules::classify(const TimelineMessage& message, bool enableBigEmoji)
{
    BubbleClassification c;
    const MessageType kind = message.type;
    c.hasMedia = hasMediaUrl(message);
    c.image = endsWithAnyOf(message.filename.value_or(QString()), {u".png", u".jpg", u".jpeg", u".webp", u".gif", u".heic"})
              || kind == MessageType::image
              || (c.hasMedia && kind != MessageType::video && kind != MessageType::audio && kind != MessageType::file);
    c.voice = kind == MessageType::audio && !c.image && c.hasMedia;
    c.video = kind == MessageType::video && !c.image && c.hasMedia;
    c.file = (kind == MessageType::file || kind == MessageType::video || kind == MessageType::audio) && !c.image
             && !c.voice && !c.video;
    if (!c.image && !c.voice && !c.video && !c.file) {
        const QString trimmed = message.body.trimmed();
        if (kind == MessageType::encrypted)
            c.undecryptable = true;
        else if (!trimmed.isEmpty())
            c.undecryptable = MessageBodies::isUndecryptedTextImpl(trimmed);
        else
            c.undecryptable = !c.hasMedia || MessageBodies::isUndecryptedTextImpl(message.body);
    }
    c.bigEmoji = enableBigEmoji && !c.image && !c.file && !c.undecryptable && isOnlyEmoji(message.body);
    if (c.image || c.video || c.file)
        c.caption = captionOf(message, false);
    c.mediaLike = c.image || c.file || c.voice || c.video || kind == MessageType::location || kind == MessageType::poll
                  || isForwardedFileMessage(message.body);
    return c;
}

BubbleContent MessageBubbleRules::contentOf(const TimelineMessage& message, const BubbleClassification& c)
{
    if (message.callHistory)
        return BubbleContent::callCard;
    if (message.isSystemNotice)
        return BubbleContent::noticePill;
    if (c.bigEmoji)
        return BubbleContent::bigEmoji;
    if (message.isRedacted || message.type == MessageType::redacted)
        return BubbleContent::redacted;
    if (c.undecryptable)
        return BubbleContent::undecryptable;
    if (message.type == MessageType::poll && message.poll)
        return BubbleContent::poll;
    if (message.type == MessageType::task && message.task)
        return BubbleContent::task;
    if (c.image)
        return BubbleContent::image;
    if (c.voice)
        return BubbleContent::voice;
    if (c.video)
        return BubbleContent::video;
    if (message.type == MessageType::location)
        return BubbleContent::location;
    if (c.file)
        return BubbleContent::file;
    if (!message.isMe && isForwardedFileMessage(message.body))
        return BubbleContent::forwardedFile;
    return BubbleContent::text;
}

bool MessageBubbleRules::isTapSelectable(const TimelineMessage& message, const BubbleClassification& c)
{
    return !c.undecryptable && !message.isRedacted && message.type != MessageType::redacted && !c.mediaLike;
}

bool MessageBubbleRules::showsTimeLine(const TimelineMessage& message, const BubbleClassification& c, bool lastInGroup,
                                       bool sameMinuteAsNext, bool hasReceipts, bool alwaysShowTimestamps)
{
    return alwaysShowTimestamps || lastInGroup || !sameMinuteAsNext || c.mediaLike || hasReceipts
           || message.editedEventId.has_value() || (message.isMe && message.status != MessageStatus::synced);
}

MessageBubbleRules::Corners MessageBubbleRules::corners(qreal bubbleRadius, bool isMine, bool firstInGroup, bool lastInGroup)
{
    const qreal full = bubbleRadius;
    const qreal tight = std::clamp(bubbleRadius / 4, 3.0, 6.0);
    const qreal top = firstInGroup ? full : tight;
    const qreal bottom = lastInGroup ? full : tight;
    if (isMine)
        return Corners{full, top, full, bottom};
    return Corners{top, full, bottom, full};
}

qreal MessageBubbleRules::maxBubbleWidth(qreal windowWidth)
{
    if (windowWidth <= 0)
        return 0;
    if (windowWidth <= 760)
        return windowWidth;
    return std::min(0.62 * windowWidth, 620.0);
}

NoticeClass MessageBubbleRules::noticeClassOf(const QString& body)
{
    const QString text = body.trimmed();
    if (containsAny(text, {u"đã tham gia", u"vào nhóm", u"đã mời", u"được mời", u"đã chấp nhận"}))
        return NoticeClass::joined;
    if (containsAny(text, {u"đã rời", u"đã xóa", u"bị chặn", u"khỏi nhóm", u"đã từ chối", u"đã thu hồi"}))
        return NoticeClass::left;
    if (containsAny(text, {u"tên hiển thị", u"cập nhật ảnh đại diện"}))
        return NoticeClass::profile;
    return NoticeClass::other;
}

QString MessageBubbleRules::noticeText(const QString& body)
{
    static const QRegularExpression tag(u"<[^>]*>"_s);
    return HtmlUnescapeUtil::unescape(QString(body.trimmed()).remove(tag).trimmed());
}

std::optional<QString> MessageBubbleRules::fileSizeText(std::optional<qint64> bytes)
{
    if (!bytes)
        return std::nullopt;
    return formatFileSize(*bytes);
}

bool MessageBubbleRules::isForwardedFileMessage(const QString& body)
{
    if (!body.contains(u"📎 [Tệp:"_s) && !body.contains(u"📎 [Tập tin:"_s))
        return false;
    if (body.contains(u"http://"_s) || body.contains(u"https://"_s))
        return true;
    return body.contains(u"/_matrix/media/"_s);
}

ForwardedFile MessageBubbleRules::parseForwardedFile(const QString& body)
{
    static const QRegularExpression from(u"📌\\s*\\[Chuyển tiếp(?: từ)?\\s*([^\\]]+)\\]"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fileTag(u"📎\\s*\\[(?:Tệp|Tập tin):\\s*([^\\]]+)\\]"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression link(u"https?:\\/\\/[^\\s]+"_s);
    ForwardedFile file;
    if (const auto match = from.match(body); match.hasMatch())
        file.forwarder = match.captured(1).trimmed();
    if (const auto match = fileTag.match(body); match.hasMatch())
        file.name = match.captured(1).trimmed();
    if (file.name.isEmpty())
        file.name = u"Tệp tài liệu"_s;
    if (const auto match = link.match(body); match.hasMatch())
        file.link = match.captured(0);
    return file;
}

std::optional<QString> MessageBubbleRules::forwardedFileMxc(
    const ForwardedFile& file, const std::function<std::optional<QString>(const QUrl&)>& homeserverMediaMxc)
{
    if (!file.link || !homeserverMediaMxc)
        return std::nullopt;
    const QUrl url(*file.link, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s) || url.host().isEmpty())
        return std::nullopt;
    return homeserverMediaMxc(url);
}

QString MessageBubbleRules::forwardedFileSaveName(const ForwardedFile& file)
{
    return MediaFilenameSanitizer::sanitize(file.name, QString());
}

QString MessageBubbleRules::formatBubbleTimestamp(const QDateTime& time, bool withDate, const QDateTime& now,
                                                  bool twelveHour)
{
    const QDateTime local = time.toLocalTime();
    const QString clock = ChatClockFormat::clock(local, twelveHour);
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    if (!withDate || day == today)
        return clock;
    const QString dayMonth = u"%1/%2"_s.arg(day.day(), 2, 10, QChar(u'0')).arg(day.month(), 2, 10, QChar(u'0'));
    if (day.year() == today.year())
        return clock + u" • "_s + dayMonth;
    return clock + u" • "_s + dayMonth + u'/' + QString::number(day.year());
}

LocationCard MessageBubbleRules::parseLocation(const QString& body, const QString& mapsHost)
{
    static const QRegularExpression geo(u"geo:(-?\\d+(?:\\.\\d+)?),(-?\\d+(?:\\.\\d+)?)"_s);
    static const QRegularExpression firstLink(u"https?:\\/\\/[^\\s]+"_s);
    LocationCard card;
    if (const auto match = geo.match(body); match.hasMatch()) {
        bool latOk = false;
        bool lonOk = false;
        const double latitude = match.captured(1).toDouble(&latOk);
        const double longitude = match.captured(2).toDouble(&lonOk);
        if (latOk && lonOk && std::isfinite(latitude) && std::isfinite(longitude)) {
            card.latitude = latitude;
            card.longitude = longitude;
        }
    }
    for (const QString& line : body.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(u"geo:"_s)) {
            card.title = trimmed;
            break;
        }
    }
    if (card.title.isEmpty())
        card.title = u"Vị trí đã chia sẻ"_s;

    if (card.latitude) {
        QUrl maps(mapsHost.isEmpty() ? ContactLinkHosts::mapsBaseUrl() : mapsHost);
        maps.setPath(u"/maps/search/"_s);
        maps.setQuery(u"api=1&query="_s + shortestDecimal(*card.latitude) + u','
                      + shortestDecimal(*card.longitude));
        if (maps.isValid() && (maps.scheme() == u"https"_s || maps.scheme() == u"http"_s))
            card.link = maps;
        card.subtitle = u"Toạ độ: "_s + QString::number(*card.latitude, 'f', 4) + u", "_s
                        + QString::number(*card.longitude, 'f', 4) + u" • Mở bản đồ"_s;
    } else {
        // Only the first web address of the body is ever opened, never the body itself.
        if (const auto match = firstLink.match(body); match.hasMatch()) {
            const QUrl url(match.captured(0), QUrl::StrictMode);
            if (url.isValid() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s) && !url.host().isEmpty())
                card.link = url;
        }
        card.subtitle = u"Chạm để xem vị trí trên bản đồ"_s;
    }
    if (card.link)
        card.linkHost = card.link->host();
    return card;
}

} // namespace zv
