#pragma once

#include "core/ai/ai_config.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace zv {

enum class MessageSpeechResult { failed, speakingDefaultVoice, speakingVietnamese };

// "MessageSpeechResult." and the value's name.
QString toString(MessageSpeechResult result);

// Reads texts aloud: a chat message, an assistant answer, an instruction. One process-wide instance.
class MessageSpeechService
{
public:
    virtual ~MessageSpeechService() = default;

    // Starts reading `text` with the system voice (stopping any reading under way) and answers as soon as the
    // reading has begun: whether a Vietnamese or the default voice reads it, or failed for a blank text and an
    // engine that is missing or refuses.
    virtual QCoro::Task<MessageSpeechResult> speak(QString text) = 0;
    // Reads `text` with the voice `config` chooses: the AI provider's voice when its speech engine is the AI
    // one, falling back to the system voice whenever that voice cannot be played, else the system voice.
    // Answers once the reading has ended or was stopped, so that a caller can show it as under way until then.
    // This default reads with speak().
    virtual QCoro::Task<MessageSpeechResult> speakWithConfig(AIConfig config, QString text);
    // Stops any reading; errors are ignored.
    virtual void stop() = 0;

    // The installed service; until the speech engine's service is installed, one that always fails.
    static MessageSpeechService& instance();
    static void setInstance(std::shared_ptr<MessageSpeechService> service);
};

} // namespace zv
