#include "core/utils/contact_interaction_utils.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zv::ContactInteractionUtils;

namespace {

TEST(ContactFieldSplit, ValuesSplitAtEverySeparatorRunAndKeepTheFirstOfExactRepeats)
{
    EXPECT_EQ(ContactInteractionUtils::parseMultiValues(u" a@x.vn,, b@x.vn ;\n c@x.vn | a@x.vn / A@x.vn "_s),
        (QStringList{u"a@x.vn"_s, u"b@x.vn"_s, u"c@x.vn"_s, u"A@x.vn"_s}));
    EXPECT_TRUE(ContactInteractionUtils::parseMultiValues(std::nullopt).isEmpty());
    EXPECT_TRUE(ContactInteractionUtils::parseMultiValues(u" ; "_s).isEmpty());
}

TEST(ContactFieldSplit, AddressesKeepTheirCommasAndSlashesAndRepeatIgnoringCase)
{
    EXPECT_EQ(ContactInteractionUtils::parseMultiAddresses(u"12/3 Lê Lợi, Q1; 12/3 LÊ LỢI, q1\r\nHà Nội|"_s),
        (QStringList{u"12/3 Lê Lợi, Q1"_s, u"Hà Nội"_s}));
}

struct MergeCase
{
    const char* name;
    QList<std::optional<QString>> values;
    QString emails;
    QString phones;
    QString addresses;
};

class ContactFieldMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ContactFieldMerge, JoinsTheDistinctEntriesOfAllSources)
{
    const MergeCase& c = GetParam();
    EXPECT_EQ(ContactInteractionUtils::mergeMultiEmails(c.values), c.emails);
    EXPECT_EQ(ContactInteractionUtils::mergeMultiPhones(c.values), c.phones);
    EXPECT_EQ(ContactInteractionUtils::mergeMultiAddresses(c.values), c.addresses);
}

INSTANTIATE_TEST_SUITE_P(Table, ContactFieldMerge,
    ::testing::Values(
        MergeCase{"EmailsIgnoringCase", {u"An@X.vn, b@x.vn"_s, std::nullopt, u"an@x.vn"_s}, u"An@X.vn, b@x.vn"_s,
            u"An@X.vn, b@x.vn"_s, u"An@X.vn, b@x.vn; an@x.vn"_s},
        // 0912 345 678 (10 digits, national form) and +84 912 345 678 are one number; 012345678 (9 digits) keeps
        // its 0 and is another.
        MergeCase{"PhonesByTheirDigits", {u"0912 345 678"_s, u"+84 912.345.678; 012345678"_s},
            u"0912 345 678, +84 912.345.678, 012345678"_s, u"0912 345 678, 012345678"_s,
            u"0912 345 678; +84 912.345.678; 012345678"_s},
        MergeCase{"PhonesWithoutDigitsByTheirText", {u"Lễ tân"_s, u"lễ TÂN"_s}, u"Lễ tân"_s, u"Lễ tân"_s, u"Lễ tân"_s},
        MergeCase{"Nothing", {std::nullopt, u""_s}, u""_s, u""_s, u""_s}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
