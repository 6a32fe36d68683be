#include "platform/crypto/crypto_error.h"
#include "platform/crypto/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace zv::platform::crypto {
namespace {

TEST(RandomBytes, ReturnsRequestedLength)
{
    for (qsizetype count : {0, 1, 12, 16, 32, 1000, 1 << 20})
        EXPECT_EQ(randomBytes(count).size(), count) << count;
}

TEST(RandomBytes, TwoDrawsDiffer)
{
    EXPECT_NE(randomBytes(32), randomBytes(32));
}

TEST(RandomBytes, FillsTheWholeBuffer)
{
    // The tail of a large draw holds every byte value; a tail left unwritten or filled with a pattern would not.
    const QByteArray bytes = randomBytes(1 << 20);
    bool seen[256] = {};
    for (const char c : bytes.last(16384))
        seen[static_cast<unsigned char>(c)] = true;
    EXPECT_EQ(std::count(std::begin(seen), std::end(seen), true), 256);
}

TEST(RandomBytes, RejectsNegativeCount)
{
    EXPECT_THROW(randomBytes(-1), CryptoError);
}

} // namespace
} // namespace zv::platform::crypto
