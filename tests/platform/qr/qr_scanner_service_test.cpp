// The camera QR scanner: still images made with libqrencode decode to their texts (Unicode, several codes, a
// rotated and shrunk picture, none at all), and on a machine without a camera a scanner says so and never
// reports a frame. The scanner is the service the host registers, which loads its engine from the plugin on
// first use.
#include "platform/qr/lazy_qr_scanner_service.h"
#include "tests/platform/qr/qr_test_images.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <QTransform>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

platform::LazyQrScannerService kService;

struct DecodeCase {
    const char* name;
    const char* text;
};

void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class QrDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(QrDecoding, ReadsBackWhatWasEncoded)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const QImage image = qrImage(text);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(kService.decode(image), QStringList{text});
}

INSTANTIATE_TEST_SUITE_P(Table, QrDecoding, ::testing::Values(
    DecodeCase{"a Matrix id", "@lan.nguyen:matrix.example.org"},
    DecodeCase{"a permalink with a query", "https://matrix.to/#/@lan:example.org?via=example.org"},
    DecodeCase{"Vietnamese text", "Nguyễn Thị Lan — mã QR"},
    DecodeCase{"a device-link request", R"({"i":"abc","k":"S2V5","v":1})"}));

TEST(QrDecodingPictures, FindsCodesInCameraLikePicturesAndNothingElse)
{
    // Two codes side by side on one frame.
    const QImage left = qrImage(u"@left:example.org"_s, 5);
    const QImage right = qrImage(u"@right:example.org"_s, 5);
    QImage both(left.width() + right.width() + 40, std::max(left.height(), right.height()), QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, left);
        painter.drawImage(left.width() + 40, 0, right);
    }
    QStringList found = kService.decode(both);
    found.sort();
    EXPECT_EQ(found, (QStringList{u"@left:example.org"_s, u"@right:example.org"_s}));

    // Turned a little and small inside a large grey frame, as a camera sees a screen.
    const QImage code = qrImage(u"matrix:u/lan:example.org"_s, 4);
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(QColor(0x80, 0x80, 0x80));
    {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(640, 360);
        painter.rotate(12);
        painter.drawImage(-code.width() / 2, -code.height() / 2, code);
    }
    EXPECT_EQ(kService.decode(frame), QStringList{u"matrix:u/lan:example.org"_s});
    EXPECT_EQ(kService.decode(frame.convertToFormat(QImage::Format_Grayscale8)), QStringList{u"matrix:u/lan:example.org"_s});

    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(kService.decode(blank).isEmpty());
    EXPECT_TRUE(kService.decode(QImage()).isEmpty());
}

TEST(CameraQrScanner, WithoutACameraSaysSoAndNeverReportsAFrame)
{
    int frames = 0;
    QList<platform::QrScannerStatus> statuses;
    platform::QrScannerCallbacks callbacks;
    callbacks.frame = [&](const QImage&) { ++frames; };
    callbacks.detected = [&](const QStringList&) { ++frames; };
    callbacks.status = [&](const platform::QrScannerStatus& status) { statuses.append(status); };
    std::unique_ptr<platform::QrScanner> scanner = kService.open(callbacks);
    ASSERT_NE(scanner, nullptr) << kService.unavailableReason().toStdString();
    scanner->start();
    QTest::qWait(200);
    ASSERT_FALSE(statuses.isEmpty());
    const platform::QrScannerStatus status = scanner->status();
    EXPECT_TRUE(status.initialized);
    EXPECT_FALSE(status.hasCamera);
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.cameraCount, 0);
    EXPECT_EQ(status.torch, platform::QrTorchState::unavailable);
    EXPECT_EQ(status.error, u"no camera"_s);
    // Torch, camera switch and stop do nothing harmful without a camera.
    scanner->toggleTorch();
    scanner->switchCamera();
    scanner->stop();
    scanner->start();
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(scanner->status().running);
}

} // namespace
} // namespace zv::test
