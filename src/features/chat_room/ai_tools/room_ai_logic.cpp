#include "features/chat_room/ai_tools/room_ai_logic.h"


#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv::roomai {

const std::vector<TranslationLanguage>& translationLanguages()
{
    static const std::vector<TranslationLanguage> languages{
        {u"vi"_s, u"Tiếng Việt"_s}, {u"en"_s, u"English"_s},     {u"zh"_s, u"Tiếng Trung"_s},
        {u"ja"_s, u"Tiếng Nhật"_s}, {u"ko"_s, u"Tiếng Hàn"_s}, {u"fr"_s, u"Tiếng Pháp"_s},
    };
    return languages;
}

std::vector<const TimelineMessage*> countedMessages(const std::vector<TimelineMessage>& newestFirst)
{
    std::vector<const TimelineMessage*> counted;
    for (const TimelineMessage& message : newestFirst)
        if (!message.body.isEmpty() && !message.isRedacted)
            counted.push_back(&message);
    return counted;
}

Transcript transcript(const std::vector<TimelineMessage>& newestFirst, int count)
{
    std::vector<const TimelineMessage*> counted = countedMessages(newestFirst);
    if (int(counted.size()) > count)
        counted.resize(count);
    std::reverse(counted.begin(), counted.end());
    QStringList lines;
    for (const TimelineMessage* message : counted)
        lines.append(message->senderName + u": "_s + message->body);
    return {lines.join(u'\n'), int(lines.size())};
}

QString summaryPrompt(const QString& transcript)
{
    return u"Hãy tóm tắt ngắn gọn, mạch lạc cuộc trò chuyện trong nhóm chat sau đây bằng tiếng Việt. Nêu rõ: 1. Nội "
           u"dung trao đổi chính, 2. Các điểm thống nhất hoặc quyết định, 3. Việc cần làm tiếp theo (nếu có):\n\n"_s
        + transcript;
}

QString rewritePrompt(const QString& text)
{
    return u"Hãy viết lại câu văn sau cho chuẩn mực, lịch sự, phong cách giao tiếp chuyên nghiệp nhưng ngắn gọn và tự "
           u"nhiên bằng tiếng Việt. Chỉ trả về câu văn đã viết lại, không giải thích thêm:\n\n"_s
        + text;
}

QString composerTranslationPrompt(const QString& languageName, const QString& text)
{
    return u"Dịch đoạn văn sau sang "_s + languageName
        + u", giữ nguyên phong cách tự nhiên, chỉ trả về nội dung đã dịch:\n\n"_s + text;
}

QString suggestionsPrompt(const QString& transcript)
{
    return u"Dựa vào cuộc trò chuyện sau, hãy gợi ý 3 câu trả lời ngắn gọn (dưới 15 từ), phù hợp và lịch sự nhất bằng "
           u"tiếng Việt. Mỗi câu trên 1 dòng riêng biệt, không đánh số thứ tự:\n\n"_s
        + transcript;
}

QString explanationPrompt(const QString& body)
{
    return u"Hãy giải thích và tóm tắt ngắn gọn, dễ hiểu nội dung tin nhắn sau đây bằng tiếng Việt:\n\n"_s + body;
}

QString messageTranslationPrompt(const QString& languageName, const QString& body)
{
    return u"Dịch đoạn văn sau sang "_s + languageName
        + u", giữ nguyên phong cách ngữ cảnh tự nhiên, chỉ trả về nội dung đã dịch:\n\n"_s + body;
}

std::vector<DirectAIMessage> request(const QString& prompt)
{
    DirectAIMessage message;
    message.role = u"user"_s;
    message.content = prompt;
    return {message};
}

QStringList parseSuggestions(const QString& answer)
{
    static const QRegularExpression numbering(u"^\\d+[\\.\\-\\)]\\s*"_s);
    QStringList suggestions;
    for (QString line : answer.split(u'\n')) {
        line.remove(numbering);
        line.remove(u'"');
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        suggestions.append(line);
        if (suggestions.size() == 4)
            break;
    }
    return suggestions;
}

std::vector<AiMessage> smartReplyTurns(const std::vector<TimelineMessage>& newestFirst)
{
    std::vector<AiMessage> turns;
    for (const TimelineMessage& message : newestFirst) {
        if (message.type != MessageType::text || message.body.trimmed().isEmpty())
            continue;
        turns.push_back({message.isMe ? u"user"_s : u"assistant"_s, message.body});
        if (turns.size() == 5)
            break;
    }
    std::reverse(turns.begin(), turns.end());
    return turns;
}

bool toolsMayRun(const AIConfig& config)
{
    return config.isConfigured() || config.provider == AIProvider::custom;
}

QString speakingText(bool vietnameseVoice, const QString& text)
{
    const QString lead = vietnameseVoice ? u"🔊 Đang đọc tiếng Việt"_s
                                         : u"🔊 Đang đọc (thiết bị chưa có giọng tiếng Việt)"_s;
    QString oneLine = text;
    oneLine.replace(u'\n', u' ');
    return lead + u": \""_s + oneLine + u"\""_s;
}

} // namespace zv::roomai
