#include "features/media_gallery/media_gallery_rules.h"

#include "core/matrix/matrix_poll.h"
#include "core/time/relative_time.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

int MediaGalleryLists::count(MediaGalleryTab tab) const
{
    switch (tab) {
    case MediaGalleryTab::photos:
        return int(photos.size());
    case MediaGalleryTab::files:
        return int(files.size());
    case MediaGalleryTab::links:
        return int(links.size());
    case MediaGalleryTab::polls:
        return int(polls.size());
    case MediaGalleryTab::tasks:
        return int(tasks.size());
    }
    return 0;
}

namespace media_gallery {

namespace {

bool endsWithAny(const QString& name, std::initializer_list<const char16_t*> extensions)
{
    return std::any_of(extensions.begin(), extensions.end(),
        [&name](const char16_t* extension) { return name.endsWith(QStringView(extension)); });
}

bool isVideoName(const QString& lowerName)
{
    return endsWithAny(lowerName, {u".mp4", u".mov", u".avi", u".mkv", u".webm", u".flv", u".m4v", u".3gp"});
}

bool isPictureOrVideoName(const QString& lowerName)
{
    return isVideoName(lowerName)
           || endsWithAny(lowerName, {u".png", u".jpg", u".jpeg", u".gif", u".webp", u".bmp", u".heic", u".heif",
                                         u".svg"});
}

// The documents an attachment without a picture or video kind is told apart by.
bool isKnownDocumentName(const QString& lowerName)
{
    return endsWithAny(lowerName, {u".pdf", u".doc", u".docx", u".xls", u".xlsx", u".ppt", u".pptx", u".txt",
                                      u".md", u".markdown", u".csv", u".zip", u".rar", u".7z", u".apk", u".exe"});
}

// The documents a body names (a text message holding a file name).
bool isDocumentBody(const QString& lowerBody)
{
    return endsWithAny(lowerBody, {u".pdf", u".doc", u".docx", u".xls", u".xlsx", u".ppt", u".pptx", u".txt",
                                      u".csv", u".zip", u".rar", u".7z", u".tar", u".gz", u".apk", u".exe",
                                      u".dmg", u".iso", u".json", u".xml", u".html"});
}

bool isRedacted(const TimelineMessage& message)
{
    return message.isRedacted || message.type == MessageType::redacted;
}

bool isPollMessage(const TimelineMessage& message)
{
    return message.type == MessageType::poll || message.poll != nullptr;
}

bool isTaskMessage(const TimelineMessage& message)
{
    return message.type == MessageType::task || message.task != nullptr;
}

} // namespace

MediaGalleryTab tabForIndex(int index)
{
    return MediaGalleryTab(std::clamp(index, 0, kTabCount - 1));
}

int pagingStep(MediaGalleryTab tab)
{
    switch (tab) {
    case MediaGalleryTab::photos:
        return kPhotoStep;
    case MediaGalleryTab::files:
        return kFileStep;
    case MediaGalleryTab::links:
        return kLinkStep;
    case MediaGalleryTab::polls:
    case MediaGalleryTab::tasks:
        break;
    }
    return 0;
}

QString displayName(const TimelineMessage& message)
{
    if (message.filename && !message.filename->isEmpty())
        return *message.filename;
    return message.body;
}

bool isImageOrVideo(const TimelineMessage& message)
{
    if (message.type == MessageType::image || message.type == MessageType::video)
        return true;
    const QString mime = message.mimetype.value_or(QString()).toLower();
    if (mime.startsWith(u"image/"_s) || mime.startsWith(u"video/"_s))
        return true;
    const QString name = displayName(message).toLower();
    if (isPictureOrVideoName(name))
        return true;
    const bool hasMedia = message.mediaUrl && !message.mediaUrl->isEmpty();
    return hasMedia && message.type != MessageType::audio && !isKnownDocumentName(name);
}

bool isVideo(const TimelineMessage& message)
{
    if (message.type == MessageType::video)
        return true;
    if (message.mimetype && message.mimetype->toLower().startsWith(u"video/"_s))
        return true;
    return isVideoName(displayName(message).toLower());
}

bool isDocumentOrFile(const TimelineMessage& message)
{
    if (isImageOrVideo(message))
        return false;
    if (message.type == MessageType::audio || isPollMessage(message))
        return false;
    if (message.type == MessageType::file)
        return true;
    if (message.filename && !message.filename->isEmpty())
        return true;
    return isDocumentBody(message.body.toLower());
}

std::vector<LinkItem> extractLinks(const std::vector<TimelineMessage>& messages)
{
    static const QRegularExpression link(u"https?://[^\\s<>\"]+"_s);
    std::vector<LinkItem> links;
    for (const TimelineMessage& message : messages) {
        if (message.body.isEmpty() || isRedacted(message))
            continue;
        auto matches = link.globalMatch(message.body);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            links.push_back({match.captured(0), message.senderName, message.timestamp, message.eventId});
        }
    }
    return links;
}

