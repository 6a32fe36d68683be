#pragma once

#include "features/media_send/pending_media_message.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zv {

// The frame of a pending bubble: the attachment's proportions, its preview picture (images only) or a kind
// icon, darkened while the job is moving.
class PendingMediaFrame final : public QWidget
{
public:
    // The frame never grows taller than this, however narrow the attachment.
    static constexpr int kMaxHeight = 420;

    explicit PendingMediaFrame(QWidget* parent = nullptr);

    void setRatio(double ratio);
    void setPicture(QImage picture);
    void setKind(MediaUploadKind kind);
    void setVeiled(bool veiled);
    bool isVeiled() const { return veiled_; }
    bool showsPicture() const { return !picture_.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double ratio_ = 1.33;
    QImage picture_;
    MediaUploadKind kind_ = MediaUploadKind::file;
    bool veiled_ = false;
};

// Stands in the conversation for an attachment still in the upload queue: a right-aligned bubble at most 280 px
// wide with the frame, the job's status (red with a red border once failed), a progress bar while the job moves
// and the buttons the job allows ("Thử lại", then "Huỷ" or, once failed, "Xoá"). It keeps nothing of the job
// and does nothing itself: the screen passes the retry and cancel actions, bound to the queue, and the
// preview bytes it keeps for the job.
class PendingMediaBubble final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 280;
    static constexpr int kRadius = 12;

    PendingMediaBubble(PendingMediaMessage message, std::function<void()> onRetry, std::function<void()> onCancel,
        std::optional<QByteArray> previewBytes = std::nullopt, QWidget* parent = nullptr);

    // Shows the job's next record; the preview picture stays.
    void setMessage(const PendingMediaMessage& message);
    const PendingMediaMessage& message() const { return message_; }

    PendingMediaFrame* frame() const { return frame_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }
    // Shown only when the job allows them.
    QPushButton* retryButton() const { return retry_; }
    QPushButton* cancelButton() const { return cancel_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildFrame(const std::optional<QByteArray>& previewBytes);
    void buildKindIcon();
    void buildStatusRow();
    void buildActions();
    void applyStatus();
    void applyColors();

    PendingMediaMessage message_;
    std::function<void()> onRetry_;
    std::function<void()> onCancel_;
    QImage preview_;
    PendingMediaFrame* frame_ = nullptr;
    QWidget* statusIcon_ = nullptr;
    QLabel* status_ = nullptr;
    QString statusFull_;
    QWidget* progressRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* actions_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace zv
