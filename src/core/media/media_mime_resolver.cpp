#include "core/media/media_mime_resolver.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kOctetStream = u"application/octet-stream"_s;

const QHash<QString, QString>& extensionTypes()
{
    static const QHash<QString, QString> table = {
        {u"jpg"_s, u"image/jpeg"_s},
        {u"jpeg"_s, u"image/jpeg"_s},
        {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},
        {u"webp"_s, u"image/webp"_s},
        {u"bmp"_s, u"image/bmp"_s},
        {u"heic"_s, u"image/heic"_s},
        {u"heif"_s, u"image/heif"_s},
        {u"svg"_s, u"image/svg+xml"_s},
        {u"mp4"_s, u"video/mp4"_s},
        {u"mov"_s, u"video/quicktime"_s},
        {u"avi"_s, u"video/x-msvideo"_s},
        {u"mkv"_s, u"video/x-matroska"_s},
        {u"webm"_s, u"video/webm"_s},
        {u"m4v"_s, u"video/x-m4v"_s},
        {u"3gp"_s, u"video/3gpp"_s},
        {u"mp3"_s, u"audio/mpeg"_s},
        {u"m4a"_s, u"audio/mp4"_s},
        {u"aac"_s, u"audio/aac"_s},
        {u"wav"_s, u"audio/wav"_s},
        {u"ogg"_s, u"audio/ogg"_s},
        {u"opus"_s, u"audio/ogg"_s},
        {u"flac"_s, u"audio/flac"_s},
        {u"pdf"_s, u"application/pdf"_s},
        {u"doc"_s, u"application/msword"_s},
        {u"docx"_s, u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s},
        {u"xls"_s, u"application/vnd.ms-excel"_s},
        {u"xlsx"_s, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s},
        {u"ppt"_s, u"application/vnd.ms-powerpoint"_s},
        {u"pptx"_s, u"application/vnd.openxmlformats-officedocument.presentationml.presentation"_s},
        {u"txt"_s, u"text/plain"_s},
        {u"md"_s, u"text/markdown"_s},
        {u"markdown"_s, u"text/markdown"_s},
        {u"csv"_s, u"text/csv"_s},
        {u"zip"_s, u"application/zip"_s},
        {u"rar"_s, u"application/vnd.rar"_s},
        {u"7z"_s, u"application/x-7z-compressed"_s},
        {u"json"_s, u"application/json"_s},
    };
    return table;
}

const QHash<QString, QString>& audioExtensions()
{
    static const QHash<QString, QString> table = {
        {u"audio/ogg"_s, u"ogg"_s},
        {u"audio/opus"_s, u"opus"_s},
        {u"audio/mp4"_s, u"m4a"_s},
        {u"audio/m4a"_s, u"m4a"_s},
        {u"audio/x-m4a"_s, u"m4a"_s},
        {u"audio/aac"_s, u"aac"_s},
        {u"audio/mpeg"_s, u"mp3"_s},
        {u"audio/mp3"_s, u"mp3"_s},
        {u"audio/wav"_s, u"wav"_s},
        {u"audio/x-wav"_s, u"wav"_s},
        {u"audio/wave"_s, u"wav"_s},
        {u"audio/flac"_s, u"flac"_s},
        {u"audio/x-flac"_s, u"flac"_s},
        {u"audio/webm"_s, u"webm"_s},
        {u"audio/amr"_s, u"amr"_s},
        {u"audio/amr-wb"_s, u"amr"_s},
    };
    return table;
}

// The text after the name's last dot, when that dot is not the last character.
std::optional<QString> extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot == fileName.size() - 1)
        return std::nullopt;
    return fileName.mid(dot + 1);
}

// The type of a lower-case extension without the dot; empty when the extension is not known.
QString mimeTypeForExtension(const QString& extension)
{
    return extensionTypes().value(extension);
}

} // namespace

QString MediaMimeResolver::resolve(const QString& fileName, const std::optional<QString>& providedMimeType)
{
    const QString provided = providedMimeType ? providedMimeType->trimmed().toLower() : QString();
    QString fromName;
    if (const auto extension = extensionOf(fileName))
        fromName = mimeTypeForExtension(extension->toLower());

    if (fromName.startsWith(u"image/"_s) && provided.startsWith(u"image/"_s) && fromName != provided)
        return fromName;
    if (!provided.isEmpty() && provided != kOctetStream)
        return provided;
    return fromName.isEmpty() ? kOctetStream : fromName;
}

CanonicalMediaKind MediaMimeResolver::kindFor(const QString& mimeType)
{
    const QString type = mimeType.toLower();
    if (type.startsWith(u"image/"_s))
        return CanonicalMediaKind::image;
    if (type.startsWith(u"video/"_s))
        return CanonicalMediaKind::video;
    if (type.startsWith(u"audio/"_s))
        return CanonicalMediaKind::audio;
    return CanonicalMediaKind::file;
}

QString MediaMimeResolver::audioExtensionForMime(const std::optional<QString>& mimeType,
    const std::optional<QString>& fileName)
{
    if (mimeType && !mimeType->trimmed().isEmpty()) {
        const QString essence = mimeType->section(u';', 0, 0).trimmed().toLower();
        const QString hit = audioExtensions().value(essence);
        if (!hit.isEmpty())
            return hit;
    }
    if (fileName) {
        if (const auto extension = extensionOf(*fileName)) {
            const QString lower = extension->trimmed().toLower();
            if (mimeTypeForExtension(lower).startsWith(u"audio/"_s))
                return lower;
        }
    }
    return u"ogg"_s;
}

} // namespace zv
