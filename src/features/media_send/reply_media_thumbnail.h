#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QPainter;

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
    // The message's small picture through the room service (cached, its own, or the homeserver's), asked before
    // the whole file; none by default.
    virtual QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString roomId, TimelineMessage message,
        QSize size);
};

// What a reply thumbnail shows at a moment: the picture once it is in, else the spinner while its bytes are asked
// for, else the kind icon.
struct ReplyThumbnailFace
{
    QImage picture;
    bool isVideo = false;
    bool loading = false;
    int spinAngle = 0;
};

// Draws a thumbnail into a square box with corners rounded 6: the picture cropped to fill (a video with its play
// badge), a 12 px spinner on a faint ground, or an 18 px picture or video-camera icon on that ground.
void paintReplyThumbnail(QPainter& painter, const QRectF& box, const ReplyThumbnailFace& face, bool dark);
// The picture of attachment bytes for a thumbnail `side` px wide, decoded twice that wide (sharp on high-density
// screens, small in memory); null when the bytes are no picture.
QImage decodeReplyThumbnail(const QByteArray& bytes, qreal side);
// The size a quote's thumbnail is asked for: twice the widest quote, for high-density screens.
inline constexpr QSize kReplyThumbnailRequest{96, 96};
// The message's thumbnail (kReplyThumbnailRequest large), else the attachment's bytes, through the room service;
// none without a room service, on a failure, or when empty.
QCoro::Task<std::optional<QByteArray>> fetchReplyThumbnailBytes(std::shared_ptr<ReplyThumbnailSource> source,
    QString roomId, TimelineMessage message);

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

    bool isLoading() const { return face_.loading; }
    bool showsPicture() const { return !face_.picture.isNull(); }
    bool showsPlayBadge() const { return showsPicture() && face_.isVideo; }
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
    ReplyThumbnailFace face_;
    quint64 generation_ = 0;
    QTimer spin_;
};

} // namespace zv
