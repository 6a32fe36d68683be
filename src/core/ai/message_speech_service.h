#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace zv {

enum class MessageSpeechResult { failed, speakingDefaultVoice, speakingVietnamese };

// Reads message texts aloud with the system's speech engine. One process-wide instance.
class MessageSpeechService
{
public:
    virtual ~MessageSpeechService() = default;

    // Starts reading `text` (stopping any reading under way): whether a Vietnamese or the default voice reads
    // it, or failed for a blank text and an engine that is missing or refuses.
    virtual QCoro::Task<MessageSpeechResult> speak(QString text) = 0;
    // Stops any reading; errors are ignored.
    virtual void stop() = 0;

    // The installed service; until the speech engine's service is installed, one that always fails.
    static MessageSpeechService& instance();
    static void setInstance(std::shared_ptr<MessageSpeechService> service);
};

} // namespace zv
