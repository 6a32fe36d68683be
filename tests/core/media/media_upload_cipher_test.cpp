#include "core/media/media_upload_cipher.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace zv {
namespace {

class MediaUploadCipherTest : public ::testing::Test
{
protected:
    const MediaUploadCipher cipher_ = MediaUploadCipher::fromKeyBytes(MediaUploadCipher::generateKeyBytes());
    const QByteArray plaintext_ = QByteArrayLiteral("ảnh đính kèm");
};

TEST_F(MediaUploadCipherTest, SealsUnderAFreshNonceAndOpensAgain)
{
    const MediaUploadSealed first = cipher_.seal(plaintext_);
    const MediaUploadSealed second = cipher_.seal(plaintext_);

    EXPECT_EQ(first.iv.size(), 12);
    EXPECT_EQ(first.cipherText.size(), plaintext_.size() + 16);
    EXPECT_NE(first.iv, second.iv);
    EXPECT_NE(first.cipherText, second.cipherText);
    EXPECT_EQ(cipher_.open(first), plaintext_);
    EXPECT_EQ(cipher_.open(MediaUploadSealed{second.iv, second.cipherText}), plaintext_);
    EXPECT_EQ(cipher_.open(cipher_.seal({})), QByteArray());
}

TEST_F(MediaUploadCipherTest, OpensNothingThatIsDamagedOrForeign)
{
    const MediaUploadSealed sealed = cipher_.seal(plaintext_);
    MediaUploadSealed altered = sealed;
    altered.cipherText[0] = char(altered.cipherText[0] ^ 0x01);
    MediaUploadSealed otherNonce = sealed;
    otherNonce.iv[0] = char(otherNonce.iv[0] ^ 0x01);
    const auto otherKey = MediaUploadCipher::fromKeyBytes(MediaUploadCipher::generateKeyBytes());

    EXPECT_EQ(cipher_.open(altered), std::nullopt);
    EXPECT_EQ(cipher_.open(otherNonce), std::nullopt);
    EXPECT_EQ(cipher_.open({sealed.iv.left(11), sealed.cipherText}), std::nullopt);
    EXPECT_EQ(cipher_.open({sealed.iv + '\0', sealed.cipherText}), std::nullopt);
    EXPECT_EQ(cipher_.open({sealed.iv, sealed.cipherText.left(15)}), std::nullopt);
    EXPECT_EQ(otherKey.open(sealed), std::nullopt);
}

TEST(MediaUploadCipher, AcceptsOnlyThirtyTwoByteKeys)
{
    for (qsizetype length : {0, 16, 31, 33, 64}) {
        try {
            MediaUploadCipher::fromKeyBytes(QByteArray(length, 'k'));
            ADD_FAILURE() << "a key of " << length << " bytes was accepted";
        } catch (const MediaUploadKeyError& error) {
            EXPECT_EQ(error.length(), length);
            EXPECT_EQ(error.message(), QStringLiteral("Khoá AES-256 phải dài đúng 32 byte"));
        }
    }
    EXPECT_NO_THROW(MediaUploadCipher::fromKeyBytes(QByteArray(32, 'k')));
}

TEST(MediaUploadCipher, GeneratesDistinctThirtyTwoByteKeys)
{
    const QByteArray first = MediaUploadCipher::generateKeyBytes();
    EXPECT_EQ(first.size(), 32);
    EXPECT_NE(first, MediaUploadCipher::generateKeyBytes());
}

// Sealing a chunk at a time writes what sealing whole does, and each opens the other's output, at and around
// the chunk boundaries.
class SealedStream : public ::testing::TestWithParam<qsizetype>
{
protected:
    const MediaUploadCipher cipher_ = MediaUploadCipher::fromKeyBytes(MediaUploadCipher::generateKeyBytes());
};

TEST_P(SealedStream, MatchesWholeSealing)
{
    QByteArray plaintext(GetParam(), Qt::Uninitialized);
    for (qsizetype i = 0; i < plaintext.size(); ++i)
        plaintext[i] = char(i * 31 + i / 997);

    QBuffer streamed;
    streamed.open(QIODevice::WriteOnly);
    const QByteArray iv = cipher_.sealTo(plaintext, streamed);
    EXPECT_EQ(streamed.data().size(), plaintext.size() + 16);
    EXPECT_EQ(cipher_.open({iv, streamed.data()}), plaintext);

    const MediaUploadSealed whole = cipher_.seal(plaintext);
    QBuffer sealed;
    sealed.setData(whole.cipherText);
    sealed.open(QIODevice::ReadOnly);
    EXPECT_EQ(cipher_.openFrom(whole.iv, sealed), plaintext);

    // Altered anywhere, short by a byte, under another nonce or without its tag: nothing.
    for (const qsizetype at : {qsizetype(0), whole.cipherText.size() / 2, whole.cipherText.size() - 1}) {
        QByteArray altered = whole.cipherText;
        altered[at] = char(altered[at] ^ 0x04);
        QBuffer buffer(&altered);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(cipher_.openFrom(whole.iv, buffer), std::nullopt) << "altered at " << at;
    }
    QByteArray shorter = whole.cipherText.chopped(1);
    QBuffer shortBuffer(&shorter);
    shortBuffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(cipher_.openFrom(whole.iv, shortBuffer), std::nullopt);
    sealed.seek(0);
    EXPECT_EQ(cipher_.openFrom(streamed.data().left(12), sealed), std::nullopt);
    QByteArray tagless = whole.cipherText.left(15);
    QBuffer taglessBuffer(&tagless);
    taglessBuffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(cipher_.openFrom(whole.iv, taglessBuffer), std::nullopt);

    // From a file, opened from its mapped pages, after a head the reader has already passed.
    const auto openFromFile = [&](const QByteArray& content) {
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        file.write("head:");
        file.write(content);
        file.flush();
        file.seek(5);
        return cipher_.openFrom(whole.iv, file);
    };
    EXPECT_EQ(openFromFile(whole.cipherText), plaintext);
    QByteArray alteredOnDisk = whole.cipherText;
    alteredOnDisk[alteredOnDisk.size() / 2] = char(alteredOnDisk[alteredOnDisk.size() / 2] ^ 0x04);
    EXPECT_EQ(openFromFile(alteredOnDisk), std::nullopt);
    EXPECT_EQ(openFromFile(whole.cipherText.chopped(1)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SealedStream,
    ::testing::Values(0, 1, MediaUploadCipher::kStreamChunk - 1, MediaUploadCipher::kStreamChunk,
        MediaUploadCipher::kStreamChunk + 1, 3 * MediaUploadCipher::kStreamChunk + 5));

} // namespace
} // namespace zv
