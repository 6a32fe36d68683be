#pragma once

#include "core/ai/message_speech_service.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class DirectAIClient;

namespace platform {
class AudioPlayback;
class AudioPlayerService;
class SpeechEngine;
class TextToSpeechService;
} // namespace platform

// The reading-aloud service the application installs. The system voice is the platform's text-to-speech,
// set to Vietnamese when it has a Vietnamese voice (asked once) and otherwise left at its default voice, at
// the normal rate and pitch. The AI voice is the configured provider's speech (DirectAIClient::generateSpeech),
// played from memory by the platform's audio player: nothing of it is written to disk.
//
// The engine and the player are made on first use and kept; stop() makes neither. A reading is over when the
// engine or the player says it has ended, was stopped or failed, or when the engine has not begun within
// Sources::startLimit; speakWithConfig() answers then. A newer request (speak, speakWithConfig, stop)
// overtakes an older one: an AI voice that arrives after it is not played. Main thread only.
class SystemMessageSpeechService final : public QObject, public MessageSpeechService
{
    Q_OBJECT

public:
    struct Sources {
        // The platform's text-to-speech and audio player; null when the platform has none.
        std::function<std::shared_ptr<platform::TextToSpeechService>()> speech;
        std::function<std::shared_ptr<platform::AudioPlayerService>()> audio;
        // The language-model client asked for the AI voice.
        std::function<DirectAIClient&()> client;
        // The text-to-speech engine by name; empty for the platform's preferred one.
        QString engineName;
        // How long a voice may take to begin before its reading counts as over.
        std::chrono::milliseconds startLimit{10000};
    };

    // Over the registered platform services and the installed AI client.
    SystemMessageSpeechService();
    explicit SystemMessageSpeechService(Sources sources);
    ~SystemMessageSpeechService() override;

    QCoro::Task<MessageSpeechResult> speak(QString text) override;
    QCoro::Task<MessageSpeechResult> speakWithConfig(AIConfig config, QString text) override;
    void stop() override;

    bool hasEngine() const { return engine_ != nullptr; }
    bool hasPlayer() const { return player_ != nullptr; }
    // Whether the engine has a Vietnamese voice; none until the first speak() asked it.
    std::optional<bool> vietnameseAvailable() const { return vietnamese_; }
    // Whether a reading of either voice is under way (begun or about to begin).
    bool isReading() const;

Q_SIGNALS:
    // A reading began or ended; posted, never emitted from inside an engine's own call.
    void readingChanged();

private:
    // Suspends the awaiting coroutine until the next readingChanged().
    struct NextChange {
        SystemMessageSpeechService* service;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { service->waiters_.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    enum class Phase { starting, reading, over };
    struct Reading {
        quint64 id = 0;
        Phase phase = Phase::over;
        std::optional<QString> error;
    };

    platform::SpeechEngine* engine();
    platform::AudioPlayback* player();
    MessageSpeechResult startSystemVoice(const QString& text);
    QCoro::Task<void> untilOver(const Reading* reading, quint64 id);
    quint64 begin(Reading& reading);
    void end(Reading& reading, std::optional<QString> error = std::nullopt);
    // Ends the reading with `error` when it has not begun within Sources::startLimit.
    void endUnlessBegun(Reading& reading, quint64 id, std::optional<QString> error);
    void onSpeechState(bool speaking);
    void onPlaybackState(bool playing, bool completed);
    void stopVoices();
    void wake();
    void resumeWaiters();

    Sources sources_;
    std::unique_ptr<platform::SpeechEngine> engine_;
    std::unique_ptr<platform::AudioPlayback> player_;
    std::optional<bool> vietnamese_;
    Reading system_;
    Reading ai_;
    quint64 nextReading_ = 0;
    // Counts the requests; a request that waited sees whether a newer one came meanwhile.
    quint64 requests_ = 0;
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace zv
