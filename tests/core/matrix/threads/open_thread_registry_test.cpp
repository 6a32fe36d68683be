// Open threads per account and room: thread screens counted, the right pane's thread, accounts kept apart.
#include "core/matrix/threads/open_thread_registry.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kRegistryRoom = u"!r:x"_s;

class Registry : public ::testing::Test
{
protected:
    Registry() { OpenThreadRegistry::activeAccount = u"@a:x"_s; }
    ~Registry() override
    {
        OpenThreadRegistry::resetAccount(u"@a:x"_s);
        OpenThreadRegistry::resetAccount(u"@b:x"_s);
    }
};

TEST_F(Registry, CountsScreensAndPanesPerAccount)
{
    OpenThreadRegistry::close(kRegistryRoom, u"$never"_s);
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$never"_s));

    OpenThreadRegistry::open(kRegistryRoom, u"$t"_s);
    OpenThreadRegistry::open(kRegistryRoom, u"$t"_s);
    OpenThreadRegistry::close(kRegistryRoom, u"$t"_s);
    EXPECT_TRUE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));
    OpenThreadRegistry::close(kRegistryRoom, u"$t"_s);
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));
    OpenThreadRegistry::close(kRegistryRoom, u"$t"_s);
    OpenThreadRegistry::open(kRegistryRoom, u"$t"_s);
    EXPECT_TRUE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));
    OpenThreadRegistry::close(kRegistryRoom, u"$t"_s);
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));

    OpenThreadRegistry::setPaneThread(kRegistryRoom, u"$p"_s);
    EXPECT_TRUE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$p"_s));
    EXPECT_FALSE(OpenThreadRegistry::isOpen(u"!other:x"_s, u"$p"_s));

    // Another account sees none of it.
    OpenThreadRegistry::open(kRegistryRoom, u"$t"_s);
    OpenThreadRegistry::activeAccount = u"@b:x"_s;
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$p"_s));
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));
    OpenThreadRegistry::resetAccount(u"@a:x"_s);
    EXPECT_EQ(OpenThreadRegistry::activeAccount, u"@b:x"_s);
    OpenThreadRegistry::activeAccount = u"@a:x"_s;
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$t"_s));

    OpenThreadRegistry::setPaneThread(kRegistryRoom, u"$p"_s);
    OpenThreadRegistry::setPaneThread(kRegistryRoom, std::nullopt);
    EXPECT_FALSE(OpenThreadRegistry::isOpen(kRegistryRoom, u"$p"_s));
    OpenThreadRegistry::resetAccount(u"@a:x"_s);
    EXPECT_EQ(OpenThreadRegistry::activeAccount, u""_s);
}

} // namespace
} // namespace zv
