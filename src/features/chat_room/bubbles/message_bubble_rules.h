#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zv {

// What one message row shows, worked out once per row from the message alone.
struct BubbleClassification
{
    bool hasMedia = false;
    bool image = false;
    bool voice = false;
    bool video = false;
    bool file = false;
    bool undecryptable = false;
    bool bigEmoji = false;
    // Media, location, poll, or a forwarded-file text: no text selection, always a time line.
    bool mediaLike = false;
    // The caption under an image, video or file card.
    std::optional<QString> caption;
};

// The content drawn for a row, first match wins.
enum class BubbleContent {
    callCard,
    noticePill,
    bigEmoji,
    redacted,
    undecryptable,
    poll,
    task,
    image,
    voice,
    video,
    location,
    file,
    forwardedFile,
    text,
};

// The kind of a system notice, by the words of its text.
enum class NoticeClass { joined, left, profile, other };

// A forwarded-file text: "📌 [Chuyển tiếp từ <name>]", "📎 [Tệp: <file>]" and a link.
struct ForwardedFile
{
    QString forwarder;
    QString name;
    std::optional<QString> link;
};

// The location card of a location message.
struct LocationCard
{
    QString title;
    std::optional<double> latitude;
    std::optional<double> longitude;
    QString subtitle;
    // What a tap opens: the maps search of the coordinates, else the first http(s) address of the body.
    std::optional<QUrl> link;
    // The host of the link, shown as the card's tooltip so the user sees where a tap leads.
    QString linkHost;
};

// The pure rules of the conversation's rows: classification, grouping shapes, colours and the parsing of the
// texts that some bubbles read.
class MessageBubbleRules
{
public:
    MessageBubbleRules() = delete;

    // Recalled: the redacted flag, or the redacted kind.
    static bool isRecalled(const TimelineMessage& message)
    {
        return message.isRedacted || message.type == MessageType::redacted;
    }

    // The caption of a media message (body against file name); on one line and shortened when `oneLine`.
    static std::optional<QString> captionOf(const TimelineMessage& message, bool oneLine);

    static BubbleClassification classify(const TimelineMessage& message, bool enableBigEmoji);
    static BubbleContent contentOf(const TimelineMessage& message, const BubbleClassification& classification);

    // Short texts of at most four emoji (and ©, ®) draw big, without a bubble.
    static bool isOnlyEmoji(const QString& text);
    // The one media test of rows, reply banners and reply quotes.
    static bool isMediaMessage(const TimelineMessage& message);
    // The sender-name colour of a display name; `primary` is the theme's primary colour.
    static QColor getUserColor(const QString& name, const QColor& primary);

    // Whether the row can be selected by a tap.
    static bool isTapSelectable(const TimelineMessage& message, const BubbleClassification& classification);
    // Whether the time line shows under the row.
    static bool showsTimeLine(const TimelineMessage& message, const BubbleClassification& classification,
                              bool lastInGroup, bool sameMinuteAsNext, bool hasReceipts, bool alwaysShowTimestamps);

    // The corner radii of a bubble: the full radius, and the tight one of corners inside a group.
    struct Corners
    {
        qreal topLeft = 0;
        qreal topRight = 0;
        qreal bottomLeft = 0;
        qreal bottomRight = 0;
        friend bool operator==(const Corners&, const Corners&) = default;
    };
    static Corners corners(qreal bubbleRadius, bool isMine, bool firstInGroup, bool lastInGroup);
    // The widest a bubble may be in a window `windowWidth` px wide.
    static qreal maxBubbleWidth(qreal windowWidth);

    static NoticeClass noticeClassOf(const QString& body);
    // The shown text of a notice: tags removed, trimmed, character references decoded (after the tags, so
    // decoded tags stay text).
    static QString noticeText(const QString& body);

    // The size as the send sheet writes it (formatFileSize: "25 B", "1.5 KB", "1.50 MB"); none without a size.
    static std::optional<QString> fileSizeText(std::optional<qint64> bytes);

    static bool isForwardedFileMessage(const QString& body);
    static ForwardedFile parseForwardedFile(const QString& body);
    // The mxc address a forwarded file's link may be downloaded from: only a link on the signed-in
    // homeserver's own media paths, as `homeserverMediaMxc` (the media layer's test) turns it into an mxc URI;
    // none for any other link, so a forwarded text never makes the client fetch a foreign address.
    static std::optional<QString> forwardedFileMxc(
        const ForwardedFile& file, const std::function<std::optional<QString>(const QUrl&)>& homeserverMediaMxc);
    // The local name a forwarded file is saved under.
    static QString forwardedFileSaveName(const ForwardedFile& file);

    // The time under a bubble: the clock, and with `withDate` for another day " • dd/MM" (this year) or
    // " • dd/MM/yyyy" (another year). Days are compared as local calendar dates.
    static QString formatBubbleTimestamp(const QDateTime& time, bool withDate, const QDateTime& now, bool twelveHour);

    // `mapsHost` is the maps site's base address (it accepts "/maps/search/?api=1&query=<lat>,<lon>"); the
    // deployment's map service (ContactLinkHosts::mapsBaseUrl) when empty.
    static LocationCard parseLocation(const QString& body, const QString& mapsHost = {});
};

} // namespace zv
