#pragma once

#include "platform/face/face_runtime_service.h"
#include "platform/services/engine_plugin.h"

namespace zv::platform {

// The face runtime the host registers. The models run in dlib (with BLAS and LAPACK) inside the plugin
// libzv_engine_face.so, which this proxy loads on the first loadModels(), so that a session that never looks
// for a face maps none of them. OpenBLAS gets two threads unless OPENBLAS_NUM_THREADS is already set.
class LazyFaceRuntimeService final : public FaceRuntimeService
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_face.so";

    // `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyFaceRuntimeService(QString pluginFile = QString::fromLatin1(kPluginFile));

    bool isAvailable() const override;
    QString unavailableReason() const override;

    // Throws std::runtime_error with unavailableReason() when the plugin cannot be loaded.
    std::unique_ptr<FaceRuntimeModels> loadModels(const QString& modelFolder) override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }

private:
    mutable EnginePlugin plugin_;
};

} // namespace zv::platform
