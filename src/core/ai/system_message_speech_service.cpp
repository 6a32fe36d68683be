#include "core/ai/system_message_speech_service.h"

#include "core/ai/direct_ai_client.h"
#include "platform/audio_player/audio_player_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/speech/text_to_speech_service.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kVietnamese = u"vi-VN"_s;
// The design's scale: half the range is the engine's normal speed, 1.0 its normal pitch.
constexpr double kRate = 0.5;
constexpr double kPitch = 1.0;
// Shorter replies carry no speech.
constexpr qsizetype kMinSpeechBytes = 256;

SystemMessageSpeechService::Sources registrySources()
{
    SystemMessageSpeechService::Sources sources;
    sources.speech = [] {
        return platform::registry().service<platform::TextToSpeechService>(platform::names::textToSpeech);
    };
    sources.audio = [] {
        return platform::registry().service<platform::AudioPlayerService>(platform::names::audioPlayer);
    };
    sources.client = []() -> DirectAIClient& { return DirectAIClient::instance(); };
    return sources;
}

} // namespace

SystemMessageSpeechService::SystemMessageSpeechService() : SystemMessageSpeechService(registrySources()) {}

SystemMessageSpeechService::SystemMessageSpeechService(Sources sources) : sources_(std::move(sources))
{
    if (!sources_.client)
        sources_.client = []() -> DirectAIClient& { return DirectAIClient::instance(); };
}

SystemMessageSpeechService::~SystemMessageSpeechService()
{
    // Readings still awaited end here: their callers go on, and find the service gone.
    engine_.reset();
    player_.reset();
    system_.phase = Phase::over;
    ai_.phase = Phase::over;
    resumeWaiters();
}

bool SystemMessageSpeechService::isReading() const
{
    return system_.phase != Phase::over || ai_.phase != Phase::over;
}

QCoro::Task<MessageSpeechResult> SystemMessageSpeechService::speak(QString text)
{
    co_return startSystemVoice(text.trimmed());
}

MessageSpeechResult SystemMessageSpeechService::startSystemVoice(const QString& text)
{
    if (text.isEmpty())
        return MessageSpeechResult::failed;
    ++requests_;
    try {
        platform::SpeechEngine* voice = engine();
        if (!voice)
            throw std::runtime_error("the system has no speech engine");
        // One voice at a time: an AI voice still playing ends too.
        stopVoices();
        if (!vietnamese_)
            vietnamese_ = voice->isLanguageAvailable(kVietnamese);
        if (*vietnamese_)
            voice->setLanguage(kVietnamese);
        voice->setRate(kRate);
        voice->setPitch(kPitch);
        const quint64 id = begin(system_);
        if (!voice->speak(text)) {
            end(system_);
            return MessageSpeechResult::failed;
        }
        // An engine that never says it began would hold the reading open for good.
        endUnlessBegun(system_, id, std::nullopt);
        return *vietnamese_ ? MessageSpeechResult::speakingVietnamese : MessageSpeechResult::speakingDefaultVoice;
    } catch (const std::exception& error) {
        end(system_);
        qDebug().noquote() << u"⚠️ Không đọc được văn bản: "_s + QString::fromUtf8(error.what());
    }
    return MessageSpeechResult::failed;
}

QCoro::Task<MessageSpeechResult> SystemMessageSpeechService::speakWithConfig(AIConfig config, QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return MessageSpeechResult::failed;
    QPointer<SystemMessageSpeechService> self(this);
    if (config.isAiTts()) {
        stop();
        const quint64 request = requests_;
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await sources_.client().generateSpeech(config, trimmed);
            if (!self)
                co_return MessageSpeechResult::failed;
            // Stopped, or overtaken by a newer reading, while the voice was being made.
            if (request != requests_)
                co_return MessageSpeechResult::failed;
            if (bytes && bytes->size() > kMinSpeechBytes) {
                platform::AudioPlayback* playback = player();
                if (!playback)
                    throw std::runtime_error("the system has no audio player");
                const quint64 id = begin(ai_);
                playback->setSourceBytes(*bytes, u"audio/mpeg"_s);
                playback->play();
                endUnlessBegun(ai_, id, u"playback did not begin"_s);
                co_await untilOver(&ai_, id);
                if (!self)
                    co_return MessageSpeechResult::speakingVietnamese;
                if (ai_.id == id && ai_.error)
                    throw std::runtime_error(ai_.error->toStdString());
                co_return MessageSpeechResult::speakingVietnamese;
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ Lỗi phát AI Generative TTS: "_s + QString::fromUtf8(error.what())
                    + u" — chuyển sang giọng máy"_s;
        }
        if (!self || request != requests_)
            co_return MessageSpeechResult::failed;
    }
    const MessageSpeechResult result = startSystemVoice(trimmed);
    if (result == MessageSpeechResult::failed)
        co_return result;
    co_await untilOver(&system_, system_.id);
    co_return result;
}

