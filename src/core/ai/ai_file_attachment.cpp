#include "core/ai/ai_file_attachment.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QStringList kImageExtensions{u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s, u"gif"_s, u"bmp"_s};
const QStringList kAudioExtensions{u"mp3"_s, u"m4a"_s, u"wav"_s, u"ogg"_s, u"aac"_s, u"flac"_s, u"opus"_s, u"weba"_s};
const QStringList kTextExtensions{u"txt"_s, u"csv"_s, u"md"_s, u"json"_s, u"log"_s, u"xml"_s, u"yaml"_s, u"yml"_s};

// Any failure inside a document read: the document gives no text.
struct Unreadable : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A ZIP archive over bytes in memory, read entry by entry.
class ZipReader
{
public:
    explicit ZipReader(const QByteArray& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source)
            archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (source && !archive_)
            zip_source_free(source);
        zip_error_fini(&error);
        if (!archive_)
            throw Unreadable("not a ZIP archive");
    }
    ~ZipReader() { zip_discard(archive_); }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // The entry names by index.
    std::vector<QString> names() const
    {
        std::vector<QString> out;
        const zip_int64_t count = zip_get_num_entries(archive_, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(archive_, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            out.push_back(name ? QString::fromUtf8(name) : QString());
        }
        return out;
    }

    // The inflated entry; refused beyond the limit, counted as it is read whatever the archive declares.
    QByteArray read(std::size_t index) const
    {
        zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
        if (!file)
            throw Unreadable("an entry cannot be opened");
        QByteArray out;
        char buffer[64 * 1024];
        while (true) {
            const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
            if (got < 0) {
                zip_fclose(file);
                throw Unreadable("an entry cannot be inflated");
            }
            if (got == 0)
                break;
            if (out.size() + got > AiFileAttachment::kMaxEntryBytes) {
                zip_fclose(file);
                throw Unreadable("an entry inflates beyond the limit");
            }
            out.append(buffer, qsizetype(got));
        }
        zip_fclose(file);
        return out;
    }

private:
    zip_t* archive_ = nullptr;
};

QString strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw Unreadable("malformed UTF-8");
    return text;
}

// Walks an XML part and hands every token to `visit`; a DTD or malformed XML makes the part unreadable.
template <typename Visit>
void walkXml(const QByteArray& bytes, Visit&& visit)
{
    QXmlStreamReader reader(strictUtf8(bytes));
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            throw Unreadable("XML with a document type declaration");
        if (token == QXmlStreamReader::Invalid)
            break;
        visit(reader, token);
    }
    if (reader.hasError())
        throw Unreadable(reader.errorString().toStdString());
}

} // namespace

QString AiFileAttachment::extOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString AiFileAttachment::decode(const QByteArray& bytes)
{
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = strict.decode(bytes);
    if (!strict.hasError())
        return text;
    return QString::fromUtf8(bytes);
}

QStringList AiFileAttachment::pickerExtensions()
{
    return QStringList{u"pdf"_s, u"doc"_s, u"docx"_s, u"xls"_s, u"xlsx"_s} + kAudioExtensions + kTextExtensions;
}

QString AiFileAttachment::audioMimeOf(const QString& extension)
{
    static const std::map<QString, QString> types{
        {u"mp3"_s, u"audio/mpeg"_s}, {u"m4a"_s, u"audio/mp4"_s}, {u"aac"_s, u"audio/mp4"_s},
        {u"wav"_s, u"audio/wav"_s},  {u"ogg"_s, u"audio/ogg"_s}, {u"opus"_s, u"audio/ogg"_s},
        {u"flac"_s, u"audio/flac"_s}, {u"weba"_s, u"audio/webm"_s}};
    const auto found = types.find(extension.toLower());
    return found == types.end() ? u"audio/mpeg"_s : found->second;
}

std::optional<AiAttachment> AiFileAttachment::process(const QByteArray& bytes, const QString& name)
{
    // Tested before anything is decoded: an oversized file is never opened.
    if (bytes.size() > kMaxFileBytes)
        return std::nullopt;
    const QString ext = extOf(name);
    const QString base64 = QString::fromLatin1(bytes.toBase64());
    if (kImageExtensions.contains(ext))
        return AiAttachment{AiAttachmentKind::image, name, base64, std::nullopt};
    if (ext == u"pdf"_s)
        return AiAttachment{AiAttachmentKind::pdf, name, u"data:application/pdf;base64,"_s + base64, std::nullopt};
    if (kAudioExtensions.contains(ext))
        return AiAttachment{AiAttachmentKind::audio, name, u"data:"_s + audioMimeOf(ext) + u";base64,"_s + base64,
                            std::nullopt};
    std::optional<QString> text;
    if (ext == u"docx"_s)
        text = extractDocx(bytes);
    else if (ext == u"xlsx"_s)
        text = extractXlsx(bytes);
    else if (kTextExtensions.contains(ext))
        text = decode(bytes);
    else
        return std::nullopt;
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    if (text->size() > kMaxTextLength)
        *text = text->left(kMaxTextLength) + u"\n…(đã cắt bớt)"_s;
    return AiAttachment{AiAttachmentKind::text, name, std::nullopt, text};
}

