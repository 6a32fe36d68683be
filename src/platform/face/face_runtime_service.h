#pragma once

#include "platform/services/platform_service.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace zv::platform {

// One face as the runtime's detector found it, in the picture's pixels.
struct FaceRuntimeDetection {
    QRectF box;
    // The detector's raw confidence (a margin around 0; larger is surer).
    double detectorScore = 0;
    // The landmark model's five points: the outer and inner corner of the eye on the picture's right, the outer
    // and inner corner of the eye on the picture's left, and the base of the nose.
    std::array<QPointF, 5> points{};
};

// The loaded face models. Not thread-safe: one thread at a time uses one instance (the face engine's worker).
class FaceRuntimeModels
{
public:
    static constexpr int kChipSize = 150;
    static constexpr int kDescriptorSize = 128;

    virtual ~FaceRuntimeModels() = default;

    // The faces of `image` with their landmarks, in the detector's order; no upsampling, so faces smaller than
    // about 80 pixels are not found. Throws std::exception on failure.
    virtual std::vector<FaceRuntimeDetection> detect(const QImage& image) = 0;
    // The five landmark points of the face in `box`.
    virtual std::array<QPointF, 5> landmarks(const QImage& image, const QRectF& box) = 0;
    // The face of `box` with `points`, rotated upright, scaled and cropped to kChipSize² with a quarter of the
    // face's size as margin (RGBA8888).
    virtual QImage faceChip(const QImage& image, const QRectF& box, const std::array<QPointF, 5>& points) = 0;
    // The recognition network's kDescriptorSize values for a chip made by faceChip (not normalised).
    virtual std::vector<float> describe(const QImage& chip) = 0;
};

// The on-device face runtime (the detector, landmark and recognition models). Registered by the host under
// names::onnxRuntime; the engine behind it is a plugin loaded on first use.
class FaceRuntimeService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.face_runtime/1";
    // The files loadModels reads from its folder.
    static constexpr const char* kDetectorFile = "frontal_face_detector_hog.dat";
    static constexpr const char* kLandmarkFile = "shape_predictor_5_face_landmarks.dat";
    static constexpr const char* kRecognizerFile = "dlib_face_recognition_resnet_model_v1.dat";

    const char* interfaceId() const override { return kInterfaceId; }

    // Reads the three models from `modelFolder`. Throws std::exception with a reason naming what is missing
    // or broken. May be called from any thread.
    virtual std::unique_ptr<FaceRuntimeModels> loadModels(const QString& modelFolder) = 0;
};

} // namespace zv::platform
