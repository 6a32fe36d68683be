#include "core/ai/message_speech_service.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

QString toString(MessageSpeechResult result)
{
    switch (result) {
    case MessageSpeechResult::speakingVietnamese: return u"MessageSpeechResult.speakingVietnamese"_s;
    case MessageSpeechResult::speakingDefaultVoice: return u"MessageSpeechResult.speakingDefaultVoice"_s;
    case MessageSpeechResult::failed: break;
    }
    return u"MessageSpeechResult.failed"_s;
}

QCoro::Task<MessageSpeechResult> MessageSpeechService::speakWithConfig(AIConfig config, QString text)
{
    Q_UNUSED(config);
    const MessageSpeechResult result = co_await speak(std::move(text));
    co_return result;
}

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
