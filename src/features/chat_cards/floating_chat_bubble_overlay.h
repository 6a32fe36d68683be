#pragma once

#include "core/notifications/in_app_notification_sink.h"

#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace zv {

class VanuAvatar;

// The conversation a floating bubble stands for.
struct FloatingBubbleData
{
    // A room id, or "social_post:" followed by a post id.
    QString roomId;
    QString title;
    std::optional<QString> avatarUrl;
    int count = 1;
};

// A round, draggable bubble over the whole application for the conversation that last raised an in-app
// notification, with the number of notifications it got. A tap opens that conversation (or social post);
// letting it go snaps it to the nearer side; dropping it on the delete target at the bottom dismisses it. It
// shows only while chat bubbles are on in the notification settings. The content it wraps is drawn unchanged.
class FloatingChatBubbleOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kBox = 60;
    static constexpr qreal kDrawn = 58;
    static constexpr qreal kSide = 12;
    static constexpr qreal kNear = 110;
    static constexpr int kSnapMs = 260;
    static constexpr int kWideWidth = 768;

    struct Services
    {
        std::function<bool()> bubblesEnabled;
        // The room on screen, as the in-app notification bus holds it.
        std::function<std::optional<QString>()> roomOnScreen;
        // Opening a room: the wide shell's selected room and the bus's room on screen.
        std::function<void(const QString& roomId)> selectRoom;
        // Navigation: go replaces the location, push stacks the route.
        std::function<void(const QString& route)> go;
        std::function<void(const QString& route)> push;
    };

    FloatingChatBubbleOverlay(QWidget* inside, Services services, QWidget* parent = nullptr);

    // Safe-area insets (top and bottom) the margins keep clear of.
    void setInsets(const QMargins& insets);

    // One item of the in-app notification stream.
    void take(const InAppNotification& item);

    const std::optional<FloatingBubbleData>& bubble() const { return bubble_; }
    QPointF position() const { return position_; }
    bool isDragging() const { return dragging_; }
    bool isNearDelete() const { return nearDelete_; }
    // The count as drawn: the number, or "9+" from 10 on.
    static QString countText(int count);
    // Whether the bubble shows now.
    bool showsBubble() const;

    // The drag, as the pointer does it (moves are deltas).
    void startDrag();
    void moveDrag(const QPointF& delta);
    void endDrag();
    void cancelDrag();
    // Where a bubble let go at `position` settles, in an overlay of `size` with the insets.
    static QPointF snapTarget(const QPointF& position, const QSizeF& size, const QMargins& insets);
    // The delete target's centre, and whether a bubble at `position` is near it.
    static QPointF deleteCentre(const QSizeF& size, const QMargins& insets);
    static bool isNear(const QPointF& position, const QSizeF& size, const QMargins& insets);
    // Ends a running snap at its target (tests, and a new drag).
    void finishSnap();

    // A tap on the bubble.
    void openChat();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* inside_;
    Services services_;
    QMargins insets_;
    std::optional<FloatingBubbleData> bubble_;
    QPointF position_{20, 160};
    bool dragging_ = false;
    bool nearDelete_ = false;
    QWidget* face_ = nullptr;
    VanuAvatar* avatar_ = nullptr;
    QWidget* target_ = nullptr;
    QVariantAnimation* snap_ = nullptr;
    QPointF pressAt_;
    QPointF lastAt_;
    bool moved_ = false;
};

} // namespace zv
