#pragma once

#include <QString>

#include <exception>

namespace zv {

enum class MediaDownloadErrorKind { decryptionFailed, notFound, network, storagePermission, cancelled, unknown };

// The stored name of the kind ("decryptionFailed" ...).
QString toString(MediaDownloadErrorKind kind);

// Why saving or downloading a media file failed, with the Vietnamese sentence shown to the user.
struct MediaDownloadErrorInfo
{
    MediaDownloadErrorKind kind = MediaDownloadErrorKind::unknown;
    QString message;

    // "MediaDownloadErrorInfo(kind: <kind>, message: <message>)".
    QString toString() const;
    bool operator==(const MediaDownloadErrorInfo&) const = default;
};

// Picks the kind of a download failure from keywords of the error's text (the first matching group wins:
// decryption, not found, network, storage, cancelled) and names the file in the message.
class MediaDownloadErrorClassifier
{
public:
    MediaDownloadErrorClassifier() = delete;

    static MediaDownloadErrorInfo classify(const QString& errorText, const QString& fileName);
    // The exception's text (what()).
    static MediaDownloadErrorInfo classify(const std::exception& error, const QString& fileName);
};

} // namespace zv
