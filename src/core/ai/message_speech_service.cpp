#include "core/ai/message_speech_service.h"

#include <QDebug>

namespace zv {

namespace {

class NoSpeechEngine final : public MessageSpeechService
{
public:
    QCoro::Task<MessageSpeechResult> speak(QString text) override
    {
        if (!text.trimmed().isEmpty())
            qDebug().noquote() << QStringLiteral("⚠️ MessageSpeechService: no speech engine installed");
        co_return MessageSpeechResult::failed;
    }
    void stop() override {}
};

std::shared_ptr<MessageSpeechService>& installedSpeech()
{
    static std::shared_ptr<MessageSpeechService> service = std::make_shared<NoSpeechEngine>();
    return service;
}

} // namespace

MessageSpeechService& MessageSpeechService::instance()
{
    return *installedSpeech();
}

void MessageSpeechService::setInstance(std::shared_ptr<MessageSpeechService> service)
{
    installedSpeech() = service ? std::move(service) : std::make_shared<NoSpeechEngine>();
}

} // namespace zv
