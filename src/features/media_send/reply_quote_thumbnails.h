#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "features/chat_room/bubbles/bubble_reply_thumbnail.h"
#include "features/media_send/reply_media_thumbnail.h"

#include <QRectF>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <unordered_map>

class QPainter;

namespace zv {

// The reply thumbnails painted inside the conversation's reply quotes: no quote has a widget of its own; each
// replied-to event has one face here, looked up (media cache memory, else the room service) the first time a
// quote asks for it and kept while it is among the most recently asked, so a quote scrolled back into view
// paints its picture at once. The lookup, decoding and drawing are those of ReplyMediaThumbnail. Nothing is
// retried; a request that ends after its face was dropped changes nothing. Main thread only.
class ReplyQuoteThumbnails final : public BubbleReplyThumbnails
{
    Q_OBJECT

public:
    static constexpr int kKeptFaces = 64;

    explicit ReplyQuoteThumbnails(std::shared_ptr<ReplyThumbnailSource> source, int keptFaces = kKeptFaces,
        QObject* parent = nullptr);
    ~ReplyQuoteThumbnails() override;

    // The face of the replied-to message drawn `side` px wide; its lookup starts on the first ask.
    const ReplyThumbnailFace& faceFor(const QString& roomId, const TimelineMessage& message, qreal side);
    // Paints the message's face into the square `box`; `changed` tells when a face shows something new.
    void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
               bool dark) override;

    int keptCount() const { return int(faces_.size()); }
    // Whether a face of the event is kept (a quote asked for it and it was not pushed out since).
    bool keeps(const QString& eventId) const { return faces_.count(eventId) > 0; }

private:
    struct Kept
    {
        ReplyThumbnailFace face;
        quint64 token = 0;
        qreal side = 0;
    };

    QCoro::Task<void> load(QString key, quint64 token, QString roomId, TimelineMessage message);
    void touch(const QString& key);
    void trim();
    void updateSpinner();

    std::shared_ptr<ReplyThumbnailSource> source_;
    int keptFaces_;
    std::unordered_map<QString, Kept> faces_;
    // Keys, least recently asked first.
    std::deque<QString> order_;
    quint64 nextToken_ = 0;
    QTimer spin_;
};

} // namespace zv
