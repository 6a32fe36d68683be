// Where the Matrix sign-in screen signs in and what it hands to discovery: plain http only where the user
// typed it or for a homeserver on this machine.
#include "core/sign_in/homeserver_address.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct AddressCase {
    const char* typed;
    const char* signInUrl;
    const char* discoveryAddress;
};

void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << '"' << c.typed << '"';
}

class MatrixLoginAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(MatrixLoginAddress, KeepsTheTypedSchemeAndUsesHttpOnlyOnThisMachine)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(matrixSignInUrl(QString::fromUtf8(c.typed)), QString::fromUtf8(c.signInUrl));
    EXPECT_EQ(matrixDiscoveryAddress(QString::fromUtf8(c.typed)), QString::fromUtf8(c.discoveryAddress));
}

INSTANTIATE_TEST_SUITE_P(Table, MatrixLoginAddress, ::testing::Values(
    AddressCase{"localhost:8008", "http://localhost:8008", "localhost:8008"},
    AddressCase{"127.0.0.1:8008/base", "http://127.0.0.1:8008/base", "127.0.0.1:8008/base"},
    AddressCase{"127.9.8.7", "http://127.9.8.7", "127.9.8.7"},
    AddressCase{"[::1]:8448", "http://[::1]:8448", "[::1]:8448"},
    AddressCase{"10.0.2.2:8008", "https://10.0.2.2:8008", "10.0.2.2:8008"},
    AddressCase{"localhost.example.com", "https://localhost.example.com", "localhost.example.com"},
    AddressCase{"127.0.0.1.example.com", "https://127.0.0.1.example.com", "127.0.0.1.example.com"},
    AddressCase{"matrix.example.org", "https://matrix.example.org", "matrix.example.org"},
    AddressCase{" https://matrix.example.org ", "https://matrix.example.org", "matrix.example.org"},
    AddressCase{"http://matrix.example.org:8008", "http://matrix.example.org:8008", "http://matrix.example.org:8008"}));

} // namespace
} // namespace zv
