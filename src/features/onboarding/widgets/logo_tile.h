#pragma once

#include <QPixmap>
#include <QWidget>

namespace zv::onboarding {

// The app icon on a small white rounded tile: the asset "assets/images/app_icon.png", else
// "assets/images/logo.png"; with neither, a chat-bubble mark in the brand blue.
class LogoTile : public QWidget
{
    Q_OBJECT

public:
    explicit LogoTile(int size, QWidget* parent = nullptr);

    bool hasImage() const { return !image_.isNull(); }
    // Draws the tile into `box` (used by the company card as well).
    static void paintTile(QPainter& painter, const QRectF& box, const QPixmap& image);
    static QPixmap loadAppIcon();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
};

} // namespace zv::onboarding
