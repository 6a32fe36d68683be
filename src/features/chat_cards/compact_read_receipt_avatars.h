#pragma once

#include "core/matrix/rooms/room_read_state.h"
#include "core/theme/app_theme.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace zv {

class ListAvatarPainter;

// The compact row of the avatars of a message's readers: the first three, each laid over the one before so that
// only 60 % of its width takes space and ringed apart from it, then "+N" for the readers beyond them. The whole
// row is one tap target (the caller opens its sheet of readers). An empty list shows nothing and takes no
// space. Painted lists draw the same row through layout() and paint().
class CompactReadReceiptAvatars : public QWidget
{
    Q_OBJECT

public:
    struct Reader
    {
        QString displayName;
        std::optional<QString> avatarUrl;
    };

    static constexpr int kShown = 3;
    static constexpr qreal kAvatarSize = 16;
    static constexpr qreal kStep = kAvatarSize * 0.6;
    static constexpr qreal kRingWidth = 1.2;
    static constexpr qreal kMoreGap = 3;

    // Where the row of `readers` readers goes with its top-left corner at `at`.
    struct Row
    {
        std::vector<QRectF> circles;
        QString more;
        QRectF moreRect;
        QRectF bounds;
    };
    static Row layout(int readers, const QPointF& at = {});
    // "+" and the number of readers beyond the first three; empty for three or fewer.
    static QString moreText(int readers);
    static QFont moreFont();
    // The ring that parts an avatar from its neighbour: #13171F in the dark theme, white in the light one.
    static QColor ringColor(const AppThemeData& theme);
    // Draws `row` with the first readers of `readers` (as many as it has circles).
    static void paint(QPainter& painter, const Row& row, std::span<const Reader> readers, ListAvatarPainter& avatars,
        const AppThemeData& theme, qreal devicePixelRatio);

    explicit CompactReadReceiptAvatars(QWidget* parent = nullptr);

    void setReaders(const QList<ReadReceiptInfo>& readers);
    void setTapAction(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    const std::vector<Reader>& readers() const { return readers_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<Reader> readers_;
    std::function<void()> onTap_;
    ListAvatarPainter* avatars_ = nullptr;
};

} // namespace zv
