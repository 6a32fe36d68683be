#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QAbstractButton;
class QLabel;
class QTimer;

namespace zv {

class SnackBarOverlay;

// One picture over the whole window, from bytes in memory or from the signed-in homeserver's media, which the
// user zooms, pans, rotates, resets, saves, copies and shares by the toolbar, the keyboard, the wheel and
// trackpad gestures. It covers the window with a black barrier, takes the keyboard focus, and closes by Escape,
// the close button, or a tap beside the picture; it deletes itself once closed.
//
// Zoom and pan are one transform of the picture's layer: toolbar, keys and wheel step it by ×1.3 in the
// layer's own coordinates while its largest axis scale is below 5 (zoom in) or above 0.6 (zoom out); pinches
// stay within 0.4..6. Rotation is in quarter turns clockwise and leaves the transform alone.
//
// Any other address than the homeserver's own media counts as none: the broken-picture box shows, while saving
// and sharing from the event still work. Messages show on the dialog's own snack bar while it is open.
class VanuImageViewerDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kZoomStep = 1.3;
    static constexpr double kZoomInBelow = 5.0;
    static constexpr double kZoomOutAbove = 0.6;
    static constexpr double kGestureMinScale = 0.4;
    static constexpr double kGestureMaxScale = 6.0;

    // Opens the dialog over the window of `context` and returns it; null without a context.
    static VanuImageViewerDialog* open(QWidget* context, const QString& eventId, const std::optional<QString>& fileName,
                                       const QString& roomId, const std::optional<QByteArray>& bytes,
                                       const std::optional<QString>& imageUrl);
    // The same, completing when the dialog has closed.
    static QCoro::Task<void> show(QWidget* context, QString eventId, std::optional<QString> fileName, QString roomId,
                                  std::optional<QByteArray> bytes, std::optional<QString> imageUrl);

    ~VanuImageViewerDialog() override;

    void rotate();
    void zoomIn();
    void zoomOut();
    void resetZoomAndRotation();
    QCoro::Task<void> save();
    void copy();
    QCoro::Task<void> share();
    // Closes the dialog (once) and emits closed.
    void dismiss();

    int quarterTurns() const { return quarterTurns_; }
    const QTransform& transform() const { return transform_; }
    // The transform's largest scale on an axis.
    double scale() const;
    // The picture as drawn now: null while it loads or when it cannot be loaded.
    const QImage& picture() const { return picture_; }
    bool isLoadingPicture() const { return loading_; }
    bool pictureFailed() const { return failed_; }
    // The picture's box in the dialog's coordinates, rotation and transform applied; empty without a picture.
    QRectF pictureRect() const;
    // The name the picture is saved and shared under: the file name, else "image_<ms>.jpg".
    QString saveName() const;
    QWidget* toolbar() const { return toolbar_; }
    QAbstractButton* closeButton() const { return close_; }
    QLabel* nameChip() const { return nameChip_; }

signals:
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VanuImageViewerDialog(QWidget* host, QString eventId, std::optional<QString> fileName, QString roomId,
                          std::optional<QByteArray> bytes, std::optional<QString> imageUrl);
    void buildTopBar();
    void buildToolbar();
    void placeBars();
    void startLoading();
    static QCoro::Task<void> loadPicture(QPointer<VanuImageViewerDialog> self, std::optional<QByteArray> bytes,
                                         std::optional<QString> url, int width);
    // The picture fitted in the window and rotated, before the transform.
    QRectF fittedRect() const;
    void showMessage(const QString& text, int milliseconds, bool error = false);
    void scaleBy(double factor, const QPointF& around);

    QPointer<QWidget> host_;
    QString eventId_;
    std::optional<QString> fileName_;
    QString roomId_;
    std::optional<QByteArray> bytes_;
    std::optional<QString> imageUrl_;

    int quarterTurns_ = 0;
    QTransform transform_;
    QImage picture_;
    bool loading_ = false;
    bool failed_ = false;
    bool dismissed_ = false;

    QWidget* topBar_ = nullptr;
    QLabel* nameChip_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QWidget* toolbar_ = nullptr;
    SnackBarOverlay* messages_ = nullptr;
    QTimer* spinner_ = nullptr;

    bool pressed_ = false;
    bool dragged_ = false;
    QPointF pressAt_;
    QPointF lastAt_;
};

} // namespace zv