std::vector<TimelineMessage> mergeMessages(const std::vector<TimelineMessage>& cached,
    const std::vector<TimelineMessage>& timeline)
{
    std::vector<TimelineMessage> merged;
    merged.reserve(cached.size() + timeline.size());
    QHash<QString, size_t> positions;
    const auto take = [&](const TimelineMessage& message) {
        const auto known = positions.constFind(message.eventId);
        if (known != positions.constEnd()) {
            merged[*known] = message;
            return;
        }
        positions.insert(message.eventId, merged.size());
        merged.push_back(message);
    };
    for (const TimelineMessage& message : cached)
        take(message);
    for (const TimelineMessage& message : timeline)
        take(message);
    std::stable_sort(merged.begin(), merged.end(),
        [](const TimelineMessage& a, const TimelineMessage& b) { return a.timestamp > b.timestamp; });
    return merged;
}

MediaGalleryLists buildLists(const std::vector<TimelineMessage>& cached, const std::vector<TimelineMessage>& timeline)
{
    MediaGalleryLists lists;
    lists.all = mergeMessages(cached, timeline);
    for (const TimelineMessage& message : lists.all) {
        if (isImageOrVideo(message))
            lists.photos.push_back(message);
        if (isDocumentOrFile(message))
            lists.files.push_back(message);
        if (isPollMessage(message))
            lists.polls.push_back(message);
        if (isTaskMessage(message))
            lists.tasks.push_back(message);
    }
    lists.links = extractLinks(lists.all);
    return lists;
}

QString fileBadge(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return u"FILE"_s;
    return name.mid(dot + 1).toUpper().left(4);
}

bool isPollEnded(const MatrixPoll* poll, const QDateTime& now)
{
    if (!poll)
        return false;
    return poll->isClosed || poll->isExpired(now);
}

double pollShare(int votes, int total)
{
    return total > 0 ? double(votes) / double(total) : 0.0;
}

int pollPercent(int votes, int total)
{
    if (total <= 0)
        return 0;
    // Whole numbers throughout, so that an exact half (1 of 8 is 12.5 %) rounds up.
    return int((200LL * votes + total) / (2LL * total));
}

QString pollOptionLine(int votes, int total)
{
    return u"%1 phiếu (%2%)"_s.arg(votes).arg(pollPercent(votes, total));
}

TaskStatus toggledStatus(TaskStatus status)
{
    return status == TaskStatus::completed ? TaskStatus::pending : TaskStatus::completed;
}

int grownCount(int shown, MediaGalleryTab tab)
{
    return shown + pagingStep(tab);
}

QString cellTime(const QDateTime& time)
{
    return QLocale(QLocale::Vietnamese).toString(time.toLocalTime(), u"dd/MM HH:mm"_s);
}

QString senderLine(const QString& senderName, const QDateTime& time, const QDateTime& now)
{
    return senderName + u" • "_s
           + formatRelativeTime(time.toMSecsSinceEpoch(), now.toMSecsSinceEpoch(), RelativeTimeStyle::vi);
}

} // namespace media_gallery

} // namespace zv
