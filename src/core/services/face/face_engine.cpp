#include "core/services/face/face_engine.h"

#include "core/theme/app_assets.h"
#include "platform/face/face_runtime_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstring>
#include <mutex>

using namespace Qt::StringLiterals;

namespace zv {

QString toString(PadStatus status)
{
    switch (status) {
    case PadStatus::passed:
        return u"passed"_s;
    case PadStatus::failed:
        return u"failed"_s;
    case PadStatus::notEvaluated:
        break;
    }
    return u"notEvaluated"_s;
}

QString faceEngineUnavailableText(const FaceEngineAvailability& availability)
{
    return u"Nhận diện khuôn mặt chưa khả dụng trên máy này: "_s + availability.reason;
}

FaceEngineException::FaceEngineException(QString message, QString code)
    : message_(std::move(message)), code_(std::move(code)), what_(message_.toStdString())
{
}

QCoro::Task<PadEvaluationResult> FaceEngine::evaluatePad(QImage image, DetectedFace face)
{
    Q_UNUSED(image);
    Q_UNUSED(face);
    co_return PadEvaluationResult::notEvaluated();
}

QCoro::Task<QList<FaceEmbedding>> FaceEngine::analyze(QImage image)
{
    const QList<DetectedFace> faces = co_await detect(image);
    QList<FaceEmbedding> out;
    for (const DetectedFace& face : faces) {
        if (out.size() >= kMaxAnalyzedFaces)
            break;
        QImage picture = image;
        DetectedFace one = face;
        std::vector<float> vector = co_await embed(std::move(picture), std::move(one));
        out.append(FaceEmbedding{face, std::move(vector)});
    }
    co_return out;
}

QCoro::Task<FaceRoiQuality> FaceEngine::faceBrightness(QImage image, DetectedFace face)
{
    try {
        const QImage crop = co_await alignedFace(std::move(image), std::move(face));
        co_return evaluateFaceBrightness(crop);
    } catch (const std::exception&) {
        co_return FaceRoiQuality::none();
    }
}

QList<double> faceLandmarksFromRuntimePoints(const double (&points)[10])
{
    // Points 2-3 are the corners of the eye on the picture's left, 0-1 those of the other eye, 4 the nose.
    const double eye1x = (points[4] + points[6]) / 2;
    const double eye1y = (points[5] + points[7]) / 2;
    const double eye2x = (points[0] + points[2]) / 2;
    const double eye2y = (points[1] + points[3]) / 2;
    const double noseX = points[8];
    const double noseY = points[9];
    // A level head has its nose 60 % of the way from the eye line to the mouth line.
    const double eyeY = (eye1y + eye2y) / 2;
    const double mouthY = eyeY + (noseY - eyeY) / 0.6;
    return {eye1x, eye1y, eye2x, eye2y, noseX, noseY, eye1x, mouthY, eye2x, mouthY};
}

double faceScoreFromDetectorMargin(double margin)
{
    return 1.0 / (1.0 + std::exp(-margin));
}

namespace {

QRectF boxOf(const DetectedFace& face)
{
    return QRectF(face.x, face.y, face.width, face.height);
}

DetectedFace faceOf(const platform::FaceRuntimeDetection& detection)
{
    double points[10];
    for (int i = 0; i < 5; ++i) {
        points[2 * i] = detection.points[static_cast<std::size_t>(i)].x();
        points[2 * i + 1] = detection.points[static_cast<std::size_t>(i)].y();
    }
    DetectedFace face;
    face.x = detection.box.x();
    face.y = detection.box.y();
    face.width = detection.box.width();
    face.height = detection.box.height();
    face.landmarks = faceLandmarksFromRuntimePoints(points);
    face.score = faceScoreFromDetectorMargin(detection.detectorScore);
    return face;
}

const char* const kModelFiles[] = {platform::FaceRuntimeService::kDetectorFile, platform::FaceRuntimeService::kLandmarkFile,
                                   platform::FaceRuntimeService::kRecognizerFile};

// The registered runtime when it is a usable face runtime.
std::shared_ptr<platform::FaceRuntimeService> faceRuntime(const OnnxFaceEngine::Options& options)
{
    std::shared_ptr<platform::PlatformService> service;
    if (options.runtime)
        service = options.runtime();
    if (!service || !service->isAvailable()
        || std::strcmp(service->interfaceId(), platform::FaceRuntimeService::kInterfaceId) != 0)
        return {};
    return std::static_pointer_cast<platform::FaceRuntimeService>(service);
}

// Why faceRuntime() found none.
QString unavailableRuntimeReason(const OnnxFaceEngine::Options& options)
{
    std::shared_ptr<platform::PlatformService> service;
    if (options.runtime)
        service = options.runtime();
    if (!service)
        return u"no face runtime is registered"_s;
    if (!service->isAvailable())
        return service->unavailableReason();
    return u"the registered face runtime has another interface"_s;
}

// What a queued job hands back: its value or why it failed.
template <class T>
struct Outcome {
    std::optional<T> value;
    QString error;
    QString code;
};

} // namespace

// The queue: one thread, so tasks run one at a time in the order queued. The models and the converted picture
// belong to that thread; the failure of a load is shared with every task queued while it ran.
struct OnnxFaceEngine::Worker {
    QThreadPool pool;
    std::unique_ptr<platform::FaceRuntimeModels> models;
    // Tickets are handed out in queue order; a load that fails fails every ticket up to `failedThrough`.
    std::atomic<quint64> lastTicket{0};
    quint64 failedThrough = 0;
    mutable std::mutex failureMutex;
    QString failure;
    // The last picture converted for the models, so the detection and the embeddings of one picture convert
    // it once.
    qint64 convertedKey = 0;
    QImage converted;

