#pragma once

#include "platform/face/face_runtime_service.h"

namespace zv::platform {

// The face runtime over dlib: its HOG frontal face detector (serialised into the model folder at build time),
// the 5-point shape predictor and the 128-value ResNet recognition network. Only the plugin links it.
class DlibFaceRuntimeService final : public FaceRuntimeService
{
public:
    std::unique_ptr<FaceRuntimeModels> loadModels(const QString& modelFolder) override;
};

// Writes dlib's built-in HOG frontal face detector to `file` (what the build puts into the model folder, so
// that a load reads it in milliseconds instead of building it for a second). Throws std::exception.
void writeDlibFrontalFaceDetector(const QString& file);

} // namespace zv::platform
