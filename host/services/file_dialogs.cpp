#include "host/services/file_dialogs.h"

#include "host/services/registrations.h"
#include "platform/services/file_picker_service.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace zv::host {

using platform::FileTypeGroup;
using platform::PickedFileType;

QStringList nameFilters(const QList<FileTypeGroup>& types)
{
    QStringList filters;
    for (const auto& group : types) {
        QStringList patterns;
        for (const auto& extension : group.extensions)
            patterns.append(QStringLiteral("*.") + extension);
        if (!patterns.isEmpty())
            filters.append(QStringLiteral("%1 (%2)").arg(group.label, patterns.join(QLatin1Char(' '))));
    }
    filters.append(QStringLiteral("All files (*)"));
    return filters;
}

void runFileDialog(QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, const QString& title,
                   const QString& directory, const QStringList& filters, const QString& suggestedName,
                   std::function<void(QStringList)> done)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title, directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(accept);
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    else
        dialog->setNameFilters(filters);
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

namespace {

QList<FileTypeGroup> groupsFor(const platform::FilePickRequest& request)
{
    const FileTypeGroup images{QStringLiteral("Images"),
                               {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                                QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("heic")}};
    const FileTypeGroup videos{QStringLiteral("Videos"),
                               {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("webm"), QStringLiteral("mkv"),
                                QStringLiteral("avi"), QStringLiteral("m4v")}};
    const FileTypeGroup audio{QStringLiteral("Audio"),
                              {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("wav"),
                               QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("flac")}};
    switch (request.type) {
    case PickedFileType::image: return {images};
    case PickedFileType::video: return {videos};
    case PickedFileType::media: return {images, videos};
    case PickedFileType::audio: return {audio};
    case PickedFileType::custom: return {{QStringLiteral("Files"), request.allowedExtensions}};
    case PickedFileType::any: break;
    }
    return {};
}

class DialogFilePicker final : public platform::FilePickerService
{
public:
    void pickFiles(const platform::FilePickRequest& request, std::function<void(QList<platform::PickedFile>)> done) override
    {
        const auto mode = request.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile;
        runFileDialog(mode, QFileDialog::AcceptOpen, request.dialogTitle, QString(), nameFilters(groupsFor(request)),
                      QString(), [withData = request.withData, done = std::move(done)](const QStringList& paths) {
                          QList<platform::PickedFile> picked;
                          for (const auto& path : paths) {
                              const QFileInfo info(path);
                              platform::PickedFile file{path, info.fileName(), info.size(), std::nullopt};
                              if (withData) {
                                  QFile reader(path);
                                  if (reader.open(QIODevice::ReadOnly))
                                      file.bytes = reader.readAll();
                              }
                              picked.append(std::move(file));
                          }
                          done(std::move(picked));
                      });
    }
};

class DialogFileSelector final : public platform::FileSelectorService
{
public:
    void openFiles(const QString& title, const QString& initialDirectory, const QList<FileTypeGroup>& types, bool multiple,
                   std::function<void(QStringList)> done) override
    {
        runFileDialog(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile, QFileDialog::AcceptOpen, title,
                      initialDirectory, nameFilters(types), QString(), std::move(done));
    }

    void directory(const QString& title, const QString& initialDirectory,
                   std::function<void(std::optional<QString>)> done) override
    {
        runFileDialog(QFileDialog::Directory, QFileDialog::AcceptOpen, title, initialDirectory, {}, QString(),
                      [done = std::move(done)](const QStringList& paths) { done(firstOf(paths)); });
    }

    void saveLocation(const QString& title, const QString& initialDirectory, const QString& suggestedName,
                      const QList<FileTypeGroup>& types, std::function<void(std::optional<QString>)> done) override
    {
        runFileDialog(QFileDialog::AnyFile, QFileDialog::AcceptSave, title, initialDirectory, nameFilters(types),
                      suggestedName, [done = std::move(done)](const QStringList& paths) { done(firstOf(paths)); });
    }

private:
    static std::optional<QString> firstOf(const QStringList& paths)
    {
        if (paths.isEmpty())
            return std::nullopt;
        return paths.first();
    }
};

} // namespace

void registerFilePicker(const Registrar& registrar)
{
    registrar.provide(std::make_shared<DialogFilePicker>());
}

void registerFileSelector(const Registrar& registrar)
{
    registrar.provide(std::make_shared<DialogFileSelector>());
}

} // namespace zv::host