std::optional<QString> AiFileAttachment::extractDocx(const QByteArray& bytes)
{
    try {
        const ZipReader zip(bytes);
        const std::vector<QString> names = zip.names();
        const auto entry = std::find(names.begin(), names.end(), u"word/document.xml"_s);
        if (entry == names.end())
            return std::nullopt;
        const QByteArray xml = zip.read(std::size_t(entry - names.begin()));
        if (xml.isEmpty())
            return std::nullopt;
        // Each paragraph has its line in document order; the text of a nested paragraph also goes to every
        // paragraph around it.
        QStringList lines;
        std::vector<qsizetype> open;
        int textDepth = 0;
        const auto append = [&](const QString& piece) {
            for (qsizetype line : open)
                lines[line] += piece;
        };
        walkXml(xml, [&](QXmlStreamReader& reader, QXmlStreamReader::TokenType token) {
            if (token == QXmlStreamReader::StartElement) {
                if (reader.qualifiedName() == u"w:p"_s) {
                    open.push_back(lines.size());
                    lines.push_back(QString());
                    return;
                }
                const QStringView local = reader.name();
                if (local == u"t"_s)
                    ++textDepth;
                else if (local == u"tab"_s)
                    append(u"\t"_s);
                else if (local == u"br"_s || local == u"cr"_s)
                    append(u"\n"_s);
            } else if (token == QXmlStreamReader::EndElement) {
                if (reader.qualifiedName() == u"w:p"_s && !open.empty())
                    open.pop_back();
                else if (reader.name() == u"t"_s && textDepth > 0)
                    --textDepth;
            } else if (token == QXmlStreamReader::Characters && textDepth > 0) {
                append(reader.text().toString());
            }
        });
        QString result;
        for (const QString& line : lines)
            result += line + u'\n';
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> AiFileAttachment::extractXlsx(const QByteArray& bytes)
{
    try {
        const ZipReader zip(bytes);
        const std::vector<QString> names = zip.names();
        QStringList shared;
        const auto sharedEntry = std::find_if(names.begin(), names.end(), [](const QString& name) {
            return name.toLower() == u"xl/sharedstrings.xml"_s;
        });
        if (sharedEntry != names.end()) {
            bool inString = false;
            int textDepth = 0;
            walkXml(zip.read(std::size_t(sharedEntry - names.begin())),
                    [&](QXmlStreamReader& reader, QXmlStreamReader::TokenType token) {
                if (token == QXmlStreamReader::StartElement) {
                    if (reader.qualifiedName() == u"si"_s) {
                        shared.push_back(QString());
                        inString = true;
                    } else if (reader.qualifiedName() == u"t"_s) {
                        ++textDepth;
                    }
                } else if (token == QXmlStreamReader::EndElement) {
                    if (reader.qualifiedName() == u"si"_s)
                        inString = false;
                    else if (reader.qualifiedName() == u"t"_s && textDepth > 0)
                        --textDepth;
                } else if (token == QXmlStreamReader::Characters && inString && textDepth > 0) {
                    shared.back() += reader.text();
                }
            });
        }
        std::vector<std::pair<QString, std::size_t>> sheets;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const QString lower = names[i].toLower();
            if (lower.startsWith(u"xl/worksheets/"_s) && lower.endsWith(u".xml"_s))
                sheets.emplace_back(lower, i);
        }
        if (sheets.empty())
            return std::nullopt;
        std::sort(sheets.begin(), sheets.end());
        QString result;
        for (const auto& sheet : sheets) {
            QStringList cells;
            bool inCell = false;
            int depth = 0;
            int cellDepth = 0;
            QString type;
            QString value;
            QString inlineText;
            bool valueSeen = false;
            bool inValue = false;
            int textDepth = 0;
            walkXml(zip.read(sheet.second), [&](QXmlStreamReader& reader, QXmlStreamReader::TokenType token) {
                if (token == QXmlStreamReader::StartElement) {
                    ++depth;
                    const QStringView name = reader.qualifiedName();
                    if (name == u"row"_s) {
                        cells.clear();
                    } else if (name == u"c"_s && !inCell) {
                        inCell = true;
                        cellDepth = depth;
                        type = reader.attributes().value(u"t"_s).toString();
                        value.clear();
                        inlineText.clear();
                        valueSeen = false;
                    } else if (inCell && name == u"v"_s && depth == cellDepth + 1 && !valueSeen) {
                        valueSeen = true;
                        inValue = true;
                    } else if (inCell && name == u"t"_s) {
                        ++textDepth;
                    }
                } else if (token == QXmlStreamReader::EndElement) {
                    const QStringView name = reader.qualifiedName();
                    if (inCell && depth == cellDepth && name == u"c"_s) {
                        inCell = false;
                        if (type == u"s"_s) {
                            bool ok = false;
                            const qlonglong index = value.trimmed().toLongLong(&ok);
                            cells.push_back(ok && index >= 0 && index < shared.size() ? shared[qsizetype(index)]
                                                                                      : QString());
                        } else if (type == u"inlineStr"_s) {
                            cells.push_back(inlineText);
                        } else {
                            cells.push_back(value);
                        }
                    } else if (inValue && name == u"v"_s && depth == cellDepth + 1) {
                        inValue = false;
                    } else if (inCell && name == u"t"_s && textDepth > 0) {
                        --textDepth;
                    } else if (name == u"row"_s) {
                        if (std::any_of(cells.begin(), cells.end(),
                                        [](const QString& cell) { return !cell.trimmed().isEmpty(); }))
                            result += cells.join(u'\t') + u'\n';
                        cells.clear();
                    }
                    --depth;
                } else if (token == QXmlStreamReader::Characters) {
                    if (inValue)
                        value += reader.text();
                    if (inCell && textDepth > 0)
                        inlineText += reader.text();
                }
            });
            result += u'\n';
        }
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString AiFileAttachment::buildTextContext(const std::vector<AiAttachment>& attachments)
{
    QStringList blocks;
    for (const AiAttachment& attachment : attachments) {
        if (attachment.kind != AiAttachmentKind::text || !attachment.text || attachment.text->trimmed().isEmpty())
            continue;
        blocks.push_back(u"--- Nội dung tệp \""_s + attachment.name + u"\" ---\n"_s + attachment.text->trimmed());
    }
    return blocks.join(u"\n\n"_s);
}

} // namespace zv
