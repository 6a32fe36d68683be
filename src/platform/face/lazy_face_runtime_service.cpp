#include "platform/face/lazy_face_runtime_service.h"

#include <stdexcept>

namespace zv::platform {

LazyFaceRuntimeService::LazyFaceRuntimeService(QString pluginFile)
    : plugin_(std::move(pluginFile), FaceRuntimeService::kInterfaceId)
{
    // dlib's BLAS reads its thread count when the library starts; two threads keep a detection fast without
    // taking every core. A value already set (a benchmark pins one) is kept.
    plugin_.setBeforeLoad([] {
        if (qEnvironmentVariableIsEmpty("OPENBLAS_NUM_THREADS"))
            qputenv("OPENBLAS_NUM_THREADS", "2");
    });
}

bool LazyFaceRuntimeService::isAvailable() const
{
    return plugin_.isAvailable();
}

QString LazyFaceRuntimeService::unavailableReason() const
{
    return plugin_.unavailableReason();
}

std::unique_ptr<FaceRuntimeModels> LazyFaceRuntimeService::loadModels(const QString& modelFolder)
{
    auto* engine = static_cast<FaceRuntimeService*>(plugin_.service());
    if (!engine)
        throw std::runtime_error(plugin_.unavailableReason().toStdString());
    return engine->loadModels(modelFolder);
}

} // namespace zv::platform