    QImage rgbOf(const QImage& image)
    {
        if (image.format() == QImage::Format_RGB888)
            return image;
        if (converted.isNull() || convertedKey != image.cacheKey()) {
            converted = image.convertToFormat(QImage::Format_RGB888);
            convertedKey = image.cacheKey();
        }
        return converted;
    }

    void setFailure(const QString& reason)
    {
        const std::lock_guard lock(failureMutex);
        failure = reason;
    }
    QString lastFailure() const
    {
        const std::lock_guard lock(failureMutex);
        return failure;
    }
};

OnnxFaceEngine& OnnxFaceEngine::instance()
{
    static OnnxFaceEngine engine(Options{
        .runtime = [] { return platform::registry().entry(platform::names::onnxRuntime); },
        .modelFolder = defaultModelFolder()});
    return engine;
}

QString OnnxFaceEngine::defaultModelFolder()
{
    return AppAssets::filePath(u"assets/models/face"_s);
}

OnnxFaceEngine::OnnxFaceEngine(Options options) : options_(std::move(options)), worker_(std::make_unique<Worker>())
{
    worker_->pool.setMaxThreadCount(1);
    worker_->pool.setExpiryTimeout(-1);
    worker_->pool.setObjectName(u"face-engine"_s);
}

OnnxFaceEngine::~OnnxFaceEngine()
{
    worker_->pool.waitForDone();
}

FaceEngineAvailability OnnxFaceEngine::availability() const
{
    std::shared_ptr<platform::PlatformService> runtime;
    if (options_.runtime)
        runtime = options_.runtime();
    if (!runtime)
        return {false, u"bản cài đặt này không có bộ nhận diện khuôn mặt"_s};
    if (!runtime->isAvailable())
        return {false, u"không tải được thư viện nhận diện (%1)"_s.arg(runtime->unavailableReason())};
    if (std::strcmp(runtime->interfaceId(), platform::FaceRuntimeService::kInterfaceId) != 0)
        return {false, u"bản cài đặt này không có bộ nhận diện khuôn mặt"_s};
    if (loaded_.load())
        return {true, {}};
    const QDir folder(options_.modelFolder);
    for (const char* file : kModelFiles) {
        const QString name = QString::fromLatin1(file);
        if (!QFileInfo(folder.filePath(name)).isFile())
            return {false, u"không tìm thấy tệp mô hình %1"_s.arg(name)};
    }
    const QString failure = worker_->lastFailure();
    if (!failure.isEmpty())
        return {false, u"không tải được mô hình (%1)"_s.arg(failure)};
    return {true, {}};
}

template <class T>
QCoro::Task<T> OnnxFaceEngine::serial(std::function<T(platform::FaceRuntimeModels&)> job)
{
    std::shared_ptr<platform::FaceRuntimeService> runtime = faceRuntime(options_);
    QString missingRuntime;
    if (!runtime)
        missingRuntime = unavailableRuntimeReason(options_);
    const quint64 ticket = ++worker_->lastTicket;
    Worker* worker = worker_.get();
    std::atomic<bool>* loaded = &loaded_;
    const QString folder = options_.modelFolder;
    auto run = [worker, loaded, runtime, missingRuntime, ticket, folder, job = std::move(job)]() -> Outcome<T> {
        Outcome<T> outcome;
        if (!worker->models) {
            if (ticket <= worker->failedThrough) {
                outcome.error = worker->lastFailure();
                outcome.code = u"model_unavailable"_s;
                return outcome;
            }
            try {
                if (!runtime)
                    throw std::runtime_error(missingRuntime.toStdString());
                worker->models = runtime->loadModels(folder);
                worker->setFailure({});
                loaded->store(true);
            } catch (const std::exception& error) {
                worker->failedThrough = worker->lastTicket.load();
                worker->setFailure(QString::fromUtf8(error.what()));
                outcome.error = worker->lastFailure();
                outcome.code = u"model_unavailable"_s;
                return outcome;
            }
        }
        try {
            outcome.value.emplace(job(*worker->models));
        } catch (const std::exception& error) {
            outcome.error = QString::fromUtf8(error.what());
            outcome.code = u"inference_failed"_s;
        }
        return outcome;
    };
    QFuture<Outcome<T>> future = QtConcurrent::run(&worker_->pool, std::move(run));
    Outcome<T> outcome = co_await future;
    if (!outcome.value)
        throw FaceEngineException(outcome.error, outcome.code);
    co_return std::move(*outcome.value);
}

QCoro::Task<QList<DetectedFace>> OnnxFaceEngine::detect(QImage image)
{
    if (image.isNull())
        co_return QList<DetectedFace>{};
    Worker* worker = worker_.get();
    std::function<QList<DetectedFace>(platform::FaceRuntimeModels&)> job =
        [worker, image](platform::FaceRuntimeModels& models) {
            QList<DetectedFace> faces;
            for (const platform::FaceRuntimeDetection& detection : models.detect(worker->rgbOf(image)))
                faces.append(faceOf(detection));
            return nonMaxSuppression(faces);
        };
    QList<DetectedFace> faces = co_await serial<QList<DetectedFace>>(std::move(job));
    co_return faces;
}

QCoro::Task<std::vector<float>> OnnxFaceEngine::embed(QImage image, DetectedFace face)
{
    Worker* worker = worker_.get();
    std::function<std::vector<float>(platform::FaceRuntimeModels&)> job =
        [worker, image, face](platform::FaceRuntimeModels& models) {
            const QImage rgb = worker->rgbOf(image);
            const QRectF box = boxOf(face);
            const QImage chip = models.faceChip(rgb, box, models.landmarks(rgb, box));
            return l2Normalize(models.describe(chip));
        };
    std::vector<float> vector = co_await serial<std::vector<float>>(std::move(job));
    co_return vector;
}

QCoro::Task<QImage> OnnxFaceEngine::alignedFace(QImage image, DetectedFace face)
{
    Worker* worker = worker_.get();
    std::function<QImage(platform::FaceRuntimeModels&)> job = [worker, image, face](platform::FaceRuntimeModels& models) {
        const QImage rgb = worker->rgbOf(image);
        const QRectF box = boxOf(face);
        return models.faceChip(rgb, box, models.landmarks(rgb, box));
    };
    QImage chip = co_await serial<QImage>(std::move(job));
    co_return chip;
}

} // namespace zv
