#pragma once

#include "core/services/face/face_geometry.h"
#include "core/services/face/face_image_ops.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace zv {

namespace platform {
class PlatformService;
class FaceRuntimeService;
class FaceRuntimeModels;
} // namespace platform

// Outcome of the anti-spoofing (presentation attack) check. Names are written into the attendance payload.
enum class PadStatus { passed, failed, notEvaluated };
QString toString(PadStatus status);

struct PadEvaluationResult {
    PadStatus status = PadStatus::notEvaluated;
    // Probability that the face is live, 0 to 1; absent when not evaluated.
    std::optional<double> score;

    static PadEvaluationResult notEvaluated() { return {}; }

    friend bool operator==(const PadEvaluationResult&, const PadEvaluationResult&) = default;
};

// One face and its identity vector (unit length; kFaceVectorLength values).
struct FaceEmbedding {
    DetectedFace face;
    std::vector<float> vector;
};

// The length of every identity vector the engine makes, the only one the face directory stores.
inline constexpr int kFaceVectorLength = 128;
// The wire name of the recognition model whose vectors these are.
inline constexpr const char* kFaceVectorModel = "dlib_resnet_v1";

// Whether the engine can run on this machine, and why not.
struct FaceEngineAvailability {
    bool available = false;
    // Empty while available; else a short reason for the user ("không tìm thấy tệp mô hình …").
    QString reason;
};

// What the face screens show while the engine cannot run: "Nhận diện khuôn mặt chưa khả dụng trên máy này: " and
// the reason.
QString faceEngineUnavailableText(const FaceEngineAvailability& availability);

// A failed load or inference. `code` is "model_unavailable" for a load, "inference_failed" for a run.
class FaceEngineException : public std::exception
{
public:
    FaceEngineException(QString message, QString code);
    const char* what() const noexcept override { return what_.c_str(); }
    const QString& message() const { return message_; }
    const QString& code() const { return code_; }

private:
    QString message_;
    QString code_;
    std::string what_;
};

// The on-device face pipeline: finds faces in a decoded picture, turns a face into an identity vector, and
// estimates whether a face is live. Pictures are the caller's; nothing leaves the engine but return values.
// All work of one engine goes through one queue: one task at a time, in the order queued, a failed task never
// blocking the next.
class FaceEngine
{
public:
    virtual ~FaceEngine() = default;

    // The faces of `image`, best detection score first, in the picture's pixels; empty for an empty picture.
    virtual QCoro::Task<QList<DetectedFace>> detect(QImage image) = 0;
    // The identity vector of `face` (unit length, kFaceVectorLength values).
    virtual QCoro::Task<std::vector<float>> embed(QImage image, DetectedFace face) = 0;
    // The face of `face` upright and cropped as the recognizer sees it (RGBA), for its brightness.
    virtual QCoro::Task<QImage> alignedFace(QImage image, DetectedFace face) = 0;
    // Never fails: without an anti-spoofing model every face is notEvaluated.
    virtual QCoro::Task<PadEvaluationResult> evaluatePad(QImage image, DetectedFace face);
    virtual FaceEngineAvailability availability() const = 0;

    // detect, then embed each of the first kMaxAnalyzedFaces faces in order (each its own queued task).
    static constexpr int kMaxAnalyzedFaces = 20;
    QCoro::Task<QList<FaceEmbedding>> analyze(QImage image);

    // The brightness of the aligned crop of `face`; nothing measured when the crop fails.
    QCoro::Task<FaceRoiQuality> faceBrightness(QImage image, DetectedFace face);
};

// The engine of the process, over the face runtime the host registers (its dlib models in a plugin loaded on
// the first call). Models load once, on the first queued task, from the application's assets/models/face;
// a failed load fails the tasks queued while it ran and is tried again by the next call. One worker thread
// runs the queue.
class OnnxFaceEngine final : public FaceEngine
{
public:
    static OnnxFaceEngine& instance();

    struct Options {
        // The service registered for the face runtime (a FaceRuntimeService, or what stands in for it and says
        // why it is unavailable); null when none is registered. Called on the calling thread.
        std::function<std::shared_ptr<platform::PlatformService>()> runtime;
        QString modelFolder;
    };
    // Engines of their own for tests and benchmarks; the app uses instance().
    explicit OnnxFaceEngine(Options options);
    ~OnnxFaceEngine() override;

    QCoro::Task<QList<DetectedFace>> detect(QImage image) override;
    QCoro::Task<std::vector<float>> embed(QImage image, DetectedFace face) override;
    QCoro::Task<QImage> alignedFace(QImage image, DetectedFace face) override;
    FaceEngineAvailability availability() const override;

    bool isLoaded() const { return loaded_.load(); }
    // The folder the app's engine reads its models from.
    static QString defaultModelFolder();

private:
    struct Worker;
    template <class T>
    QCoro::Task<T> serial(std::function<T(platform::FaceRuntimeModels&)> job);

    Options options_;
    std::unique_ptr<Worker> worker_;
    std::atomic<bool> loaded_{false};
};

// Maps the runtime's five points (two corners of each eye and the nose base) onto DetectedFace's five
// landmarks: each eye is the mean of its two corners, the nose tip is the nose base, and both mouth corners
// sit below the eyes where a head held level puts its mouth (so they give no pitch).
QList<double> faceLandmarksFromRuntimePoints(const double (&points)[10]);
// The detector's margin as a 0-to-1 score (logistic).
double faceScoreFromDetectorMargin(double margin);

} // namespace zv
