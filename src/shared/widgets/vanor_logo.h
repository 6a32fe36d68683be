#pragma once

#include <QPixmap>
#include <QWidget>

namespace zv {

// The logo tile: the app icon on a white rounded tile with a soft shadow, size × size.
class VanorLogo : public QWidget
{
    Q_OBJECT

public:
    explicit VanorLogo(int size, QWidget* parent = nullptr);

    // Whether a logo picture was found among the assets ("assets/images/app_icon.png", else "logo.png").
    bool hasImage() const { return !image_.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    QPixmap image_;
};

} // namespace zv
