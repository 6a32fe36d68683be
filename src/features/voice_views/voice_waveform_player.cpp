#include "features/voice_views/voice_waveform_player.h"

#include "core/ai/direct_ai_client.h"
#include "core/media/media_mime_resolver.h"
#include "features/chat_media/media_ai_consent_modal.h"
#include "features/voice_views/voice_face_states.h"
#include "features/voice_views/voice_player_manager.h"
#include "features/voice_views/voice_view_format.h"
#include "features/voice_views/voice_player_services.h"
#include "platform/audio_player/audio_player_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

void sayPlayer(const QString& line)
{
    qDebug().noquote() << line;
}

QString playerFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"unknown failure"_s;
    }
}

} // namespace

VoiceWaveformPlayer::VoiceWaveformPlayer(QString roomId, TimelineMessage message, bool isMe,
    std::shared_ptr<VoicePlayerServices> services, QWidget* parent, Environment environment)
    : QWidget(parent)
    , roomId_(std::move(roomId))
    , message_(std::move(message))
    , services_(std::move(services))
    , environment_(std::move(environment))
{
    setObjectName(u"voice_player_"_s + message_.eventId);
    setMouseTracking(false);
    setMinimumWidth(VoicePlayerFace::kMinWidth);
    setMaximumWidth(VoicePlayerFace::kMaxWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    face_ = VoiceFaceStates::initialFace(message_, isMe);
    face_.paintsTranscriptText = false;

    transcriptLabel_ = new QLabel(this);
    transcriptLabel_->setObjectName(u"voice_player_transcript"_s);
    transcriptLabel_->setTextFormat(Qt::PlainText);
    transcriptLabel_->setWordWrap(true);
    transcriptLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    transcriptLabel_->setFont(WidgetTheme::font(400, 13));
    transcriptLabel_->hide();

    if (!environment_.player)
        environment_.player = platform::registry().service<platform::AudioPlayerService>(platform::names::audioPlayer);
    if (environment_.player) {
        std::weak_ptr<bool> alive = alive_;
        platform::AudioPlaybackCallbacks callbacks;
        callbacks.state = [this, alive](bool playing, bool completed) {
            if (alive.lock())
                onPlayerState(playing, completed);
        };
        callbacks.position = [this, alive](qint64 position) {
            if (!alive.lock())
                return;
            if (position > 0)
                startedSinceLoad_ = true;
            face_.positionMs = position;
            changed();
        };
        callbacks.duration = [this, alive](qint64 duration) {
            if (!alive.lock() || duration <= 0)
                return;
            face_.durationMs = duration;
            changed();
        };
        callbacks.error = [this, alive](platform::AudioPlaybackError kind, const QString& text) {
            if (alive.lock())
                onPlayerError(int(kind), text);
        };
        player_ = environment_.player->create(std::move(callbacks));
    }
}

VoiceWaveformPlayer::~VoiceWaveformPlayer()
{
    *alive_ = false;
    alive_.reset();
    VoicePlayerManager::instance().unregisterPlaying(message_.eventId);
    // Releasing the player stops it and lets go of the bytes it played from memory.
    player_.reset();
}

void VoiceWaveformPlayer::restoreFace(const VoicePlayerFaceState& face)
{
    face_.speed = face.speed;
    face_.transcript = face.transcript;
    face_.transcriptShown = face.transcriptShown;
    if (face.durationMs > 0)
        face_.durationMs = face.durationMs;
    changed();
}

void VoiceWaveformPlayer::onPlayerState(bool playing, bool completed)
{
    if (completed) {
        face_.positionMs = 0;
        face_.playing = false;
        if (player_) {
            player_->seek(0);
            player_->pause();
        }
        VoicePlayerManager::instance().unregisterPlaying(message_.eventId);
    } else {
        face_.playing = playing;
    }
    changed();
}

void VoiceWaveformPlayer::onPlayerError(int kind, const QString& text)
{
    if (error_)
        return; // the engine reports follow-ups of the failure already shown
    AudioPlayerErrorInfo info;
    const auto error = platform::AudioPlaybackError(kind);
    switch (error) {
    case platform::AudioPlaybackError::format:
    case platform::AudioPlaybackError::resource:
        // A source the engine cannot even start to play is no audio of its format (cut short, not audio at all).
        if (error == platform::AudioPlaybackError::format || !startedSinceLoad_) {
            info = AudioPlayerErrorClassifier::classify(AudioFormatError(text.toStdString()));
            break;
        }
        info = AudioPlayerErrorClassifier::classify(text);
        break;
    case platform::AudioPlaybackError::network:
        info = AudioPlayerErrorClassifier::classify(u"network error: "_s + text);
        break;
    default:
        info = AudioPlayerErrorClassifier::classify(text);
        break;
    }
    sayPlayer(u"⚠️ Error playing voice message audio: "_s + text);
    // A source the engine cannot read is loaded again by the next press.
    VoicePlayerManager::instance().unregisterPlaying(message_.eventId);
    fail(info);
}

void VoiceWaveformPlayer::fail(const AudioPlayerErrorInfo& info)
{
    face_.loading = false;
    face_.playing = false;
    error_ = info;
    face_.error = info.message;
    changed();
    SnackBar bar;
    bar.text = info.message;
    bar.duration = std::chrono::milliseconds(kMessageBarMs);
    bar.actionLabel = u"Thử lại"_s;
    std::weak_ptr<bool> alive = alive_;
    bar.action = [this, alive] {
        if (alive.lock())
            runVoiceViewAction(prepareAndTogglePlay(), u"VoiceWaveformPlayer"_s);
    };
    if (window())
        SnackBarOverlay::show(window(), bar);
}

QCoro::Task<void> VoiceWaveformPlayer::prepareAndTogglePlay()
{
    std::weak_ptr<bool> alive = alive_;
    const QString eventId = message_.eventId;
    if (error_) {
        error_.reset();
        face_.error.reset();
        prepared_ = false;
    }
    if (face_.playing) {
        if (player_)
            player_->pause();
        VoicePlayerManager::instance().unregisterPlaying(eventId);
        co_return;
    }
    VoicePlayerManager::instance().registerPlaying(eventId, [this, alive] {
        if (alive.lock() && face_.playing && player_)
            player_->pause();
    });
    if (!prepared_) {
        face_.loading = true;
        changed();
        std::exception_ptr failure;
        try {
            if (!player_)
                throw std::runtime_error(environment_.player ? environment_.player->unavailableReason().toStdString()
                                                             : std::string("no audio player on this system"));
            std::optional<QByteArray> bytes;
            std::shared_ptr<VoicePlayerServices> services = services_;
            if (services && services->hasRoomService())
                bytes = co_await services->mediaBytes(roomId_, message_);
            if (!alive.lock())
                co_return;
            if (bytes && !bytes->isEmpty()) {
                const QString mimeType = message_.mimetype.value_or(
                    u"audio/"_s + MediaMimeResolver::audioExtensionForMime(message_.mimetype, message_.filename));
                startedSinceLoad_ = false;
                player_->setSourceBytes(*bytes, mimeType);
                // A place sought on the bars before the first play is where the first play starts.
                if (face_.positionMs > 0)
                    player_->seek(face_.positionMs);
            } else {
                if (!message_.mediaUrl || message_.mediaUrl->isEmpty() || !services || !services->hasRoomService())
                    throw AudioFormatError("Không tìm thấy dữ liệu âm thanh");
                if (!services->isHomeserverMedia(*message_.mediaUrl))
                    throw AudioFormatError("Đường dẫn mxc không hợp lệ hoặc rỗng");
                // The homeserver's own media, but its authenticated download gave nothing.
                throw std::runtime_error("the voice message could not be downloaded");
            }
            prepared_ = true;
            face_.loading = false;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const AudioPlayerErrorInfo info = AudioPlayerErrorClassifier::classify(failure);
            sayPlayer(u"⚠️ Error loading voice message audio: "_s + playerFailureText(failure) + u" -> "_s
                + info.technical);
            if (alive.lock()) {
                VoicePlayerManager::instance().unregisterPlaying(eventId);
                fail(info);
            }
            co_return;
        }
    }
    if (player_) {
        player_->setSpeed(face_.speed);
        player_->play();
    }
    changed();
}

void VoiceWaveformPlayer::seekToPercent(double fraction)
{
    if (face_.durationMs <= 0 || !player_)
        return;
    const qint64 target = std::llround(std::clamp(fraction, 0.0, 1.0) * double(face_.durationMs));
    player_->seek(target);
    face_.positionMs = target;
    changed();
}

void VoiceWaveformPlayer::cyclePlaybackSpeed()
{
    if (face_.speed == 1.0)
        face_.speed = 1.5;
    else if (face_.speed == 1.5)
        face_.speed = 2.0;
    else
        face_.speed = 1.0;
    if (prepared_ && player_)
        player_->setSpeed(face_.speed);
    changed();
}

QCoro::Task<void> VoiceWaveformPlayer::transcribeVoice()
{
    if (face_.transcribing)
        co_return;
    if (face_.transcript) {
        face_.transcriptShown = !face_.transcriptShown;
        changed();
        co_return;
    }
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VoicePlayerServices> services = services_;
    const QString roomId = roomId_;
    const TimelineMessage message = message_;
    face_.transcribing = true;
    face_.transcriptShown = true;
    changed();
    std::optional<QString> text;
    std::optional<QString> failure;
    try {
        // Decrypted audio of an encrypted room leaves the device only with the room's AI consent.
        const bool encrypted = services && services->isRoomEncrypted(roomId);
        bool allowed = co_await AiRoomConsentGate::ensure(this, encrypted, roomId, environment_.consent);
        if (!alive.lock())
            co_return;
        if (!allowed) {
            face_.transcribing = false;
            face_.transcriptShown = false;
            changed();
            co_return;
        }
        std::optional<QByteArray> bytes;
        if (services && services->hasRoomService())
            bytes = co_await services->mediaBytes(roomId, message);
        if (!bytes || bytes->isEmpty())
            throw std::runtime_error("Không nạp được tệp âm thanh");
        const QString mimeType = message.mimetype.value_or(u"audio/mp4"_s);
        // An encrypted room's audio goes to the consented primary provider alone, never to a backup or the
        // built-in fallback.
        AIConfig config = AIConfigService::instance().currentConfig();
        if (encrypted) {
            QString refusal;
            std::optional<AIConfig> only = config.forEncryptedContent(&refusal);
            if (!only)
                throw std::runtime_error(refusal.toStdString());
            config = *only;
        }
        text = co_await DirectAIClient::instance().transcribeAudio(*bytes, config, mimeType);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive.lock())
        co_return;
    face_.transcribing = false;
    if (failure)
        face_.transcript = u"Lỗi chuyển thành văn bản: "_s + QString(*failure).remove(u"Exception: "_s);
    else if (text && !text->trimmed().isEmpty())
        face_.transcript = text;
    else
        face_.transcript = u"Không nhận diện được giọng nói trong đoạn này."_s;
    changed();
}

void VoiceWaveformPlayer::changed()
{
    placeTranscript();
    updateGeometry();
    update();
    emit faceChanged();
}

void VoiceWaveformPlayer::placeTranscript()
{
    const VoicePlayerFace::Geometry g = VoicePlayerFace::layout(face_, width());
    const bool show = !g.transcriptBox.isEmpty() && face_.transcript && !(face_.transcribing && !face_.transcript);
    transcriptLabel_->setVisible(show);
    if (!show)
        return;
    transcriptLabel_->setText(*face_.transcript);
    QPalette palette = transcriptLabel_->palette();
    palette.setColor(QPalette::WindowText, WidgetTheme::of(this).text);
    transcriptLabel_->setPalette(palette);
    const qreal pad = VoicePlayerFace::kTranscriptPadding;
    transcriptLabel_->setGeometry(g.transcriptBox.adjusted(pad, pad, -pad, -pad).toAlignedRect());
}

int VoiceWaveformPlayer::heightForWidth(int width) const
{
    return int(std::ceil(VoicePlayerFace::sizeFor(face_, width).height()));
}

QSize VoiceWaveformPlayer::sizeHint() const
{
    return QSize(VoicePlayerFace::kMaxWidth, heightForWidth(VoicePlayerFace::kMaxWidth));
}

void VoiceWaveformPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    VoicePlayerFace::paint(painter, QPointF(0, 0), width(), face_, WidgetTheme::of(this));
}

void VoiceWaveformPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTranscript();
}

void VoiceWaveformPlayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    const VoicePlayerFace::Geometry g = VoicePlayerFace::layout(face_, width());
    draggingWaveform_ = false;
    if (g.playButton.contains(at) || (face_.error && g.caption.contains(at))) {
        runVoiceViewAction(prepareAndTogglePlay(), u"VoiceWaveformPlayer"_s);
    } else if (g.waveform.contains(at)) {
        draggingWaveform_ = true;
        if (g.waveform.width() > 0)
            seekToPercent((at.x() - g.waveform.left()) / g.waveform.width());
    } else if (g.speed.contains(at)) {
        cyclePlaybackSpeed();
    } else if (g.link.contains(at)) {
        runVoiceViewAction(transcribeVoice(), u"VoiceWaveformPlayer"_s);
    }
    event->accept();
}

void VoiceWaveformPlayer::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a drag that began on the bars seeks.
    if (event->button() == Qt::LeftButton)
        draggingWaveform_ = false;
    event->accept();
}

void VoiceWaveformPlayer::mouseMoveEvent(QMouseEvent* event)
{
    if (!draggingWaveform_ || !(event->buttons() & Qt::LeftButton))
        return;
    const VoicePlayerFace::Geometry g = VoicePlayerFace::layout(face_, width());
    if (g.waveform.width() > 0)
        seekToPercent((event->position().x() - g.waveform.left()) / g.waveform.width());
}

} // namespace zv
