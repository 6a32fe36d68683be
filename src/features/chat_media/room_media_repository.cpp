#include "features/chat_media/room_media_repository.h"

#include "core/matrix/room_service.h"
#include "core/matrix/rooms/room_timelines.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool sameListing(const TimelineMessage& a, const TimelineMessage& b)
{
    return a.timestamp == b.timestamp && a.timestamp.timeSpec() == b.timestamp.timeSpec() && a.mediaUrl == b.mediaUrl
           && a.thumbnailUrl == b.thumbnailUrl;
}

bool isRedacted(const TimelineMessage& message)
{
    return message.isRedacted || message.type == MessageType::redacted;
}

// A message still being sent is listed under its transaction id until the server names it; listed then, it would
// stay beside the sent message for good (only redactions remove entries), so it waits for its event id.
bool isOnServer(const TimelineMessage& message)
{
    return message.eventId.startsWith(u'$');
}

} // namespace

RoomMediaRepository::RoomMediaRepository(QString roomId, MatrixRoomService* rooms, QObject* parent)
    : QObject(parent)
    , roomId_(std::move(roomId))
    , rooms_(rooms)
{
    RoomTimelines* source = timelines();
    if (!source)
        return;
    absorb(source->cachedMessages(roomId_), true);
    rebuild();
    subscription_ = source->getTimelineStream(roomId_);
    connect(subscription_.get(), &TimelineSubscription::messages, this,
            [this](const QString&, const TimelineMessageList& messages) { onTimeline(messages); });
    connect(subscription_.get(), &TimelineSubscription::failed, this, [this](const QString&, const QString&) { notify(); });
}

RoomMediaRepository::~RoomMediaRepository()
{
    dispose();
}

RoomTimelines* RoomMediaRepository::timelines() const
{
    return rooms_ ? rooms_->roomTimelines() : nullptr;
}

bool RoomMediaRepository::isMediaMessage(const TimelineMessage& message)
{
    if (isRedacted(message))
        return false;
    switch (message.type) {
    case MessageType::poll:
    case MessageType::audio:
    case MessageType::text:
    case MessageType::notice:
    case MessageType::emote:
    case MessageType::location:
        return false;
    case MessageType::image:
    case MessageType::video:
        return true;
    default:
        break;
    }
    if (message.poll || message.isVoiceMessage)
        return false;
    if (message.mimetype) {
        const QString mime = message.mimetype->toLower();
        if (mime.startsWith(u"image/"_s) || mime.startsWith(u"video/"_s))
            return true;
    }
    static const QStringList extensions{u".png"_s, u".jpg"_s, u".jpeg"_s, u".gif"_s, u".webp"_s, u".bmp"_s,
                                        u".heic"_s, u".heif"_s, u".svg"_s, u".mp4"_s, u".mov"_s, u".avi"_s,
                                        u".mkv"_s, u".webm"_s, u".flv"_s, u".m4v"_s, u".3gp"_s};
    const QString name = (message.filename ? *message.filename : message.body).toLower();
    return std::any_of(extensions.begin(), extensions.end(), [&name](const QString& ext) { return name.endsWith(ext); });
}

int RoomMediaRepository::indexOfEvent(const QString& eventId) const
{
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].eventId == eventId)
            return int(i);
    }
    return -1;
}

void RoomMediaRepository::absorb(const std::vector<TimelineMessage>& messages, bool replaceEqual)
{
    for (const TimelineMessage& message : messages) {
        if (!isMediaMessage(message) || !isOnServer(message))
            continue;
        if (!replaceEqual) {
            const auto known = media_.constFind(message.eventId);
            if (known != media_.constEnd() && sameListing(*known, message))
                continue;
        }
        media_.insert(message.eventId, message);
    }
}

void RoomMediaRepository::onTimeline(const std::vector<TimelineMessage>& messages)
{
    if (disposed_)
        return;
    bool changed = false;
    for (const TimelineMessage& message : messages) {
        if (isRedacted(message)) {
            changed = media_.remove(message.eventId) > 0 || changed;
            continue;
        }
        if (!isMediaMessage(message) || !isOnServer(message))
            continue;
        const auto known = media_.constFind(message.eventId);
        if (known != media_.constEnd() && sameListing(*known, message))
            continue;
        media_.insert(message.eventId, message);
        changed = true;
    }
    if (!changed)
        return;
    rebuild();
    notify();
}

void RoomMediaRepository::rebuild()
{
    std::vector<TimelineMessage> sorted;
    sorted.reserve(media_.size());
    for (const TimelineMessage& message : std::as_const(media_))
        sorted.push_back(message);
    std::sort(sorted.begin(), sorted.end(),
              [](const TimelineMessage& a, const TimelineMessage& b) { return a.timestamp > b.timestamp; });
    items_ = std::move(sorted);
}

void RoomMediaRepository::notify()
{
    if (!disposed_)
        emit changed();
}

void RoomMediaRepository::checkAndLoadMoreIfNeeded(int index)
{
    if (disposed_ || items_.empty() || index < int(items_.size()) - 3 || isLoadingMore_ || !hasMore_)
        return;
    // The answer reaches the listeners through changed(); nobody waits for it here.
    [](QCoro::Task<bool> loading) -> QCoro::Task<void> { co_await std::move(loading); }(loadMore());
}

QCoro::Task<bool> RoomMediaRepository::loadMore()
{
    if (disposed_)
        co_return false;
    if (pendingLoad_.isValid() && !pendingLoad_.isFinished()) {
        platform::async::SharedTask<bool> pending = pendingLoad_;
        co_return co_await pending;
    }
    if (!hasMore_)
        co_return false;
    platform::async::SharedTask<bool> pending(loadPage());
    pendingLoad_ = pending;
    co_return co_await pending;
}

QCoro::Task<bool> RoomMediaRepository::loadPage()
{
    const std::shared_ptr<bool> alive = alive_;
    isLoadingMore_ = true;
    notify();
    const size_t before = items_.size();
    RoomTimelines* source = timelines();
    bool loaded = false;
    if (source) {
        try {
            auto loading = source->loadMoreMessages(roomId_);
            loaded = co_await std::move(loading);
        } catch (const std::exception& error) {
            qDebug().noquote() << u"[RoomMediaRepository] loadMore failed: "_s + QString::fromUtf8(error.what());
            if (!*alive)
                co_return false;
            isLoadingMore_ = false;
            pendingLoad_ = {};
            notify();
            co_return false;
        }
        if (!*alive)
            co_return loaded;
        source = timelines();
        if (loaded && source) {
            absorb(source->cachedMessages(roomId_), true);
            rebuild();
        }
    }
    if (!*alive)
        co_return loaded;
    // A page that brought no new picture or video ends the paging for this repository, and so does the start of
    // the room's history. A page refused because the timeline was still opening or already loading ends nothing:
    // the next call near the end tries again.
    source = timelines();
    const bool historyExhausted = !source || (source->hasOpenTimeline(roomId_) && !source->canRequestHistory(roomId_));
    if ((loaded && items_.size() == before) || (!loaded && historyExhausted))
        hasMore_ = false;
    isLoadingMore_ = false;
    pendingLoad_ = {};
    notify();
    co_return loaded;
}

void RoomMediaRepository::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    *alive_ = false;
    subscription_.reset();
}

} // namespace zv
