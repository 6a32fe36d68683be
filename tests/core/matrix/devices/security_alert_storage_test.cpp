#include "core/matrix/devices/security_alert_service.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {

struct KeyCase
{
    const char* name;
    const char* userId;
    const char* key;
};

class StorageKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StorageKey, DropsAtSignsAndTurnsColonsAndSlashesIntoUnderscores)
{
    EXPECT_EQ(SecurityAlertService::storageKey(QString::fromUtf8(GetParam().userId)), QString::fromUtf8(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Table, StorageKey,
    ::testing::Values(KeyCase{"Plain", "@lan:hs.example", "vanu_known_devices_lan_hs.example"},
        KeyCase{"SlashAndPort", "@a/b:hs.example:8448", "vanu_known_devices_a_b_hs.example_8448"},
        KeyCase{"SeveralAtSigns", "@@x@y:z", "vanu_known_devices_xy_z"},
        KeyCase{"Empty", "", "vanu_known_devices_"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
