#pragma once

#include "features/media_send/media_preview_item.h"

#include <QDialog>
#include <QImage>
#include <QPlainTextEdit>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace zv {

// The caption field of the preview: one line growing to three, then scrolling. Enter sends, Shift+Enter
// breaks the line (also on auto-repeat), and while the input method composes text Enter is the input
// method's.
class MediaCaptionField final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MediaCaptionField(QWidget* parent = nullptr);

    // The input method is composing text (a preedit is showing).
    bool isComposing() const { return composing_; }
    // Replaces the selection with a line break and puts the cursor after it.
    void insertNewline();

signals:
    void submitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void fitLines();

    bool composing_ = false;
};

// A picture scaled to fit, zoomed by the wheel up to 4x and panned by dragging once zoomed.
class MediaPreviewImageView final : public QWidget
{
public:
    static constexpr double kMaxZoom = 4.0;

    explicit MediaPreviewImageView(QWidget* parent = nullptr);

    void setImage(QImage image);
    double zoom() const { return zoom_; }
    void setZoom(double zoom, QPointF anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF fitted() const;
    QTransform transform() const;
    void clampPan();

    QImage image_;
    double zoom_ = 1.0;
    QPointF pan_;
    QPointF dragFrom_;
};

// The pre-send preview of picked files: one file at a time with its caption, a thumbnail strip when there are
// several, files dropped from the selection, and the upload mode for this one send. It sends nothing: the
// result goes back to the caller, which queues the kept files. At most one is open per window.
class MediaPreviewCaptionModal final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxPanelWidth = 680;
    static constexpr int kMaxPanelHeight = 760;
    static constexpr int kThumbSide = 56;
    static constexpr int kThumbDecodeSide = 120;

    MediaPreviewCaptionModal(MediaPreviewItems items, std::optional<QString> initialCaption, QString roomName,
        MediaUploadMode initialMode, QWidget* parent = nullptr);
    ~MediaPreviewCaptionModal() override;

    // Opens the preview over the window of `context` and answers the user's decision; none when the user closed
    // it, when the list is empty, or when a preview is already open over that window (then nothing shows).
    static QCoro::Task<std::optional<MediaPreviewResult>> show(QWidget* context,
        std::optional<QString> initialCaption, MediaUploadMode initialMode, MediaPreviewItems items,
        QString roomName);
    // Whether a preview opened by show() is on screen over the window of `context`.
    static bool isOpenOver(const QWidget* context);

    const std::optional<MediaPreviewResult>& decision() const { return result_; }
    int currentIndex() const { return current_; }
    const MediaPreviewItems& items() const { return items_; }
    MediaUploadMode uploadMode() const { return uploadMode_; }

    MediaCaptionField* captionField() const { return caption_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* countLabel() const { return count_; }
    // The "i / n" badge; hidden with one file.
    QLabel* positionBadge() const { return badge_; }
    QWidget* thumbnailStrip() const { return strip_; }
    QComboBox* uploadModeBox() const { return mode_; }
    QToolButton* sendButton() const { return send_; }
    QToolButton* deleteButton() const { return delete_; }
    QToolButton* closeButton() const { return close_; }
    // The text under a picture that cannot be drawn; hidden otherwise.
    QLabel* brokenImageLabel() const { return broken_; }

    // The preview's steps (the strip's taps, the delete and send buttons run them).
    void onItemChanged(int index);
    void removeItem(int index);
    void submit();

    // The label the drop-down shows for a mode.
    static QString uploadModeLabel(MediaUploadMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildBody();
    void buildStrip();
    void buildModeRow();
    void buildCaptionRow();
    void showCurrent();
    void rebuildStrip();
    void refreshHeader();
    void focusCaption();
    void fitToParent();
    void placePanel();
    QString trimmedCaption() const;

    MediaPreviewItems items_;
    int current_ = 0;
    MediaUploadMode uploadMode_;
    QString roomName_;
    std::optional<MediaPreviewResult> result_;

    QWidget* panel_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* badge_ = nullptr;
    QWidget* body_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    MediaPreviewImageView* image_ = nullptr;
    QWidget* brokenPage_ = nullptr;
    QLabel* broken_ = nullptr;
    QWidget* filePage_ = nullptr;
    QWidget* fileIcon_ = nullptr;
    QLabel* fileName_ = nullptr;
    QLabel* fileDetail_ = nullptr;
    QToolButton* delete_ = nullptr;
    QScrollArea* stripScroll_ = nullptr;
    QWidget* strip_ = nullptr;
    QHBoxLayout* stripRow_ = nullptr;
    QComboBox* mode_ = nullptr;
    MediaCaptionField* caption_ = nullptr;
    QToolButton* send_ = nullptr;
};

} // namespace zv
