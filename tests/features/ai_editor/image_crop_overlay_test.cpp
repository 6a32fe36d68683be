// The crop frame's drag rules, and a real drag on the widget on the offscreen platform.
#include "features/ai_editor/image_crop_overlay.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

void expectCrop(const NormalizedCrop& actual, const NormalizedCrop& expected)
{
    EXPECT_NEAR(actual.left, expected.left, 1e-9);
    EXPECT_NEAR(actual.top, expected.top, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// A drag on a 400 x 200 overlay: where it starts, the mode that picks, the step, the lock and the crop after it.
struct DragRow
{
    const char* name;
    NormalizedCrop crop;
    QPointF start;
    CropDragMode mode;
    QPointF step; // in overlay pixels
    double imageAspect;
    std::optional<double> lock;
    NormalizedCrop expected;
};

class CropDrag : public ::testing::TestWithParam<DragRow>
{
};

TEST_P(CropDrag, PicksTheModeAndMovesTheCropByTheRules)
{
    const DragRow& row = GetParam();
    const QSizeF size(400, 200);
    const CropDragMode mode = cropHitTest(row.start, row.crop, size);
    EXPECT_EQ(mode, row.mode);
    expectCrop(cropDragUpdate(mode, row.crop, row.step.x() / size.width(), row.step.y() / size.height(),
                   row.imageAspect, row.lock),
        row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CropDrag,
    ::testing::Values(
        DragRow{"TinyCropNearTwoCornersTakesTopLeft", {0.5, 0.5, 0.05, 0.05}, {205, 105}, CropDragMode::topLeft,
            {-40, -20}, 2, std::nullopt, {0.4, 0.4, 0.15, 0.15}},
        DragRow{"OutsideAndAwayFromCornersDoesNothing", {0.25, 0.25, 0.5, 0.5}, {20, 20}, CropDragMode::none,
            {100, 50}, 2, std::nullopt, {0.25, 0.25, 0.5, 0.5}},
        DragRow{"MovePastTheRightEdgeStopsThere", {0.25, 0.25, 0.5, 0.5}, {200, 100}, CropDragMode::move, {300, 0},
            2, std::nullopt, {0.5, 0.25, 0.5, 0.5}},
        DragRow{"RightEdgeIsNotInside", {0.25, 0.25, 0.25, 0.5}, {200, 100}, CropDragMode::none, {10, 0}, 2,
            std::nullopt, {0.25, 0.25, 0.25, 0.5}},
        DragRow{"BottomRightPastTopLeftLeavesTheSmallest", {0.25, 0.25, 0.5, 0.5}, {300, 150},
            CropDragMode::bottomRight, {-400, -200}, 2, std::nullopt, {0.25, 0.25, 0.05, 0.05}},
        DragRow{"LockedSquareOnAWidePictureCapsTheHeight", {0, 0, 0.25, 0.5}, {100, 100}, CropDragMode::bottomRight,
            {140, 0}, 2, 1.0, {0, 0, 0.5, 1}},
        DragRow{"LockedTopLeftKeepsTheBottomRight", {0.25, 0.25, 0.5, 0.5}, {100, 50}, CropDragMode::topLeft,
            {40, 0}, 2, 2.0, {0.35, 0.35, 0.4, 0.4}},
        DragRow{"TopRightMovesRightAndTop", {0.25, 0.25, 0.5, 0.5}, {300, 50}, CropDragMode::topRight, {40, -20}, 2,
            std::nullopt, {0.25, 0.15, 0.6, 0.6}},
        DragRow{"BottomLeftMovesLeftAndBottom", {0.25, 0.25, 0.5, 0.5}, {100, 150}, CropDragMode::bottomLeft,
            {-40, 20}, 2, std::nullopt, {0.15, 0.25, 0.6, 0.6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageCropOverlayTest, ADragReportsEachStepAndTheOwnerHandsTheCropBack)
{
    ImageCropOverlay overlay;
    overlay.resize(400, 200);
    overlay.setImageAspect(2);
    overlay.setCrop({0.25, 0.25, 0.5, 0.5});
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    QObject::connect(&overlay, &ImageCropOverlay::cropChanged, &overlay, &ImageCropOverlay::setCrop);
    QSignalSpy changes(&overlay, &ImageCropOverlay::cropChanged);
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(overlay.mode(), CropDragMode::move);
    QTest::mouseMove(&overlay, QPoint(240, 100));
    QTest::mouseMove(&overlay, QPoint(280, 120));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(280, 120));
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(overlay.mode(), CropDragMode::none);
    expectCrop(overlay.crop(), {0.45, 0.35, 0.5, 0.5});
    EXPECT_EQ(overlay.cropRect(), QRectF(180, 70, 200, 100));
}

} // namespace
} // namespace zv
