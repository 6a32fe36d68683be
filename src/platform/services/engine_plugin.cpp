#include "platform/services/engine_plugin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>

using namespace Qt::StringLiterals;

namespace zv::platform {

QStringList enginePluginDirectories()
{
    QStringList folders;
    const QString listed = qEnvironmentVariable("ZV_PLUGIN_DIR");
    for (const QString& folder : listed.split(u':', Qt::SkipEmptyParts))
        folders.append(folder);
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath());
    return folders;
}

EnginePlugin::EnginePlugin(QString fileName, const char* interfaceId, QStringList arguments)
    : fileName_(std::move(fileName)), interfaceId_(interfaceId), arguments_(std::move(arguments))
{
}

// The library is left loaded on purpose: QLibrary's destructor does not unload it.
EnginePlugin::~EnginePlugin() = default;

void EnginePlugin::setBeforeLoad(std::function<void()> beforeLoad)
{
    std::lock_guard lock(mutex_);
    beforeLoad_ = std::move(beforeLoad);
}

QString EnginePlugin::locate() const
{
    if (QFileInfo(fileName_).isAbsolute())
        return QFileInfo::exists(fileName_) ? fileName_ : QString();
    for (const QString& folder : enginePluginDirectories()) {
        const QString path = QDir(folder).filePath(fileName_);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

bool EnginePlugin::isAvailable() const
{
    return unavailableReason().isEmpty();
}

QString EnginePlugin::unavailableReason() const
{
    std::lock_guard lock(mutex_);
    if (attempted_)
        return failure_;
    return locate().isEmpty() ? missingReason() : QString();
}

bool EnginePlugin::isLoaded() const
{
    std::lock_guard lock(mutex_);
    return service_ != nullptr;
}

PlatformService* EnginePlugin::service()
{
    std::lock_guard lock(mutex_);
    if (!attempted_) {
        attempted_ = true;
        failure_ = load();
        if (!failure_.isEmpty())
            qWarning().noquote() << u"⚠️ [EnginePlugin] "_s + failure_;
    }
    return service_.get();
}

QString EnginePlugin::load()
{
    const QString path = locate();
    if (path.isEmpty())
        return missingReason();
    if (beforeLoad_)
        beforeLoad_();
    auto library = std::make_unique<QLibrary>(path);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    if (!library->load())
        return u"the engine plugin %1 did not load: %2"_s.arg(path, library->errorString());
    const auto entry = reinterpret_cast<ZvEnginePluginEntry>(library->resolve(ZV_ENGINE_PLUGIN_ENTRY_SYMBOL));
    if (!entry)
        return u"%1 is no engine plugin: it has no %2"_s.arg(path, QLatin1String(ZV_ENGINE_PLUGIN_ENTRY_SYMBOL));
    std::unique_ptr<PlatformService> made(entry(arguments_));
    if (!made)
        return u"the engine of %1 did not start"_s.arg(path);
    if (std::strcmp(made->interfaceId(), interfaceId_) != 0)
        return u"%1 makes %2, not %3"_s.arg(path, QLatin1String(made->interfaceId()), QLatin1String(interfaceId_));
    library_ = std::move(library);
    service_ = std::move(made);
    return {};
}

QString EnginePlugin::missingReason() const
{
    if (QFileInfo(fileName_).isAbsolute())
        return u"the engine plugin %1 is missing"_s.arg(fileName_);
    const QStringList folders = enginePluginDirectories();
    return u"the engine plugin %1 is in none of: %2"_s.arg(fileName_, folders.isEmpty() ? u"(no folder)"_s : folders.join(u", "_s));
}

} // namespace zv::platform
