#pragma once

#include "features/chat_room/bubbles/bubble_media_view.h"
#include "features/media_image/matrix_image_view.h"

#include <QHash>
#include <QString>

#include <list>
#include <memory>

namespace zv {

// The pictures of a painted conversation: one MatrixImageView per message, kept while scrolled out of sight in
// a bounded map (the least recently painted goes first), so that a picture is not looked up again when the
// user scrolls back. Its byte request goes on after its view is dropped and still fills the caches.
class ImageBubbleView final : public BubbleMediaView
{
    Q_OBJECT

public:
    static constexpr int kKeptViews = 64;

    explicit ImageBubbleView(int keptViews = kKeptViews, QObject* parent = nullptr);
    ~ImageBubbleView() override;

    QSizeF sizeFor(const BubbleRow& row, qreal maxWidth) override;
    void paint(QPainter& painter, const QRectF& box, const BubbleRow& row, const AppThemeData& theme) override;
    void activate(const BubbleRow& row, QWidget* context) override;

    // The view of a row, made (and its picture looked up) when there is none.
    MatrixImageView& viewFor(const BubbleRow& row);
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
    // Most recently used first.
    std::list<Kept> views_;
    QHash<QString, std::list<Kept>::iterator> byKey_;
};

} // namespace zv
