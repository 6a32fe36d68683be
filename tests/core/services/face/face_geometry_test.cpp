#include "core/services/face/face_engine.h"
#include "core/services/face/face_geometry.h"
#include "core/services/face/face_image_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zv {
namespace {

DetectedFace box(double x, double y, double w, double h, double score)
{
    DetectedFace face;
    face.x = x;
    face.y = y;
    face.width = w;
    face.height = h;
    face.score = score;
    return face;
}

struct SuppressionCase {
    const char* name;
    QList<DetectedFace> faces;
    QList<double> keptScores;
};

class FaceSuppression : public ::testing::TestWithParam<SuppressionCase> {};

TEST_P(FaceSuppression, KeepsTheBestFacesThatOverlapLittle)
{
    QList<double> kept;
    for (const DetectedFace& face : nonMaxSuppression(GetParam().faces))
        kept.append(face.score);
    EXPECT_EQ(kept, GetParam().keptScores);
}

QList<DetectedFace> manySeparateFaces(int count)
{
    QList<DetectedFace> faces;
    for (int i = 0; i < count; ++i)
        faces.append(box(i * 20.0, 0, 10, 10, 0.5 + i * 0.001));
    return faces;
}

QList<double> bestScores(int count, int of)
{
    QList<double> scores;
    for (int i = of - 1; i >= of - count; --i)
        scores.append(0.5 + i * 0.001);
    return scores;
}

// Two 10 × 10 boxes shifted by d overlap by (10 − d)·10 / (200 − (10 − d)·10): d = 5 gives exactly 1/3 and d
// = 50/13 an intersection of 61.5 / 138.5; 0.3 exactly is two boxes of 10 × 13 shifted by 7 (30 / 100).
INSTANTIATE_TEST_SUITE_P(
    Table, FaceSuppression,
    ::testing::Values(
        SuppressionCase{"sortsBestFirst", {box(0, 0, 10, 10, 0.6), box(100, 0, 10, 10, 0.9)}, {0.9, 0.6}},
        SuppressionCase{"overlapAboveLimitKeepsHigher", {box(0, 0, 10, 10, 0.7), box(5, 0, 10, 10, 0.8)}, {0.8}},
        SuppressionCase{"overlapExactlyAtLimitKeepsBoth", {box(0, 0, 10, 13, 0.7), box(0, 7, 10, 13, 0.8)}, {0.8, 0.7}},
        SuppressionCase{"emptyBoxesNeverOverlap", {box(0, 0, 0, 0, 0.7), box(0, 0, 0, 0, 0.8)}, {0.8, 0.7}},
        SuppressionCase{"cutToFiftyBest", manySeparateFaces(60), bestScores(50, 60)},
        SuppressionCase{"empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceGeometry, TransformedScalesAndShiftsEveryCoordinate)
{
    DetectedFace face = box(10, 20, 30, 40, 0.75);
    face.landmarks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const DetectedFace moved = face.transformed(2, 100, 1000);
    EXPECT_EQ(moved.x, 120);
    EXPECT_EQ(moved.y, 1040);
    EXPECT_EQ(moved.width, 60);
    EXPECT_EQ(moved.height, 80);
    EXPECT_EQ(moved.landmarks, (QList<double>{102, 1004, 106, 1008, 110, 1012, 114, 1016, 118, 1020}));
    EXPECT_EQ(moved.score, 0.75);
}

TEST(FaceAlignment, EstimatesTheFitToTheReferenceFace)
{
    const QList<double> reference(std::begin(kAlignedFaceReference), std::end(kAlignedFaceReference));
    const SimilarityTransform same = SimilarityTransform::estimate(reference);
    EXPECT_NEAR(same.a, 1, 1e-12);
    EXPECT_NEAR(same.b, 0, 1e-12);
    EXPECT_NEAR(same.tx, 0, 1e-9);
    EXPECT_NEAR(same.ty, 0, 1e-9);
    EXPECT_EQ(SimilarityTransform::estimate({5, 5, 5, 5, 5, 5, 5, 5, 5, 5}), SimilarityTransform{});

    // The reference face at twice the size, turned by 90° and moved: the fit undoes all three.
    QList<double> moved;
    for (int i = 0; i < 5; ++i)
        moved << 300 - 2 * reference[2 * i + 1] << 40 + 2 * reference[2 * i];
    const SimilarityTransform back = SimilarityTransform::estimate(moved);
    for (int i = 0; i < 5; ++i) {
        const double x = moved[2 * i], y = moved[2 * i + 1];
        EXPECT_NEAR(back.a * x - back.b * y + back.tx, reference[2 * i], 1e-9);
        EXPECT_NEAR(back.b * x + back.a * y + back.ty, reference[2 * i + 1], 1e-9);
    }
    EXPECT_EQ(SimilarityTransform{}.toCanvasMatrix(),
              (QList<double>{1, 0, 0, 0, -0.0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    const QList<double> matrix = SimilarityTransform{2, 0, 10, 20}.toCanvasMatrix();
    EXPECT_EQ(matrix[12], 9.5);
    EXPECT_EQ(matrix[13], 19.5);
}

TEST(FaceGeometry, NormalisesSoftmaxesAndCompares)
{
    EXPECT_EQ(l2Normalize(std::vector<double>{0, 0, 0}), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(l2Normalize(std::vector<double>{3, 4}), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(calculateSoftmax({}), QList<double>{});
    EXPECT_EQ(calculateSoftmax({0, 0}), (QList<double>{0.5, 0.5}));
    const QList<double> large = calculateSoftmax({1000, 1000 + std::log(3.0)});
    EXPECT_NEAR(large[0], 0.25, 1e-12);
    EXPECT_NEAR(large[1], 0.75, 1e-12);
    // Over the shorter length only.
    EXPECT_NEAR(faceCosine({0.6f, 0.8f, 0.0f}, {0.6f, 0.8f}), 1.0, 1e-6);
}

struct CalibrationCase {
    double cosine;
    double score;
};

class FaceCalibration : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(FaceCalibration, StretchesTheCosineAroundTheStrangersLevel)
{
    EXPECT_NEAR(calibratedFaceSimilarity(GetParam().cosine), GetParam().score, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, FaceCalibration,
                         ::testing::Values(CalibrationCase{0.83, 0.0}, CalibrationCase{0.9065, 0.45},
                                           CalibrationCase{1.0, 1.0}, CalibrationCase{1.2, 1.0},
                                           CalibrationCase{0.66, -1.0}, CalibrationCase{-1.0, -1.0},
                                           CalibrationCase{0.9575, 0.75},
                                           CalibrationCase{std::numeric_limits<double>::quiet_NaN(), -1.0}));

TEST(FaceLandmarks, RuntimePointsGiveEyesNoseAndALevelMouth)
{
    // Corners of the eye on the picture's right (0-1), of the one on its left (2-3), the nose base (4).
    const double points[10] = {80, 50, 70, 52, 30, 50, 40, 52, 55, 70};
    const QList<double> landmarks = faceLandmarksFromRuntimePoints(points);
    ASSERT_EQ(landmarks.size(), 10);
    EXPECT_EQ(landmarks[0], 35);
    EXPECT_EQ(landmarks[1], 51);
    EXPECT_EQ(landmarks[2], 75);
    EXPECT_EQ(landmarks[3], 51);
    EXPECT_EQ(landmarks[4], 55);
    EXPECT_EQ(landmarks[5], 70);
    // The nose sits 60 % of the way from the eye line to the mouth line.
    const double mouthY = (landmarks[7] + landmarks[9]) / 2;
    EXPECT_NEAR((landmarks[5] - 51) / (mouthY - 51), 0.6, 1e-12);
    EXPECT_NEAR(faceScoreFromDetectorMargin(0), 0.5, 1e-12);
    EXPECT_GT(faceScoreFromDetectorMargin(1.5), 0.8);
}

QByteArray rgbaOf(QList<std::pair<int, int>> lumaCounts)
{
    QByteArray bytes;
    for (auto [luma, count] : lumaCounts)
        for (int i = 0; i < count; ++i)
            bytes.append(static_cast<char>(luma)).append(static_cast<char>(luma)).append(static_cast<char>(luma)).append('\xff');
    return bytes;
}

struct BrightnessCase {
    const char* name;
    QByteArray rgba;
    FaceRoiQuality expected;
};

class FaceBrightness : public ::testing::TestWithParam<BrightnessCase> {};

TEST_P(FaceBrightness, FlagsDarkBrightAndBacklitCrops)
{
    EXPECT_EQ(evaluateFaceBrightness(GetParam().rgba), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaceBrightness,
    ::testing::Values(
        BrightnessCase{"empty", {}, {}},
        BrightnessCase{"fewerBytesThanAPixelCountsAsMidGrey", QByteArray("\x00\x00\x00", 3), {}},
        BrightnessCase{"uniformGrey", rgbaOf({{128, 12544}}), {}},
        BrightnessCase{"darkBelow55", rgbaOf({{54, 100}}), {true, false, false}},
        BrightnessCase{"exactly55IsNotDark", rgbaOf({{55, 100}}), {}},
        BrightnessCase{"brightAbove220", rgbaOf({{221, 100}}), {false, true, false}},
        // Mean 60 with a range of 200: backlit but not too dark; a range of exactly 190 is not backlit.
        BrightnessCase{"backlitNotDark", rgbaOf({{0, 7}, {200, 3}, {60, 10}}), {false, false, true}},
        BrightnessCase{"rangeOf190IsNotBacklit", rgbaOf({{0, 13}, {190, 6}, {60, 1}}), {}},
        BrightnessCase{"darkAndBacklit", rgbaOf({{0, 99}, {255, 1}}), {true, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceBrightness, ReadsPicturesOfAnyFormat)
{
    QImage grey(112, 112, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    EXPECT_EQ(evaluateFaceBrightness(grey), FaceRoiQuality::none());
    grey.fill(QColor(20, 20, 20));
    EXPECT_TRUE(evaluateFaceBrightness(grey).tooDark);
}

} // namespace
} // namespace zv
