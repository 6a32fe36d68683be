#pragma once

#include "features/chat_room/bubbles/bubble_media_embed.h"
#include "features/media_image/matrix_image_view.h"

#include <QHash>
#include <QString>

#include <list>
#include <memory>

namespace zv {

// The pictures of a painted conversation: one MatrixImageView per message, kept while scrolled out of sight in
// a bounded map (the least recently painted goes first), so that a picture is not looked up again when the
// user scrolls back. Its byte request goes on after its view is dropped and still fills the caches. A tap on
// the box is a `media` hit whose payload is "image:" and the event id.
class ImageBubbleView final : public BubbleMediaEmbed
{
    Q_OBJECT

public:
    static constexpr int kKeptViews = 64;
    static constexpr const char* kHitPrefix = "image:";

    explicit ImageBubbleView(int keptViews = kKeptViews, QObject* parent = nullptr);
    ~ImageBubbleView() override;

    QSizeF sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const override;
    void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
               const AppThemeData& theme) const override;
    std::optional<BubbleHit> hitTest(const QString& roomId, const TimelineMessage& message, const QRectF& box,
                                     const QPointF& point) const override;
    void activate(QWidget* context, const QString& roomId, const TimelineMessage& message,
                  const BubbleHit& hit) override;
    // The box follows the message's width and height alone.
    quint64 revision(const QString& roomId, const TimelineMessage& message) const override;
    // Pictures stay kept when their room leaves the screen: reopening it paints them at once.
    void releaseRoom(const QString&) override {}

    // The view of a message, made (and its picture looked up) when there is none.
    MatrixImageView& viewFor(const QString& roomId, const TimelineMessage& message) const;
    // The view of a room's message when one is kept; null otherwise.
    MatrixImageView* keptView(const QString& roomId, const QString& eventId) const;
    int keptCount() const { return int(views_.size()); }

private:
    struct Kept
    {
        QString key;
        std::unique_ptr<MatrixImageView> view;
    };

    int capacity_;
    // Most recently used first; painting (a const operation of the embed) makes and refreshes views.
    mutable std::list<Kept> views_;
    mutable QHash<QString, std::list<Kept>::iterator> byKey_;
};

} // namespace zv
