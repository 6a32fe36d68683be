#pragma once

#include "core/media_saver/media_download_result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

class MediaAiConsentStore;
class MediaAiService;
class MediaSaver;

// What a flow works with; each left null is the process-wide one.
struct MediaAiFlowDependencies
{
    MediaAiConsentStore* consent = nullptr;
    MediaSaver* saver = nullptr;
    MediaAiService* service = nullptr;
};

// One AI question about one file, from a tap on "Hỏi AI" to the closing of the result sheet: the room's consent
// (encrypted rooms only), the action sheet, the question for a free question, fetching and decrypting the file,
// then the result sheet with the streamed answer. Each step goes on only while the calling view is still shown;
// the decrypted copy made for the request is deleted once the bytes are read. Main thread only.
class MediaAiFlow
{
public:
    using Dependencies = MediaAiFlowDependencies;

    // `mediaAddress`: for a forwarded file, the homeserver's mxc address the file is read from (the message
    // itself carries no attachment).
    static QCoro::Task<void> startFlow(QWidget* context, QString eventId, QString fileName, bool roomIsEncrypted,
                                       QString roomId, std::optional<QString> mimeType = std::nullopt,
                                       std::optional<QString> mediaAddress = std::nullopt,
                                       Dependencies dependencies = {});

    // The bytes of a prepared decrypted file: the result's bytes, else the file at its path; none for a failed
    // result or an unreadable file.
    static std::optional<QByteArray> bytesOf(const MediaDownloadResult& prepared);
};

} // namespace zv
