#pragma once

#include "platform/matrix/e2ee/attachment_crypto.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zv {

// Where a message's own thumbnail lives, as its content names it: an encrypted file (info.thumbnail_file), else
// a plain mxc URI (info.thumbnail_url), with the byte count thumbnail_info claims.
struct MediaThumbnailReference
{
    QString url;
    std::optional<matrix::e2ee::EncryptedFile> file;
    std::optional<qint64> declaredSize;
};

// What a received thumbnail must be before anything decodes it: a sender cannot make a view decode a huge
// "thumbnail". Pure; any thread.
class MediaThumbnailRules
{
public:
    MediaThumbnailRules() = delete;

    static constexpr qint64 kMaxBytes = 1024 * 1024;
    static constexpr int kMaxSide = 2000;

    // The thumbnail the content names; none when it names none, or names it in a form that cannot be fetched
    // safely (an encrypted file without a valid key, IV or hash, an address that is not a valid mxc URI, a
    // declared size above kMaxBytes).
    static std::optional<MediaThumbnailReference> referenceOf(const nlohmann::json& content);
    // At most kMaxBytes, a picture by its header, and neither side above kMaxSide (read from the header alone).
    static bool isAcceptable(const QByteArray& bytes);
    // The longer side of the picture by its header; 0 when it has none.
    static int longerSide(const QByteArray& bytes);
    // Whether the picture is large enough for a view of `size` pixels: its longer side at least half the view's
    // (a view scales a thumbnail up that far before the whole picture replaces it).
    static bool covers(const QByteArray& bytes, const QSize& size);
    // The media cache key of a message's thumbnail (what came with it or from the homeserver, or the cell
    // picture decoded from the whole file).
    static QString cacheKeyOf(const QString& eventId);
};

} // namespace zv
