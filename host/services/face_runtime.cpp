#include "host/services/registrations.h"
#include "platform/face/lazy_face_runtime_service.h"

namespace zv::host {

// The on-device face runtime (dlib's detector, landmark and recognition models, loaded from their plugin on the
// first face operation).
void registerOnnxRuntime(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::LazyFaceRuntimeService>());
}

} // namespace zv::host
