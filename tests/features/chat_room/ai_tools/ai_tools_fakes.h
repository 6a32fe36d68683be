#pragma once

// The AI services the room's tools call, as a test drives them: a language-model client whose each request
// waits until the test answers or fails it, a summary store that records, and a speech engine with a fixed
// answer.

#include "core/ai/ai_summary_history_service.h"
#include "core/ai/direct_ai_client.h"
#include "core/ai/message_speech_service.h"

#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zv::test {

class FakeAiClient final : public DirectAIClient
{
public:
    struct Call
    {
        AIConfig config;
        std::vector<DirectAIMessage> messages;
        FallbackNotice onFallback;
        AiTextStreamPtr stream;
    };

    AiTextStreamPtr chatStream(const AIConfig&, const std::vector<DirectAIMessage>&) override
    {
        auto stream = std::make_shared<AiTextStream>();
        if (!calls.empty())
            calls.back().stream = stream;
        return stream;
    }

    QCoro::Task<QString> chat(AIConfig config, std::vector<DirectAIMessage> messages,
                              FallbackNotice onFallback) override
    {
        if (log)
            log->append(QStringLiteral("request"));
        calls.push_back({config, messages, onFallback, nullptr});
        QString text = co_await DirectAIClient::chat(config, messages, {});
        co_return text;
    }

    void answer(const QString& text)
    {
        calls.back().stream->push(text);
        calls.back().stream->finish();
    }
    void fail(const QString& text)
    {
        calls.back().stream->fail(std::make_exception_ptr(std::runtime_error(text.toStdString())));
    }
    QString lastPrompt() const { return calls.empty() ? QString() : calls.back().messages.front().content; }

    std::vector<Call> calls;
    QStringList* log = nullptr;
};

class RecordingSummaryStore final : public AISummaryHistoryService
{
public:
    struct Added
    {
        QString summary;
        int messageCount;
        QString roomId;
        QString roomName;
        QString userId;
    };

    QCoro::Task<std::optional<AISummaryRecord>> add(QString summary, int messageCount, QString roomId,
                                                    QString roomName, QString userId) override
    {
        added.push_back({summary, messageCount, roomId, roomName, userId});
        co_return std::nullopt;
    }

    std::vector<Added> added;
};

class FixedSpeech final : public MessageSpeechService
{
public:
    QCoro::Task<MessageSpeechResult> speak(QString text) override
    {
        spoken.append(text);
        co_return result;
    }
    void stop() override { ++stops; }

    MessageSpeechResult result = MessageSpeechResult::failed;
    QStringList spoken;
    int stops = 0;
};

} // namespace zv::test