void SystemMessageSpeechService::stop()
{
    ++requests_;
    stopVoices();
}

void SystemMessageSpeechService::stopVoices()
{
    if (engine_)
        engine_->stop();
    if (player_)
        player_->pause();
    if (system_.phase != Phase::over)
        end(system_);
    if (ai_.phase != Phase::over)
        end(ai_);
}

QCoro::Task<void> SystemMessageSpeechService::untilOver(const Reading* reading, quint64 id)
{
    while (reading->id == id && reading->phase != Phase::over)
        co_await NextChange{this};
}

platform::SpeechEngine* SystemMessageSpeechService::engine()
{
    if (engine_)
        return engine_.get();
    const std::shared_ptr<platform::TextToSpeechService> service = sources_.speech ? sources_.speech() : nullptr;
    if (!service)
        return nullptr;
    platform::SpeechCallbacks callbacks;
    callbacks.state = [this](bool speaking) { onSpeechState(speaking); };
    callbacks.error = [this](const QString& text) {
        qDebug().noquote() << u"⚠️ Không đọc được văn bản: "_s + text;
        if (system_.phase != Phase::over)
            end(system_, text);
    };
    engine_ = service->create(std::move(callbacks), sources_.engineName);
    return engine_.get();
}

platform::AudioPlayback* SystemMessageSpeechService::player()
{
    if (player_)
        return player_.get();
    const std::shared_ptr<platform::AudioPlayerService> service = sources_.audio ? sources_.audio() : nullptr;
    if (!service)
        return nullptr;
    platform::AudioPlaybackCallbacks callbacks;
    callbacks.state = [this](bool playing, bool completed) { onPlaybackState(playing, completed); };
    callbacks.error = [this](platform::AudioPlaybackError, const QString& text) {
        if (ai_.phase != Phase::over)
            end(ai_, text.isEmpty() ? u"playback failed"_s : text);
    };
    player_ = service->create(std::move(callbacks));
    return player_.get();
}

void SystemMessageSpeechService::onSpeechState(bool speaking)
{
    // An end reported while the next reading is starting is the end of the one before it.
    if (speaking && system_.phase == Phase::starting) {
        system_.phase = Phase::reading;
        wake();
    } else if (!speaking && system_.phase == Phase::reading) {
        end(system_);
    }
}

void SystemMessageSpeechService::onPlaybackState(bool playing, bool completed)
{
    if (playing && ai_.phase == Phase::starting) {
        ai_.phase = Phase::reading;
        wake();
    } else if ((completed || !playing) && ai_.phase == Phase::reading) {
        end(ai_);
    }
}

quint64 SystemMessageSpeechService::begin(Reading& reading)
{
    reading.id = ++nextReading_;
    reading.phase = Phase::starting;
    reading.error.reset();
    wake();
    return reading.id;
}

void SystemMessageSpeechService::endUnlessBegun(Reading& reading, quint64 id, std::optional<QString> error)
{
    QTimer::singleShot(sources_.startLimit, this, [this, &reading, id, error] {
        if (reading.id == id && reading.phase == Phase::starting)
            end(reading, error);
    });
}

void SystemMessageSpeechService::end(Reading& reading, std::optional<QString> error)
{
    reading.phase = Phase::over;
    reading.error = std::move(error);
    wake();
}

void SystemMessageSpeechService::wake()
{
    QMetaObject::invokeMethod(this, [this] {
        resumeWaiters();
        Q_EMIT readingChanged();
    }, Qt::QueuedConnection);
}

void SystemMessageSpeechService::resumeWaiters()
{
    // A resumed reading may wait again: it waits for a later change.
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(waiters_, {});
    for (std::coroutine_handle<> waiter : waiting)
        waiter.resume();
}

} // namespace zv
