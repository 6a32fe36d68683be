#pragma once

#include "core/ai/smart_reply_notifier.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

class AIConfigService;
class DirectAIClient;

// The reply suggestions of one room from the language model: the user's stored configuration, the last five
// turns as "Tôi" or "Đối phương", and an answer that must be a JSON array of at most three texts.
class DirectSmartReplyNotifier final : public SmartReplyNotifier
{
public:
    static constexpr const char* kSystemPrompt =
        "Bạn là trợ lý gợi ý câu trả lời nhanh cho ứng dụng chat doanh nghiệp i-Zentrivo@QVR. Dựa vào ngữ cảnh tin "
        "nhắn được cung cấp, hãy đưa ra chính xác 3 gợi ý trả lời tự nhiên, ngắn gọn (dưới 12 từ mỗi câu), bằng "
        "tiếng Việt. Trả về DUY NHẤT một mảng JSON dạng [\"gợi ý 1\", \"gợi ý 2\", \"gợi ý 3\"], không kèm markdown "
        "hay văn bản giải thích nào khác.";
    static constexpr int kTurns = 5;
    static constexpr int kSuggestions = 3;

    // For the user signed in now (none: the store's own default), over the installed client and configuration
    // service.
    explicit DirectSmartReplyNotifier(QObject* parent = nullptr);
    DirectSmartReplyNotifier(std::optional<QString> userId, DirectAIClient& client, AIConfigService& configs,
                             QObject* parent = nullptr);

    void generateSuggestions(std::vector<AiMessage> messages, bool encryptedContent) override;

    // The text the model is asked about: the last five turns, one line each.
    static QString conversationText(const std::vector<AiMessage>& messages);
    // The suggestions of an answer: a JSON array (a code fence around it is dropped), each element's text form
    // trimmed, empty ones dropped, at most three; nothing for any other answer.
    static QStringList parseSuggestions(const QString& answer);

    // Makes SmartReplyNotifier::create() build these.
    static void install();

private:
    QCoro::Task<void> request(std::vector<AiMessage> messages, bool encryptedContent);

    std::optional<QString> userId_;
    DirectAIClient& client_;
    AIConfigService& configs_;
};

} // namespace zv
