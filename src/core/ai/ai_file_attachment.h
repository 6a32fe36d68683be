#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zv {

enum class AiAttachmentKind { image, pdf, audio, text };

// A picked file made ready for the model: an image as bare base64, a PDF or an audio clip as a "data:" URL
// (`data`), a document as its text (`text`).
struct AiAttachment
{
    AiAttachmentKind kind = AiAttachmentKind::text;
    QString name;
    std::optional<QString> data;
    std::optional<QString> text;

    bool operator==(const AiAttachment&) const = default;
};

// Turns picked files into attachments. Word and Excel files are read as ZIP archives of XML parts; each
// part is inflated to at most kMaxEntryBytes, counted while it is read, and XML carrying a DTD is refused,
// so neither a zip bomb nor an entity expansion can take the memory.
struct AiFileAttachment
{
    static constexpr qsizetype kMaxFileBytes = 20 * 1024 * 1024;
    static constexpr qint64 kMaxEntryBytes = 64LL * 1024 * 1024;
    static constexpr qsizetype kMaxTextLength = 60000;

    // None for a file that is too large, of a type that is not read, or a document without readable text.
    static std::optional<AiAttachment> process(const QByteArray& bytes, const QString& name);
    static QStringList pickerExtensions();
    static QString audioMimeOf(const QString& extension);
    // The "--- Nội dung tệp "<name>" ---" blocks of the text attachments; empty without any.
    static QString buildTextContext(const std::vector<AiAttachment>& attachments);
    static std::optional<QString> extractDocx(const QByteArray& bytes);
    static std::optional<QString> extractXlsx(const QByteArray& bytes);
    // The lower-cased extension after the last dot; empty without a dot.
    static QString extOf(const QString& name);
    // Strict UTF-8, else UTF-8 with replacement characters.
    static QString decode(const QByteArray& bytes);
};

} // namespace zv
