#pragma once

#include <QString>

namespace zv {

// Local file names for media whose names come from messages, that is from other people.
class MediaFilenameSanitizer
{
public:
    static constexpr qsizetype kMaxLength = 120;

    MediaFilenameSanitizer() = delete;

    // A name that is safe as one component of a local path: only the last path component is kept, ".." is
    // removed, characters that file systems refuse and control characters become "_", leading and trailing
    // dots and blanks go, the name is cut to 120 UTF-16 units keeping its extension, and a name without an
    // extension gets one from mimeType when the type is a common media type. Never empty: "media_file".
    static QString sanitize(const QString& fileName, const QString& mimeType);

    // The path of a file in `directory` that does not exist yet: fileName itself, else fileName with "_1",
    // "_2" ... before its extension. Nothing is created. fileName must be a single path component (as
    // sanitize gives); anything else throws std::invalid_argument rather than leave the directory.
    static QString resolveCollisionSafeFile(const QString& directory, const QString& fileName);
};

} // namespace zv
