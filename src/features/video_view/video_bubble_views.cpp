#include "features/video_view/video_bubble_views.h"

#include "features/video_view/video_playback.h"
#include "features/video_view/video_view_actions.h"
#include "features/video_view/video_view_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

struct VideoBubbleViews::State
{
    QString roomId;
    std::unique_ptr<VideoPlayback> playback;
    quint64 revision = 1;
};

VideoBubbleViews::VideoBubbleViews(std::shared_ptr<VideoViewServices> services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
}

VideoBubbleViews::~VideoBubbleViews() = default;

QString VideoBubbleViews::keyOf(const QString& roomId, const TimelineMessage& message)
{
    return roomId + u'|' + (message.eventId.isEmpty() ? message.id : message.eventId);
}

VideoViewSnapshot VideoBubbleViews::snapshotOf(const QString& roomId, const TimelineMessage& message) const
{
    const auto found = states_.find(keyOf(roomId, message));
    if (found != states_.end())
        return found->second->playback->snapshot();
    VideoViewSnapshot idle;
    idle.title = VideoViewRules::title(message);
    idle.sizeText = VideoViewRules::sizeText(message.fileSize);
    idle.aspectRatio = VideoViewRules::frameAspectRatio(std::nullopt);
    return idle;
}

QSizeF VideoBubbleViews::sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const
{
    return VideoBubbleRenderer::sizeFor(snapshotOf(roomId, message), available);
}

void VideoBubbleViews::paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
                             const AppThemeData& theme) const
{
    VideoBubbleRenderer::paint(painter, box, snapshotOf(roomId, message), theme);
}

VideoHit VideoBubbleViews::hitTest(const QString& roomId, const TimelineMessage& message, const QRectF& box,
                                   const QPointF& point) const
{
    return VideoBubbleRenderer::hitTest(box, snapshotOf(roomId, message), point);
}

quint64 VideoBubbleViews::revision(const QString& roomId, const TimelineMessage& message) const
{
    const auto found = states_.find(keyOf(roomId, message));
    return found == states_.end() ? 0 : found->second->revision;
}

VideoPlayback* VideoBubbleViews::playbackOf(const QString& roomId, const QString& eventId) const
{
    const auto found = states_.find(roomId + u'|' + eventId);
    return found == states_.end() ? nullptr : found->second->playback.get();
}

VideoPlayback& VideoBubbleViews::stateFor(const QString& roomId, const TimelineMessage& message)
{
    const QString key = keyOf(roomId, message);
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    order_.push_back(key);
    auto found = states_.find(key);
    if (found != states_.end()) {
        found->second->playback->setMessage(message);
        return *found->second->playback;
    }
    auto state = std::make_unique<State>();
    state->roomId = roomId;
    state->playback = std::make_unique<VideoPlayback>(services_, roomId, message);
    State* raw = state.get();
    connect(raw->playback.get(), &VideoPlayback::changed, this, &VideoBubbleViews::changed);
    connect(raw->playback.get(), &VideoPlayback::shapeChanged, this, [this, raw] {
        ++raw->revision;
        emit resized();
    });
    VideoPlayback& playback = *raw->playback;
    states_.emplace(key, std::move(state));
    trim();
    return playback;
}

void VideoBubbleViews::activate(QWidget* context, const QString& roomId, const TimelineMessage& message,
                                const VideoHit& hit)
{
    if (hit.control == VideoControl::none || hit.control == VideoControl::failureDetails)
        return;
    VideoViewActions::activate(stateFor(roomId, message), hit, context, services_);
}

bool VideoBubbleViews::openInViewer(QWidget* context, const QString& roomId, const QString& eventId,
                                    const std::optional<TimelineMessage>& message)
{
    VideoPlayback* kept = playbackOf(roomId, eventId);
    if (kept && kept->isInitialized())
        return VideoViewActions::openInViewer(context, roomId, kept->message(), kept, services_) != nullptr;
    if (!message)
        return false;
    return VideoViewActions::openInViewer(context, roomId, *message, nullptr, services_) != nullptr;
}

void VideoBubbleViews::trim()
{
    while (int(order_.size()) > kKeptStates) {
        // The least recently tapped that is not playing, else the least recently tapped.
        auto victim = std::find_if(order_.begin(), order_.end(), [this](const QString& key) {
            return !states_.at(key)->playback->isPlaying();
        });
        if (victim == order_.end())
            victim = order_.begin();
        states_.erase(*victim);
        order_.erase(victim);
    }
}

void VideoBubbleViews::releaseRoom(const QString& roomId)
{
    for (auto it = states_.begin(); it != states_.end();) {
        if (it->second->roomId == roomId) {
            order_.erase(std::remove(order_.begin(), order_.end(), it->first), order_.end());
            it = states_.erase(it);
        } else {
            ++it;
        }
    }
    emit resized();
}

void VideoBubbleViews::releaseAll()
{
    states_.clear();
    order_.clear();
    emit resized();
}

} // namespace zv
