// The face engine: its queue and loading over a scripted runtime, then the real dlib models on real photos
// (from scripts/install-deps, never kept in the tree).
#include "core/services/face/face_engine.h"
#include "platform/face/lazy_face_runtime_service.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_libraries.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace zv {
namespace {

// A runtime whose loads fail as often as asked and whose models record the order of the calls they serve;
// a picture whose pixel (0, 0) is red makes the detector throw.
class ScriptedRuntime final : public platform::FaceRuntimeService
{
public:
    int failLoads = 0;
    std::mutex mutex;
    int loadAttempts = 0;
    QStringList calls;

    std::unique_ptr<platform::FaceRuntimeModels> loadModels(const QString& folder) override
    {
        const std::lock_guard lock(mutex);
        ++loadAttempts;
        if (failLoads > 0) {
            --failLoads;
            throw std::runtime_error("missing model file " + folder.toStdString());
        }
        return std::make_unique<Models>(*this);
    }

private:
    class Models final : public platform::FaceRuntimeModels
    {
    public:
        explicit Models(ScriptedRuntime& runtime) : runtime_(runtime) {}

        std::vector<platform::FaceRuntimeDetection> detect(const QImage& image) override
        {
            record(u"detect %1"_qs.arg(image.width()));
            if (image.pixelColor(0, 0) == QColor(Qt::red))
                throw std::runtime_error("detector broke");
            platform::FaceRuntimeDetection face;
            face.box = QRectF(10, 10, 100, 100);
            face.detectorScore = 1;
            face.points = {QPointF(80, 40), QPointF(70, 40), QPointF(30, 40), QPointF(40, 40), QPointF(55, 60)};
            return {face, face};
        }
        std::array<QPointF, 5> landmarks(const QImage&, const QRectF&) override { return {}; }
        QImage faceChip(const QImage&, const QRectF&, const std::array<QPointF, 5>&) override
        {
            QImage chip(kChipSize, kChipSize, QImage::Format_RGBA8888);
            chip.fill(Qt::white);
            return chip;
        }
        std::vector<float> describe(const QImage&) override
        {
            record(u"describe"_qs);
            return std::vector<float>(kDescriptorSize, 2.0f);
        }

