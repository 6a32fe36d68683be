#pragma once

#include "core/media/media_download_error_classifier.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zv {

// The outcome of saving or downloading a media file.
struct MediaDownloadResult
{
    std::optional<QString> path;  // the written file; absent on failure
    QString mimeType;
    QString filename;  // as written, or on failure the sanitised name
    QString location;  // user-facing name of the folder; empty on failure
    bool isSuccess = false;
    std::optional<QByteArray> bytes;  // what was written, when the producer had it
    std::optional<MediaDownloadErrorKind> errorKind;
    std::optional<QString> errorMessage;

    bool hasBytes() const { return bytes && !bytes->isEmpty(); }
    bool hasFile() const { return path && !path->isEmpty(); }

    // "MediaDownloadResult(isSuccess: <isSuccess>, filename: <filename>, mimeType: <mimeType>, path: <path>,
    // location: <location>, errorKind: <errorKind>)".
    QString toString() const;

    // Every field but the bytes.
    bool operator==(const MediaDownloadResult& other) const;
};

} // namespace zv
