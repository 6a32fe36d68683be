#pragma once

#include "core/voip_media/video_renderer.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace zv {

// Paints the latest frame of a VideoRenderer: scaled to cover the view (cropping what overflows) or to fit
// inside it (bars in the background colour), mirrored for the user's own camera, with rounded corners for a
// floating preview. While there is no picture to show (no renderer, no frame yet, the camera off) the
// placeholder widget, if any, covers the view instead.
class VideoRendererView : public QWidget
{
    Q_OBJECT

public:
    enum class ObjectFit { cover, contain };

    explicit VideoRendererView(QWidget* parent = nullptr);
    ~VideoRendererView() override;

    // The renderer stays owned by its service; the view lets go of it when it is destroyed.
    void setRenderer(VideoRenderer* renderer);
    VideoRenderer* renderer() const { return renderer_; }

    void setObjectFit(ObjectFit fit);
    ObjectFit objectFit() const { return fit_; }
    void setMirror(bool mirror);
    bool isMirrored() const { return mirror_; }
    void setCornerRadius(qreal radius);
    void setBackground(const QColor& colour);
    // Taken over as a child; shown in place of the picture while there is none.
    void setPlaceholder(QWidget* placeholder);
    QWidget* placeholder() const { return placeholder_; }

    // Whether a frame is being shown (else the placeholder or the background).
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onFrame();
    void updatePlaceholder();

    QPointer<VideoRenderer> renderer_;
    QMetaObject::Connection frameConnection_;
    QPointer<QWidget> placeholder_;
    ObjectFit fit_ = ObjectFit::cover;
    bool mirror_ = false;
    qreal cornerRadius_ = 0;
    QColor background_ = Qt::black;
};

} // namespace zv
