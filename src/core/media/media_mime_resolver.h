#pragma once

#include <QString>

#include <optional>

namespace zv {

// The four kinds of media the views tell apart, in this order.
enum class CanonicalMediaKind { image, video, audio, file };

// MIME types of local media files, from their names and the types a message or a picker claims.
class MediaMimeResolver
{
public:
    MediaMimeResolver() = delete;

    // The claimed type when it is usable, else the type of the file extension, else "application/octet-stream".
    // A picture whose name and claim disagree on the image type keeps its name's type.
    static QString resolve(const QString& fileName, const std::optional<QString>& providedMimeType = std::nullopt);
    // By the type's top-level part, ignoring case; everything but image, video and audio is a file.
    static CanonicalMediaKind kindFor(const QString& mimeType);
    // The extension (without the dot) for audio data of that type, else of that name's audio extension,
    // else "ogg".
    static QString audioExtensionForMime(const std::optional<QString>& mimeType,
        const std::optional<QString>& fileName = std::nullopt);
};

} // namespace zv
