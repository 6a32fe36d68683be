// The Matrix client's background-work policy, through a real client's heavy-work entry point.
#include "core/matrix/accounts/matrix_media_isolate_implementations.h"

#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using matrix::HeavyOperation;
using test::runTask;

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

TEST(MatrixMediaIsolateImplementations, OnlyImageShrinkingLeavesTheCallersThread)
{
    const std::pair<HeavyOperation, bool> table[] = {{HeavyOperation::ImageResize, true},
        {HeavyOperation::ImageMetadata, false}, {HeavyOperation::AttachmentDecryption, false},
        {HeavyOperation::KeyDerivation, false}, {HeavyOperation::SecretStorageKeyCheck, false},
        {HeavyOperation::KeyGeneration, false}};
    matrix::ClientOptions options;
    MatrixMediaIsolateImplementations::applyTo(options);
    ASSERT_TRUE(options.runsInBackground);
    for (const auto& [operation, background] : table)
        EXPECT_EQ(options.runsInBackground(operation), background) << int(operation);
}

class ClientHeavyWork : public ::testing::Test
{
protected:
    static matrix::ClientOptions options()
    {
        matrix::ClientOptions options;
        options.clientName = u"i-Zentrivo@QVR"_s;
        MatrixMediaIsolateImplementations::applyTo(options);
        return options;
    }

    matrix::Client client_{options(), nullptr};
};

struct Shrunk
{
    QImage image;
    bool onMain = true;
};

TEST_F(ClientHeavyWork, ImageShrinkingRunsInTheBackgroundWhileTheMainLoopGoesOn)
{
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    const auto shrink = [](QImage image, int width) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a large picture takes its time
        return Shrunk{image.scaledToWidth(width, Qt::SmoothTransformation), onMainThread()};
    };
    const Shrunk result = runTask(client_.runHeavy(HeavyOperation::ImageResize, shrink, picture, 800));

    EXPECT_FALSE(result.onMain);
    EXPECT_EQ(result.image.size(), QSize(800, 600));
    EXPECT_EQ(result.image.pixelColor(400, 300), QColor(Qt::darkCyan));
    EXPECT_GE(ticks, 5);
}

TEST_F(ClientHeavyWork, AttachmentDecryptionStaysOnTheCallersThreadWithTheSameBytes)
{
    const QByteArray plaintext = QByteArray("ảnh đính kèm ").repeated(1000);
    const auto encrypted = matrix::e2ee::encryptAttachment(plaintext);

    const auto decrypt = [](QByteArray ciphertext, matrix::e2ee::AttachmentKey key) {
        return std::pair{matrix::e2ee::decryptAttachment(ciphertext, key), onMainThread()};
    };
    const auto [bytes, onMain] =
        runTask(client_.runHeavy(HeavyOperation::AttachmentDecryption, decrypt, encrypted.ciphertext, encrypted.key));

    EXPECT_TRUE(onMain);
    EXPECT_EQ(bytes, plaintext);
    EXPECT_EQ(bytes, matrix::e2ee::decryptAttachment(encrypted.ciphertext, encrypted.key));
}

} // namespace
} // namespace zv
