#pragma once

#include "core/matrix/matrix_task.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zv {

struct MatrixPoll;

// One link found in a message body.
struct LinkItem
{
    QString url;
    QString senderName;
    QDateTime timestamp;
    QString eventId;

    friend bool operator==(const LinkItem&, const LinkItem&) = default;
};

// The room archive's tabs, in the order the tab bar shows them.
enum class MediaGalleryTab { photos = 0, files = 1, links = 2, polls = 3, tasks = 4 };

// The lists the archive shows, derived from the messages the client holds for one room: every list newest
// first, one flat sequence each. A tab's count is its list's full length.
struct MediaGalleryLists
{
    std::vector<TimelineMessage> all;
    std::vector<TimelineMessage> photos;
    std::vector<TimelineMessage> files;
    std::vector<LinkItem> links;
    std::vector<TimelineMessage> polls;
    // Every task message, also those without a parsed task (they count in the tab title but take no card).
    std::vector<TimelineMessage> tasks;

    int count(MediaGalleryTab tab) const;
};

// How the room archive sorts, names and measures what it shows. Pure functions of the messages.
namespace media_gallery {

inline constexpr int kTabCount = 5;
inline constexpr int kPhotoStep = 24;
inline constexpr int kFileStep = 20;
inline constexpr int kLinkStep = 20;
// A poll card lists at most this many options.
inline constexpr int kPollOptionsShown = 3;

// The tab a requested index opens: clamped to 0..4.
MediaGalleryTab tabForIndex(int index);
int pagingStep(MediaGalleryTab tab);

// A picture or video: its kind, its MIME type, a picture or video name, or any other attachment whose name is
// not a known document (audio excepted).
bool isImageOrVideo(const TimelineMessage& message);
// A video by its kind, MIME type or name: its cell shows the video marks.
bool isVideo(const TimelineMessage& message);
// A document or file: not a picture or video, not audio nor a poll; a file message, a message with a file
// name, or a body that ends in a known document extension.
bool isDocumentOrFile(const TimelineMessage& message);
// Every http:// or https:// address (lower-case scheme, up to white space, "<", ">" or a double quote) of the
// bodies of messages that are neither empty nor redacted, in message order, then in order of appearance.
std::vector<LinkItem> extractLinks(const std::vector<TimelineMessage>& messages);

// The cached messages followed by the live timeline's, one per event id (the timeline's copy wins), newest
// first.
std::vector<TimelineMessage> mergeMessages(const std::vector<TimelineMessage>& cached,
    const std::vector<TimelineMessage>& timeline);
MediaGalleryLists buildLists(const std::vector<TimelineMessage>& cached, const std::vector<TimelineMessage>& timeline);

// The name a file row shows: the file name, else the body.
QString displayName(const TimelineMessage& message);
// The text after the last "." of the name, upper-cased and cut to four characters; "FILE" without a ".".
QString fileBadge(const QString& name);

// A poll that was closed or whose end time has passed; a message without a parsed poll is open.
bool isPollEnded(const MatrixPoll* poll, const QDateTime& now);
// The option's share of the poll's votes (0 when nobody voted) and the same as a whole percentage, halves up.
double pollShare(int votes, int total);
int pollPercent(int votes, int total);
// "<votes> phiếu (<p>%)".
QString pollOptionLine(int votes, int total);

// The status a press on a task's toggle asks for: pending for a completed task, completed for every other one.
TaskStatus toggledStatus(TaskStatus status);

// How many entries a paged tab shows after a press of its button: the step more.
int grownCount(int shown, MediaGalleryTab tab);

// "dd/MM HH:mm" of a photo cell.
QString cellTime(const QDateTime& time);
// "<sender name> • <relative time>".
QString senderLine(const QString& senderName, const QDateTime& time, const QDateTime& now);

} // namespace media_gallery

} // namespace zv
