#pragma once

#include "platform/services/platform_service.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace zv::platform {

// A named group of file extensions for the open and save panels ("Images": png, jpg).
struct FileTypeGroup
{
    QString label;
    QStringList extensions; // without the dot
};

// Open and save panels. Callbacks get nothing (or an empty list) when the user cancelled.
class FileSelectorService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.file_selector/1";
    const char* interfaceId() const override { return kInterfaceId; }

    virtual void openFiles(const QString& title, const QString& initialDirectory, const QList<FileTypeGroup>& types,
                           bool multiple, std::function<void(QStringList)> done) = 0;
    virtual void directory(const QString& title, const QString& initialDirectory,
                           std::function<void(std::optional<QString>)> done) = 0;
    virtual void saveLocation(const QString& title, const QString& initialDirectory, const QString& suggestedName,
                              const QList<FileTypeGroup>& types, std::function<void(std::optional<QString>)> done) = 0;
};

} // namespace zv::platform
