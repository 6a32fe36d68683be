#include "core/ai/ai_response_style.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QRegularExpression& blockPattern()
{
    static const QRegularExpression pattern(u"\\n*\\[vanu-style tone=(\\w+) length=(\\w+)\\]\\n[^\\n]*\\s*$"_s);
    return pattern;
}

QString withoutTrailingSpace(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

QString instructionPhrase(AITone tone)
{
    switch (tone) {
    case AITone::friendly:
        return u"giọng điệu thân thiện, ấm áp, gần gũi"_s;
    case AITone::professional:
        return u"giọng điệu chuyên nghiệp, lịch sự, đi thẳng vào vấn đề"_s;
    case AITone::formal:
        return u"giọng điệu trang trọng, chuẩn mực như văn bản hành chính"_s;
    case AITone::casual:
        return u"giọng điệu thoải mái, tự nhiên như trò chuyện đời thường"_s;
    case AITone::autoTone:
        break;
    }
    return {};
}

QString instructionPhrase(AILength length)
{
    switch (length) {
    case AILength::shortLength:
        return u"trả lời ngắn gọn, khoảng 2\u20134 câu"_s;
    case AILength::medium:
        return u"trả lời vừa phải, khoảng 1\u20132 đoạn"_s;
    case AILength::detailed:
        return u"trả lời chi tiết, đầy đủ, có thể chia mục"_s;
    case AILength::autoLength:
        break;
    }
    return {};
}

QString toString(AITone tone)
{
    switch (tone) {
    case AITone::friendly:
        return u"friendly"_s;
    case AITone::professional:
        return u"professional"_s;
    case AITone::formal:
        return u"formal"_s;
    case AITone::casual:
        return u"casual"_s;
    case AITone::autoTone:
        break;
    }
    return u"auto"_s;
}

QString toString(AILength length)
{
    switch (length) {
    case AILength::shortLength:
        return u"short"_s;
    case AILength::medium:
        return u"medium"_s;
    case AILength::detailed:
        return u"detailed"_s;
    case AILength::autoLength:
        break;
    }
    return u"auto"_s;
}

AIResponseStyle AIResponseStyle::parse(const QString& prompt)
{
    const QRegularExpressionMatch match = blockPattern().match(prompt);
    AIResponseStyle style;
    if (!match.hasMatch())
        return style;
    for (AITone tone : {AITone::friendly, AITone::professional, AITone::formal, AITone::casual})
        if (toString(tone) == match.captured(1))
            style.tone = tone;
    for (AILength length : {AILength::shortLength, AILength::medium, AILength::detailed})
        if (toString(length) == match.captured(2))
            style.length = length;
    return style;
}

QString AIResponseStyle::strip(const QString& prompt)
{
    QString text = prompt;
    const QRegularExpressionMatch match = blockPattern().match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    return withoutTrailingSpace(text);
}

QString AIResponseStyle::applyTo(const QString& prompt) const
{
    const QString base = strip(prompt);
    if (tone == AITone::autoTone && length == AILength::autoLength)
        return base;
    QStringList hints;
    for (const QString& hint : {instructionPhrase(tone), instructionPhrase(length)})
        if (!hint.isEmpty())
            hints.push_back(hint);
    const QString block = u"[vanu-style tone=%1 length=%2]\n"_s.arg(toString(tone), toString(length))
        + u"Phong cách trả lời mặc định (trừ khi người dùng yêu cầu khác): "_s + hints.join(u"; "_s) + u"."_s;
    return base.isEmpty() ? block : base + u"\n\n"_s + block;
}

AIResponseStyle AIResponseStyle::copyWith(std::optional<AITone> newTone, std::optional<AILength> newLength) const
{
    return AIResponseStyle{newTone.value_or(tone), newLength.value_or(length)};
}

} // namespace zv
