// The camera service as the application sees it: nothing of the engine is loaded until a photo is asked for, a
// missing plugin says why and opens nothing, and a machine without a camera (as the test machines are) opens
// no session rather than a dead one.
#include "platform/camera/lazy_camera_capture_service.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

TEST(CameraCapture, TheEngineLoadsOnTheFirstAskAndAMachineWithoutACameraOpensNothing)
{
    platform::LazyCameraCaptureService camera;
    ASSERT_TRUE(camera.isAvailable()) << camera.unavailableReason().toStdString();
    EXPECT_FALSE(camera.isEngineLoaded());
    const bool hasCamera = camera.hasCamera();
    EXPECT_TRUE(camera.isEngineLoaded());
    if (hasCamera)
        GTEST_SKIP() << "this machine has a camera";
    int events = 0;
    platform::CameraCallbacks callbacks;
    callbacks.frame = [&](const QImage&) { ++events; };
    callbacks.captured = [&](const QImage&) { ++events; };
    EXPECT_EQ(camera.open(callbacks), nullptr);
    QTest::qWait(50);
    EXPECT_EQ(events, 0);
}

TEST(CameraCapture, AMissingPluginSaysWhyAndOpensNothing)
{
    platform::LazyCameraCaptureService camera(u"libzv_engine_missing_camera.so"_s);
    EXPECT_FALSE(camera.hasCamera());
    EXPECT_EQ(camera.open({}), nullptr);
    EXPECT_FALSE(camera.isAvailable());
    EXPECT_FALSE(camera.unavailableReason().isEmpty());
}

} // namespace
} // namespace zv::test
