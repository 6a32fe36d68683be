// The gate's decision over what the account holds: the backup, cross-signing and the other devices, each of
// those counted only when it has uploaded device keys.
#include "core/matrix/crypto/gate/encryption_gate.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kOwn = u"THISDEVICE"_s;

struct GateCase {
    const char* name;
    QStringList signedIn;   // the server's device list, this device among them
    QStringList withKeys;   // the devices a key query returned
    bool hasBackup = false;
    bool hasCrossSigning = false;
    bool otherDevices = false;
    EncryptionGateRequirement expected = EncryptionGateRequirement::needsSetup;
};

class GateDecision : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(GateDecision, OffersSetUpUnlessSomethingCanRestore)
{
    const GateCase& c = GetParam();
    const bool other = hasOtherDeviceWithKeys(kOwn, c.signedIn, c.withKeys);
    EXPECT_EQ(other, c.otherDevices);
    const EncryptionGateProbes probes{
        .hasBackup = c.hasBackup, .hasCrossSigning = c.hasCrossSigning, .hasOtherDevices = other};
    EXPECT_EQ(toString(decideEncryptionGate(probes)), toString(c.expected));

    // A device holding the backup key passes, whatever else the account holds.
    EncryptionGateProbes unlocked = probes;
    unlocked.backupKeyCached = true;
    EXPECT_EQ(decideEncryptionGate(unlocked), EncryptionGateRequirement::alreadyUnlocked);
}

INSTANTIATE_TEST_SUITE_P(Table, GateDecision,
    ::testing::Values(
        GateCase{"no_other_device", {kOwn}, {kOwn}, false, false, false, EncryptionGateRequirement::needsSetup},
        GateCase{"own_device_without_keys_yet", {kOwn}, {}, false, false, false,
            EncryptionGateRequirement::needsSetup},
        GateCase{"other_device_without_keys", {kOwn, u"SCRIPTLOGIN"_s}, {kOwn}, false, false, false,
            EncryptionGateRequirement::needsSetup},
        GateCase{"other_device_with_keys", {kOwn, u"LAPTOP"_s}, {kOwn, u"LAPTOP"_s}, false, false, true,
            EncryptionGateRequirement::needsRestore},
        GateCase{"keyed_and_keyless_others", {u"SCRIPTLOGIN"_s, kOwn, u"LAPTOP"_s}, {u"LAPTOP"_s, kOwn}, false,
            false, true, EncryptionGateRequirement::needsRestore},
        // Keys of a device the server no longer lists (signed out since) share nothing.
        GateCase{"keys_of_a_signed_out_device", {kOwn}, {kOwn, u"GONE"_s}, false, false, false,
            EncryptionGateRequirement::needsSetup},
        GateCase{"with_backup", {kOwn, u"SCRIPTLOGIN"_s}, {kOwn}, true, false, false,
            EncryptionGateRequirement::needsRestore},
        GateCase{"with_cross_signing", {kOwn}, {kOwn}, false, true, false, EncryptionGateRequirement::needsRestore},
        GateCase{"everything", {kOwn, u"LAPTOP"_s}, {kOwn, u"LAPTOP"_s}, true, true, true,
            EncryptionGateRequirement::needsRestore}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::test
