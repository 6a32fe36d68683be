#include "platform/crypto/constant_time.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <ostream>

namespace zv::platform::crypto {
namespace {

struct CompareCase
{
    const char* name;
    QByteArray a;
    QByteArray b;
    bool equal;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class ConstantTimeEquals : public ::testing::TestWithParam<CompareCase> {};

TEST_P(ConstantTimeEquals, ComparesContentAndLength)
{
    EXPECT_EQ(constantTimeEquals(GetParam().a, GetParam().b), GetParam().equal);
    EXPECT_EQ(constantTimeEquals(GetParam().b, GetParam().a), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConstantTimeEquals,
    ::testing::Values(CompareCase{"BothEmpty", "", "", true},
                      CompareCase{"NullAndEmpty", QByteArray(), QByteArray(""), true},
                      CompareCase{"Same", "tag-bytes", "tag-bytes", true},
                      CompareCase{"SameWithZeros", QByteArray("a\0b", 3), QByteArray("a\0b", 3), true},
                      CompareCase{"FirstByteDiffers", "xag-bytes", "tag-bytes", false},
                      CompareCase{"LastByteDiffers", "tag-bytez", "tag-bytes", false},
                      CompareCase{"SingleBitDiffers", QByteArray(32, '\x00'), QByteArray(31, '\x00') + '\x01', false},
                      CompareCase{"Prefix", "tag", "tag-bytes", false},
                      CompareCase{"EmptyAndNonEmpty", "", "x", false},
                      CompareCase{"DifferAfterEmbeddedZero", QByteArray("a\0b", 3), QByteArray("a\0c", 3), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::platform::crypto