    private:
        void record(const QString& call)
        {
            const std::lock_guard lock(runtime_.mutex);
            runtime_.calls.append(call);
        }
        ScriptedRuntime& runtime_;
    };
};

QImage picture(int width, QColor colour = Qt::gray)
{
    QImage image(width, 120, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

struct ScriptedEngine {
    std::shared_ptr<ScriptedRuntime> runtime = std::make_shared<ScriptedRuntime>();
    OnnxFaceEngine engine{OnnxFaceEngine::Options{.runtime = [r = runtime] { return r; }, .modelFolder = u"/nowhere"_qs}};
};

TEST(FaceEngineQueue, RunsTasksInOrderAndAFailureStopsOnlyItsOwn)
{
    ScriptedEngine scripted;
    auto broken = scripted.engine.detect(picture(300, Qt::red));
    auto first = scripted.engine.detect(picture(200));
    auto second = scripted.engine.embed(picture(400), DetectedFace{});
    EXPECT_THROW(test::runTask(std::move(broken)), FaceEngineException);
    const QList<DetectedFace> faces = test::runTask(std::move(first));
    const std::vector<float> vector = test::runTask(std::move(second));
    EXPECT_EQ(scripted.runtime->calls, (QStringList{u"detect 300"_qs, u"detect 200"_qs, u"describe"_qs}));
    // Two identical detections suppress to one; landmarks follow the picture's left-to-right eye order.
    ASSERT_EQ(faces.size(), 1);
    EXPECT_EQ(faces[0].landmarks.mid(0, 6), (QList<double>{35, 40, 75, 40, 55, 60}));
    EXPECT_NEAR(faces[0].score, 1 / (1 + std::exp(-1.0)), 1e-12);
    ASSERT_EQ(vector.size(), 128u);
    EXPECT_NEAR(vector[0], 1 / std::sqrt(128.0), 1e-6);
    EXPECT_EQ(scripted.runtime->loadAttempts, 1);
}

TEST(FaceEngineQueue, AFailedLoadFailsTheTasksWaitingOnItAndTheNextCallLoadsAgain)
{
    ScriptedEngine scripted;
    scripted.runtime->failLoads = 1;
    auto first = scripted.engine.detect(picture(100));
    auto waiting = scripted.engine.detect(picture(100));
    try {
        test::runTask(std::move(first));
        FAIL() << "the load failed, the task did not";
    } catch (const FaceEngineException& error) {
        EXPECT_EQ(error.code(), u"model_unavailable"_qs);
        EXPECT_TRUE(error.message().contains(u"/nowhere"_qs)) << error.message().toStdString();
    }
    EXPECT_THROW(test::runTask(std::move(waiting)), FaceEngineException);
    EXPECT_EQ(scripted.runtime->loadAttempts, 1);
    EXPECT_FALSE(scripted.engine.isLoaded());

    EXPECT_EQ(test::runTask(scripted.engine.detect(picture(100))).size(), 1);
    EXPECT_EQ(scripted.runtime->loadAttempts, 2);
    EXPECT_TRUE(scripted.engine.isLoaded());
}

TEST(FaceEngineQueue, AnalyzeEmbedsTheFacesOfOneDetection)
{
    ScriptedEngine scripted;
    const QList<FaceEmbedding> analysed = test::runTask(scripted.engine.analyze(picture(500)));
    ASSERT_EQ(analysed.size(), 1);
    EXPECT_EQ(analysed[0].vector.size(), 128u);
    EXPECT_EQ(test::runTask(scripted.engine.detect(QImage())).size(), 0);
    EXPECT_EQ(test::runTask(scripted.engine.evaluatePad(picture(100), analysed[0].face)), PadEvaluationResult::notEvaluated());
}

TEST(FaceEngineAvailability, SaysWhyWithoutARuntimeOrAPlugin)
{
    OnnxFaceEngine none(OnnxFaceEngine::Options{.runtime = [] { return std::shared_ptr<platform::PlatformService>(); }, .modelFolder = {}});
    EXPECT_FALSE(none.availability().available);
    EXPECT_FALSE(none.availability().reason.isEmpty());
    EXPECT_THROW(test::runTask(none.detect(picture(100))), FaceEngineException);

    auto missing = std::make_shared<platform::LazyFaceRuntimeService>(u"libzv_engine_face_missing.so"_qs);
    OnnxFaceEngine noPlugin(OnnxFaceEngine::Options{.runtime = [missing] { return missing; }, .modelFolder = {}});
    EXPECT_FALSE(noPlugin.availability().available);
    EXPECT_TRUE(noPlugin.availability().reason.contains(u"libzv_engine_face_missing.so"_qs))
        << noPlugin.availability().reason.toStdString();
}

// The real engine: the plugin from the build, the models the build copied.
class RealFaceEngine : public ::testing::Test
{
protected:
    static QString photo(const char* name) { return QDir(QString::fromUtf8(ZV_FACE_TEST_IMAGES_DIR)).filePath(QString::fromUtf8(name)); }

    static QImage load(const char* name)
    {
        QImage image(photo(name));
        EXPECT_FALSE(image.isNull()) << photo(name).toStdString() << " is missing: run scripts/install-deps";
        return image;
    }

    static OnnxFaceEngine& engine()
    {
        static auto runtime = std::make_shared<platform::LazyFaceRuntimeService>();
        static OnnxFaceEngine real(OnnxFaceEngine::Options{.runtime = [] { return runtime; },
                                                          .modelFolder = test::inBuildTree(u"bin/assets/models/face"_qs)});
        return real;
    }

    static std::vector<float> onlyFaceVector(const char* name)
    {
        const QList<FaceEmbedding> faces = test::runTask(engine().analyze(load(name)));
        EXPECT_EQ(faces.size(), 1) << name;
        if (faces.isEmpty())
            return {};
        return faces[0].vector;
    }
};

TEST_F(RealFaceEngine, FindsOneFaceWithItsLandmarksInAPortraitAndNoneInAScene)
{
    ASSERT_TRUE(engine().availability().available) << engine().availability().reason.toStdString();
    const QImage portrait = load("obama.jpg");
    const QList<DetectedFace> faces = test::runTask(engine().detect(portrait));
    ASSERT_EQ(faces.size(), 1);
    const DetectedFace& face = faces[0];
    EXPECT_GT(face.score, 0.5);
    EXPECT_GT(face.width, 80);
    ASSERT_EQ(face.landmarks.size(), 10);
    const double eye1x = face.landmarks[0], eye2x = face.landmarks[2], noseX = face.landmarks[4], noseY = face.landmarks[5];
    EXPECT_LT(eye1x, noseX);
    EXPECT_LT(noseX, eye2x);
    EXPECT_GT(noseY, face.landmarks[1]);
    for (int i = 0; i < 6; i += 2) {
        EXPECT_GE(face.landmarks[i], face.x) << i;
        EXPECT_LE(face.landmarks[i], face.x + face.width) << i;
    }
    EXPECT_TRUE(test::runTask(engine().detect(load("camera.png"))).isEmpty());
    EXPECT_EQ(test::runTask(engine().detect(load("astronaut.png"))).size(), 1);

    const QImage chip = test::runTask(engine().alignedFace(portrait, face));
    EXPECT_EQ(chip.size(), QSize(150, 150));
    EXPECT_EQ(test::runTask(engine().faceBrightness(portrait, face)), FaceRoiQuality::none());
}

TEST_F(RealFaceEngine, TheSamePersonScoresAboveTheMatchingThresholdAndStrangersBelow)
{
    const std::vector<float> obama = onlyFaceVector("obama.jpg");
    const std::vector<float> obama2 = onlyFaceVector("obama2.jpg");
    const std::vector<float> obama3 = onlyFaceVector("obama3.jpg");
    const std::vector<float> biden = onlyFaceVector("biden.jpg");
    const std::vector<float> astronaut = onlyFaceVector("astronaut.png");
    ASSERT_EQ(obama.size(), 128u);
    double norm = 0;
    for (const float value : obama)
        norm += value * value;
    EXPECT_NEAR(norm, 1, 1e-5);
    for (const auto& [a, b] : {std::pair{&obama, &obama2}, std::pair{&obama, &obama3}, std::pair{&obama2, &obama3}})
        EXPECT_GE(faceSimilarity(*a, *b), 0.45);
    for (const auto& [a, b] : {std::pair{&obama, &biden}, std::pair{&obama3, &biden}, std::pair{&astronaut, &obama},
                               std::pair{&astronaut, &biden}})
        EXPECT_LT(faceSimilarity(*a, *b), 0.2);
    // The same picture twice gives the same vector.
    EXPECT_EQ(onlyFaceVector("obama.jpg"), obama);
}

TEST_F(RealFaceEngine, AMissingModelMakesTheEngineUnavailableWithTheFileNamed)
{
    QTemporaryDir folder;
    const QDir models(test::inBuildTree(u"bin/assets/models/face"_qs));
    for (const char* file : {platform::FaceRuntimeService::kDetectorFile, platform::FaceRuntimeService::kLandmarkFile})
        ASSERT_TRUE(QFile::copy(models.filePath(QString::fromLatin1(file)), QDir(folder.path()).filePath(QString::fromLatin1(file))));
    auto runtime = std::make_shared<platform::LazyFaceRuntimeService>();
    OnnxFaceEngine incomplete(OnnxFaceEngine::Options{.runtime = [runtime] { return runtime; }, .modelFolder = folder.path()});
    const FaceEngineAvailability availability = incomplete.availability();
    EXPECT_FALSE(availability.available);
    EXPECT_TRUE(availability.reason.contains(QString::fromLatin1(platform::FaceRuntimeService::kRecognizerFile)))
        << availability.reason.toStdString();
    EXPECT_THROW(test::runTask(incomplete.detect(load("obama.jpg"))), FaceEngineException);
}

} // namespace
} // namespace zv
