#pragma once

#include "core/notifications/in_app_notification_sink.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace zv {

class VanuAvatar;

// One in-app banner: the sender's avatar, the title with the room as a chip when it differs, two lines of the
// body and a close button, on a rounded card with the theme's surface and a primary-coloured border. Clicking
// the card (not the close button) reports a tap; an upward drag reports a dismissal.
class InAppNotificationBanner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxHeight = 110;
    static constexpr int kAvatarSize = 42;
    // The margin around the card that its shadow is drawn in.
    static constexpr int kShadow = 8;

    explicit InAppNotificationBanner(QWidget* parent = nullptr);

    void setItem(const InAppNotification& item);

    QLabel* titleLabel() const { return title_; }
    QLabel* roomChip() const { return chip_; }
    QLabel* bodyLabel() const { return body_; }
    QToolButton* closeButton() const { return close_; }

signals:
    void tapped();
    void closeRequested();
    void hoverChanged(bool inside);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    void elideTexts();

    InAppNotification item_;
    VanuAvatar* avatar_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* chip_ = nullptr;
    QLabel* body_ = nullptr;
    QToolButton* close_ = nullptr;
    QPoint pressAt_;
    bool pressed_ = false;
};

} // namespace zv
