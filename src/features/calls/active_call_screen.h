#pragma once

#include "features/calls/call_screen_context.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QWidget>

#include <optional>

class QLabel;
class QTimer;
class QToolButton;

namespace zv {

class CallButton;

// The full-screen view of a running one-to-one call. A video call shows the remote picture with a draggable,
// mirrored self-view; a voice call the peer's avatar and name on a gradient. A top bar carries the back arrow,
// the talk time (counted from when the screen opened) and the call information; the controls below act
// through the call manager (microphone, camera, camera switch, screen sharing, speaker, hang-up, back to the
// conversation). On a video call the controls hide 5 s after they were last shown and a tap brings them back.
// The screen closes at once when the call ends; "Chat" and the back arrow leave the call running. Shown on a
// CallPage.
class ActiveCallScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kHideControlsAfter{5};
    static constexpr QSize kPreviewSize{120, 160};

    ActiveCallScreen(CallScreenContext context, QString peerName, std::optional<QString> peerAvatarUrl, bool isVideo,
                     QWidget* parent = nullptr);

    // Pushes the screen over `context`'s window.
    static ActiveCallScreen* open(QWidget* context, CallScreenContext screenContext, QString peerName,
                                  std::optional<QString> peerAvatarUrl, bool isVideo);

    bool isVideo() const { return isVideo_; }
    qint64 elapsedSeconds() const { return elapsed_; }
    // Adds seconds to the count, as the one-second tick does.
    void tick(int seconds = 1);
    bool controlsVisible() const { return controlsVisible_; }
    void tapScreen();

    QLabel* durationLabel() const { return duration_; }
    QLabel* peerNameLabel() const { return topName_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* optionsButton() const { return options_; }
    CallButton* switchCameraButton() const { return switchCamera_; }
    CallButton* screenShareButton() const { return share_; }
    CallButton* speakerButton() const { return speakerSmall_; }
    CallButton* microphoneButton() const { return microphone_; }
    CallButton* cameraButton() const { return camera_; }
    CallButton* hangUpButton() const { return hangUp_; }
    CallButton* speakerLargeButton() const { return speakerLarge_; }
    CallButton* chatButton() const { return chat_; }
    QWidget* localPreview() const { return preview_; }
    QWidget* remoteView() const { return remote_; }
    QWidget* bottomControls() const { return bottom_; }
    QWidget* topBar() const { return top_; }

    // The preview's drawn position for its stored offsets in an area of `area`: top between 80 and
    // (height - 160 - 100), right between 16 and (width - 120 - 16), an upper bound below its lower bound raised.
    static QPoint previewPosition(QPoint offset, QSize area);
    QPoint previewOffset() const { return previewOffset_; }
    void dragPreview(QPoint delta);

    // Opens the call information sheet.
    QWidget* showInfoSheet();
    // The security line of the information sheet for a room.
    static QString securityText(bool roomEncrypted);

    QCoro::Task<void> hangUp();
    QCoro::Task<void> toggleScreenShare();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildBottomControls();
    void refreshFlags();
    void refreshControls();
    void restartHideTimer();
    void setControlsVisible(bool visible);
    void layoutLayers();
    void leave();

    CallScreenContext context_;
    QString peerName_;
    std::optional<QString> peerAvatarUrl_;
    bool isVideo_;
    qint64 elapsed_ = 0;
    bool controlsVisible_ = true;
    bool muted_ = false;
    bool speakerOn_ = false;
    bool videoOn_ = false;
    bool sharing_ = false;
    int hideGeneration_ = 0;
    QPoint previewOffset_{16, 100}; // from the right edge and from the top
    QPoint dragStart_;
    bool dragging_ = false;
    QTimer* durationTimer_ = nullptr;

    QWidget* remote_ = nullptr;
    QWidget* background_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* top_ = nullptr;
    QWidget* bottom_ = nullptr;
    QLabel* duration_ = nullptr;
    QLabel* topName_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* options_ = nullptr;
    CallButton* switchCamera_ = nullptr;
    CallButton* share_ = nullptr;
    CallButton* speakerSmall_ = nullptr;
    CallButton* microphone_ = nullptr;
    CallButton* camera_ = nullptr;
    CallButton* hangUp_ = nullptr;
    CallButton* speakerLarge_ = nullptr;
    CallButton* chat_ = nullptr;
};

} // namespace zv
