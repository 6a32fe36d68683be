#include "core/notifications/media_caption_extractor.h"

#include "platform/json/qt_json.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

std::optional<QString> MediaCaptionExtractor::extractForDisplay(const nlohmann::json& content)
{
    static const QRegularExpression fileNameLike(
        u"\\.(jpe?g|png|gif|webp|heic|heif|bmp|avif|mp4|mov|mkv|webm|avi|m4v|3gp|mp3|m4a|ogg|opus|wav|flac|pdf|"
        u"docx?|xlsx?|pptx?|zip|rar|7z|txt|csv)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    const std::optional<QString> body = platform::json::optString(content, "body");
    if (!body)
        return std::nullopt;
    const QString caption = body->trimmed();
    if (caption.isEmpty())
        return std::nullopt;
    const QString fileName = platform::json::readString(content, "filename").trimmed();
    if (!fileName.isEmpty()) {
        if (caption == fileName)
            return std::nullopt;
    } else if (fileNameLike.match(caption).hasMatch()) {
        return std::nullopt;
    }
    return caption;
}

std::optional<QString> MediaCaptionExtractor::extract(const nlohmann::json& content)
{
    static const QRegularExpression lineBreak(u"\\s*[\\r\\n]+\\s*"_s, QRegularExpression::UseUnicodePropertiesOption);
    const std::optional<QString> caption = extractForDisplay(content);
    if (!caption)
        return std::nullopt;
    QString line = QString(*caption).replace(lineBreak, u" "_s).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    if (line.size() <= kMaxLength)
        return line;
    qsizetype cut = kMaxLength;
    // Never split a character that takes two UTF-16 units.
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    QString shortened = line.left(cut);
    while (!shortened.isEmpty() && shortened.back().isSpace())
        shortened.chop(1);
    return shortened + u"…"_s;
}

} // namespace zv
