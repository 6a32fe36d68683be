#pragma once

#include "features/media_image/matrix_image_view.h"

#include <QWidget>

namespace zv {

// The picture of one image message as a widget of its own, for lists that lay out widgets (a thread row, a
// pane): the view's box as its fixed size, a tap handled as the view says. Lists that paint their rows use
// MatrixImageView directly.
class MatrixImageWidget : public QWidget
{
    Q_OBJECT

public:
    MatrixImageWidget(const QString& roomId, const TimelineMessage& message, MatrixImageView::Limits limits = {},
                      std::optional<double> cornerRadius = std::nullopt, QWidget* parent = nullptr);

    MatrixImageView& view() const { return *view_; }
    void setMessage(const TimelineMessage& message);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitBox();

    MatrixImageView* view_ = nullptr;
};

} // namespace zv
