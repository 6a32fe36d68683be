#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "core/media/audio_player_error_classifier.h"
#include "features/voice_views/voice_player_face.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace zv::platform {
class AudioPlayback;
class AudioPlayerService;
}

namespace zv {

class MediaAiConsentStore;
class VoicePlayerServices;

// What a voice player works with; each left empty is the process-wide one.
struct VoicePlayerEnvironment {
    std::shared_ptr<platform::AudioPlayerService> player;
    MediaAiConsentStore* consent = nullptr;
};

// The body of a voice or audio message bubble: the message's waveform as bars that fill as playback advances,
// a play button, the time, a speed label ("1x", "1.5x", "2.0x") and the link that turns the voice into text.
// It owns one platform audio player from its creation to its destruction. The attachment's decrypted bytes
// play from memory; they are never written to disk. A tap or horizontal drag on the bars seeks. One voice
// message plays at a time in the process (VoicePlayerManager). Transcription of an encrypted room's message
// asks the room's AI consent first; without it nothing leaves the device.
//
// Player callbacks and results of asynchronous work touch the view only while it exists. Main thread only.
class VoiceWaveformPlayer : public QWidget
{
    Q_OBJECT

public:
    using Environment = VoicePlayerEnvironment;

    static constexpr int kMessageBarMs = 3000;

    VoiceWaveformPlayer(QString roomId, TimelineMessage message, bool isMe,
        std::shared_ptr<VoicePlayerServices> services, QWidget* parent = nullptr, Environment environment = {});
    ~VoiceWaveformPlayer() override;

    // The actions bound to the controls.
    QCoro::Task<void> prepareAndTogglePlay();
    void seekToPercent(double fraction);
    void cyclePlaybackSpeed();
    QCoro::Task<void> transcribeVoice();

    // Takes over what an earlier player of the same message showed (time, speed, transcript).
    void restoreFace(const VoicePlayerFaceState& face);

    const VoicePlayerFaceState& face() const { return face_; }
    const std::optional<AudioPlayerErrorInfo>& error() const { return error_; }
    bool isPrepared() const { return prepared_; }
    const QString& eventId() const { return message_.eventId; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // Anything shown changed (time, state, transcript); the height may have changed with it.
    void faceChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onPlayerState(bool playing, bool completed);
    void onPlayerError(int kind, const QString& text);
    void fail(const AudioPlayerErrorInfo& info);
    void changed();
    void placeTranscript();

    QString roomId_;
    TimelineMessage message_;
    std::shared_ptr<VoicePlayerServices> services_;
    Environment environment_;
    std::unique_ptr<platform::AudioPlayback> player_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    VoicePlayerFaceState face_;
    bool prepared_ = false;
    // The engine has played some of the loaded source.
    bool startedSinceLoad_ = false;
    std::optional<AudioPlayerErrorInfo> error_;
    bool draggingWaveform_ = false;
    QLabel* transcriptLabel_ = nullptr;
};

} // namespace zv
