#pragma once

#include "platform/services/platform_service.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class QLibrary;

// The one C entry point of an engine plugin, looked up by this name. It makes the engine's implementation of
// one platform service from the arguments its proxy passes, and hands it over (the caller deletes it); null
// when the engine cannot start.
#define ZV_ENGINE_PLUGIN_ENTRY_SYMBOL "zv_engine_plugin_create"
using ZvEnginePluginEntry = zv::platform::PlatformService* (*)(const QStringList& arguments);

// How a plugin source declares its entry point: the only symbol the library exports.
#define ZV_ENGINE_PLUGIN_ENTRY extern "C" __attribute__((visibility("default"))) zv::platform::PlatformService* \
    zv_engine_plugin_create(const QStringList& arguments)

namespace zv::platform {

// Where engine plugins are looked for, in this order: the folders listed in ZV_PLUGIN_DIR (separated by
// colons) when it is set, then the folder of the running program (the host's, beside libApp.so).
QStringList enginePluginDirectories();

// One engine plugin: a shared library, linked against a heavy engine (a web engine, a media or vision
// library), that makes the engine's implementation of a platform service. The host registers a thin proxy
// for the service that holds one of these, so that a session which never uses the service never maps the
// engine. Nothing is loaded until service() is first called; from then on the library stays loaded for the
// rest of the process (engines keep threads and global state that do not survive unloading) and every call
// answers the same service. A failed load is not retried: the reason stays in unavailableReason().
// Main thread only, like the engines behind it; concurrent calls are serialised all the same.
class EnginePlugin
{
public:
    // `fileName` is the library's file name ("libzv_engine_qr.so"), looked for in enginePluginDirectories(),
    // or an absolute path used as it is. The service it makes must have `interfaceId`; `arguments` go to
    // the entry point.
    EnginePlugin(QString fileName, const char* interfaceId, QStringList arguments = {});
    ~EnginePlugin();

    EnginePlugin(const EnginePlugin&) = delete;
    EnginePlugin& operator=(const EnginePlugin&) = delete;

    // Runs once, right before the library is loaded: what an engine needs in place before its library's
    // static initialisers run.
    void setBeforeLoad(std::function<void()> beforeLoad);

    // Where the library would be loaded from; empty when no folder has it.
    QString locate() const;
    // True while no load has failed and the library is loaded or its file is there to load.
    bool isAvailable() const;
    // Why the engine cannot be used (its file is missing, it did not load, it made no or the wrong
    // service); empty while it can.
    QString unavailableReason() const;
    bool isLoaded() const;

    // The engine's service, loaded on the first call; null when it cannot be (unavailableReason() says why,
    // and the first failure is logged).
    PlatformService* service();

private:
    QString load();
    QString missingReason() const;

    const QString fileName_;
    const char* const interfaceId_;
    const QStringList arguments_;
    std::function<void()> beforeLoad_;
    mutable std::mutex mutex_;
    bool attempted_ = false;
    QString failure_;
    std::unique_ptr<QLibrary> library_;
    std::unique_ptr<PlatformService> service_;
};

} // namespace zv::platform
