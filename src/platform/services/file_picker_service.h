#pragma once

#include "platform/services/platform_service.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv::platform {

enum class PickedFileType { any, image, video, media, audio, custom };

struct FilePickRequest
{
    PickedFileType type = PickedFileType::any;
    QStringList allowedExtensions; // without the dot; used with PickedFileType::custom
    bool allowMultiple = false;
    bool withData = false;         // read each picked file's bytes
    QString dialogTitle;
};

struct PickedFile
{
    QString path;
    QString name;
    qint64 size = 0;
    std::optional<QByteArray> bytes; // when withData was asked and the file could be read
};

// The system file chooser for documents and media. The callback gets the picked files, or an empty list
// when the user cancelled.
class FilePickerService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.file_picker/1";
    const char* interfaceId() const override { return kInterfaceId; }

    virtual void pickFiles(const FilePickRequest& request, std::function<void(QList<PickedFile>)> done) = 0;
};

} // namespace zv::platform
