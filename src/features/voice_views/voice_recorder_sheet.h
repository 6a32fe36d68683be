#pragma once

#include "core/matrix/voice/voice_message_info.h"
#include "features/voice_views/voice_recorder_operation_gate.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVariantAnimation;
class QStackedLayout;

namespace zv {

class DraggableSheet;
class VoiceMessageService;

// The panel in which the user records one voice message. Recording starts once the panel is first drawn; the
// panel shows the live input levels and a timer, pauses and resumes, stops for review, records again, cancels,
// or sends at once, and hands the finished recording to `onSend`, then closes; when `onSend` throws, the panel
// stays in review with the same recording so that Send tries it again. All recording goes through the
// voice message service (one recording in the process); the panel plays nothing back.
//
// Its asynchronous actions take a ticket of its operation gate and act on their result only while the ticket is
// current and the panel is still shown; a recording the service started after the user moved on is cancelled.
// When the panel goes away, however it was closed, a recording of its own still running is discarded (its file
// deleted) and a start still under way is told to give nothing. While a send runs the panel refuses to be
// dismissed. Main thread only.
class VoiceRecorderSheet : public QWidget
{
    Q_OBJECT

public:
    using SendCallback = std::function<QCoro::Task<void>(VoiceMessageInfo)>;

    static constexpr int kLiveSamples = 56;
    static constexpr int kWaveformHeight = 72;
    static constexpr int kMessageBarMs = 4000;

    // `service` is the process-wide voice message service unless a test gives its own.
    VoiceRecorderSheet(SendCallback onSend, std::function<void()> onPickFile, bool showPickFile,
        QWidget* parent = nullptr, VoiceMessageService* service = nullptr);
    ~VoiceRecorderSheet() override;

    // Opens the panel as a modal bottom sheet over `page` (the chat room screen's way).
    static VoiceRecorderSheet* show(QWidget* page, SendCallback onSend, std::function<void()> onPickFile,
        bool showPickFile = true, VoiceMessageService* service = nullptr);

    // The actions bound to the controls.
    QCoro::Task<void> beginRecording();
    QCoro::Task<void> togglePause();
    QCoro::Task<void> stopAndReview();
    QCoro::Task<void> sendNow();
    QCoro::Task<void> cancelAndClose();
    QCoro::Task<void> pickFile();

    // Whether the user may dismiss the panel now (never while a send runs).
    bool mayDismiss() const { return !sending_; }

    QString titleText() const;
    QString timerText() const;
    bool isBusy() const { return sending_ || finishing_; }
    bool hasReview() const { return review_.has_value(); }
    bool startFailed() const { return startFailed_; }
    const std::vector<double>& liveSamples() const { return samples_; }
    // The colour of the timer and the bars: red while recording, else the theme's primary colour.
    QColor accentColor() const;

signals:
    // The panel closed itself (after a send, a cancel or picking a file) or was dismissed.
    void finished();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class WaveformBox;
    class CircleButton;

    bool isShown() const { return !closed_; }
    void closeSheet();
    void showMessage(const QString& text);
    void refresh();
    void build();
    void bindAction(QAbstractButton* button, QCoro::Task<void> (VoiceRecorderSheet::*action)());
    QColor primary() const;

    SendCallback onSend_;
    std::function<void()> onPickFile_;
    bool showPickFile_ = false;
    VoiceMessageService* service_ = nullptr;
    QPointer<DraggableSheet> host_;

    std::vector<double> samples_;
    qint64 elapsedMs_ = 0;
    VoiceRecordingState recorderState_ = VoiceRecordingState::idle;
    bool startFailed_ = false;
    bool sending_ = false;
    bool finishing_ = false;
    std::optional<VoiceMessageInfo> review_;
    std::optional<qint64> generation_;
    VoiceRecorderOperationGate gate_;
    bool started_ = false;
    bool closed_ = false;

    QVariantAnimation* pulse_ = nullptr;
    QWidget* handle_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* dot_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* timer_ = nullptr;
    WaveformBox* waveform_ = nullptr;
    QStackedLayout* actions_ = nullptr;
    QWidget* failedActions_ = nullptr;
    QWidget* recordingActions_ = nullptr;
    QWidget* reviewActions_ = nullptr;
    QPushButton* retry_ = nullptr;
    CircleButton* cancel_ = nullptr;
    CircleButton* pause_ = nullptr;
    CircleButton* stop_ = nullptr;
    CircleButton* sendAtOnce_ = nullptr;
    QPushButton* rerecord_ = nullptr;
    QPushButton* sendReview_ = nullptr;
    QPushButton* pickFile_ = nullptr;
};

} // namespace zv
