#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zv {

// Where a reply thumbnail finds the bytes of a message's attachment: the media cache's memory, else the room
// service (which fills the cache itself). The application connects it to the process's media cache and room
// service.
class ReplyThumbnailSource
{
public:
    virtual ~ReplyThumbnailSource() = default;

    // The bytes the media cache holds in memory for the event, at once; none on a miss.
    virtual std::optional<QByteArray> memoryMedia(const QString& eventId) const = 0;
    // Whether the process's room service exists; without it nothing is requested.
    virtual bool roomServiceExists() const = 0;
    // The attachment's bytes through the room service; none or empty when they cannot be had.
    virtual QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString roomId, TimelineMessage message) = 0;
};

// The small square picture of a replied-to media message inside a reply quote or the reply banner (32 to 38 px,
// corners rounded 6): the picture cropped to fill, with a play badge for a video; a small spinner while its
// bytes are asked for; else a grey picture or video-camera icon. It keeps nothing beyond what it shows, retries
// nothing and ignores taps. A result that arrives after it was given another message is dropped.
class ReplyMediaThumbnail final : public QWidget
{
    Q_OBJECT

public:
    ReplyMediaThumbnail(std::shared_ptr<ReplyThumbnailSource> source, qreal size = 36, QWidget* parent = nullptr);

    // Shows the message's picture; the same event id as now changes nothing.
    void setMessage(const QString& roomId, const TimelineMessage& message);
    // Forgets the message (the banner closed).
    void clear();
    void setSide(qreal size);

    bool isLoading() const { return loading_; }
    bool showsPicture() const { return !picture_.isNull(); }
    bool showsPlayBadge() const { return showsPicture() && isVideo_; }
    const QString& eventId() const { return eventId_; }

signals:
    // What it shows changed (the bytes arrived, or loading ended without them).
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> load(quint64 generation, QString roomId, TimelineMessage message);
    void showBytes(const QByteArray& bytes);

    std::shared_ptr<ReplyThumbnailSource> source_;
    qreal side_;
    QString eventId_;
    bool isVideo_ = false;
    bool loading_ = false;
    QImage picture_;
    quint64 generation_ = 0;
    QTimer spin_;
    int spinAngle_ = 0;
};

} // namespace zv
