#include "core/utils/contact_interaction_utils.h"

#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"
#include "tests/support/run_task.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>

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

TEST(ContactFieldMerge, PhonesRepeatByTheirInternationalForm)
{
    EXPECT_EQ(ContactInteractionUtils::mergeMultiPhones({u"0901234567"_s, u"+84 901 234 567"_s}), u"0901234567"_s);
    // Four digits are too short to be rewritten: both have the key 0123.
    EXPECT_EQ(ContactInteractionUtils::mergeMultiPhones({u"0123"_s, u"+0123"_s}), u"0123"_s);
    EXPECT_EQ(ContactInteractionUtils::mergeMultiEmails({u"An@x.vn, an@X.vn"_s}), u"An@x.vn"_s);
}

// -- cleaning, links and launching --

struct PhoneCase
{
    const char* input;
    const char* direct;
    const char* whatsApp;
    const char* quenta;
};

class PhoneCleaning : public ::testing::TestWithParam<PhoneCase> {};

TEST_P(PhoneCleaning, GivesTheNumberEachWayOfReachingThePersonDials)
{
    const PhoneCase& c = GetParam();
    EXPECT_EQ(ContactInteractionUtils::cleanPhoneForDirectCall(QString::fromUtf8(c.input)), QString::fromUtf8(c.direct));
    EXPECT_EQ(ContactInteractionUtils::cleanPhoneForWhatsApp(QString::fromUtf8(c.input)), QString::fromUtf8(c.whatsApp));
    EXPECT_EQ(ContactInteractionUtils::cleanPhoneForQuenta(QString::fromUtf8(c.input)), QString::fromUtf8(c.quenta));
}

INSTANTIATE_TEST_SUITE_P(Table, PhoneCleaning, ::testing::Values(
    PhoneCase{"  +84 (90) 123-4567 ", "+84901234567", "84901234567", "0901234567"},
    PhoneCase{"(090) 123 4567", "0901234567", "84901234567", "0901234567"},
    PhoneCase{"090 123 4567", "0901234567", "84901234567", "0901234567"},
    // Nine digits: too short to carry a national prefix.
    PhoneCase{"012345678", "012345678", "012345678", "012345678"},
    // Ten digits starting with 84: not an international number yet.
    PhoneCase{"8490123456", "8490123456", "8490123456", "8490123456"},
    PhoneCase{"không có số", "", "", ""},
    PhoneCase{"+", "+", "", ""}));

struct LinkCase
{
    const char* name;
    std::function<QUrl(const QString&)> build;
    const char* input;
    const char* url; // "" when refused
};

class ContactLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ContactLinks, BuildsTheLinkOrRefusesTheValue)
{
    const LinkCase& c = GetParam();
    const QUrl url = c.build(QString::fromUtf8(c.input));
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.url)) << c.name;
}

const auto tel = [](const QString& v) { return ContactInteractionUtils::directCallUrl(v); };
const auto sms = [](const QString& v) { return ContactInteractionUtils::smsUrl(v); };
const auto mail = [](const QString& v) { return ContactInteractionUtils::emailUrl(v); };
const auto maps = [](const QString& v) { return ContactInteractionUtils::mapSearchUrl(v); };
const auto whatsApp = [](const QString& v) { return ContactInteractionUtils::whatsAppUrl(v); };
const auto quenta = [](const QString& v) { return ContactInteractionUtils::quentaUrl(v); };

INSTANTIATE_TEST_SUITE_P(Table, ContactLinks, ::testing::Values(
    LinkCase{"tel", tel, " +84 90 123 4567 ", "tel:+84901234567"},
    LinkCase{"tel without digits", tel, " + ", ""},
    LinkCase{"sms", sms, "(090) 123 4567", "sms:0901234567"},
    LinkCase{"mail", mail, "  an.nguyen@zentrivo.vn ", "mailto:an.nguyen@zentrivo.vn"},
    LinkCase{"mail blank", mail, "  ", ""},
    LinkCase{"mail adding a header", mail, "an@zentrivo.vn?cc=boss@zentrivo.vn", ""},
    LinkCase{"mail adding a body", mail, "an@zentrivo.vn&body=x", ""},
    LinkCase{"mail with an escaped query", mail, "an%3F@zentrivo.vn", ""},
    LinkCase{"two addresses", mail, "an@zentrivo.vn,binh@zentrivo.vn", ""},
    LinkCase{"two at-signs", mail, "an@@zentrivo.vn", ""},
    LinkCase{"no domain", mail, "an@", ""},
    LinkCase{"a space", mail, "an @zentrivo.vn", ""},
    LinkCase{"a scheme", mail, "mailto:an@zentrivo.vn", ""},
    LinkCase{"a path", mail, "an@zentrivo.vn/x", ""},
    LinkCase{"map", maps, " 12/3 Lê Lợi, Q1 & co ",
        "https://www.google.com/maps/search/?api=1&query=12%2F3%20L%C3%AA%20L%E1%BB%A3i%2C%20Q1%20%26%20co"},
    LinkCase{"map blank", maps, "   ", ""},
    LinkCase{"whatsapp", whatsApp, "090 123 4567", "https://wa.me/84901234567"},
    LinkCase{"whatsapp without digits", whatsApp, "không có số", ""},
    LinkCase{"quenta", quenta, "+84 90 123 4567", "https://quenta.me/0901234567"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) {
        QString name = QString::fromUtf8(info.param.name);
        name.replace(u' ', u'_').replace(u'-', u'_');
        return name.toStdString();
    });

// A launcher that refuses the first `refusals` links it is handed and records every attempt.
class ScriptedLauncher : public zv::platform::UrlLauncherService
{
public:
    bool canLaunch(const QUrl&) const override { return true; }
    bool launch(const QUrl& url) override
    {
        attempts.append(url);
        return attempts.size() > refusals;
    }
    qsizetype refusals = 0;
    QList<QUrl> attempts;
};

class ContactLaunch : public ::testing::Test
{
protected:
    ContactLaunch() : launcher(std::make_shared<ScriptedLauncher>())
    {
        registry_.registrarFor(zv::platform::names::urlLauncher).provide(launcher);
        zv::platform::setRegistry(&registry_);
    }
    ~ContactLaunch() override { zv::platform::setRegistry(nullptr); }

    std::shared_ptr<ScriptedLauncher> launcher;

private:
    zv::platform::PlatformRegistry registry_;
};

TEST_F(ContactLaunch, ATelephoneLinkRefusedOnceIsOfferedOnceMore)
{
    launcher->refusals = 1;
    EXPECT_TRUE(zv::test::runTask(ContactInteractionUtils::launchDirectPhoneCall(u"090 123 4567"_s)));
    EXPECT_EQ(launcher->attempts, (QList<QUrl>{QUrl(u"tel:0901234567"_s), QUrl(u"tel:0901234567"_s)}));
}

TEST_F(ContactLaunch, ASystemLinkNobodyHandlesReportsFalseAfterTwoAttempts)
{
    launcher->refusals = 5;
    EXPECT_FALSE(zv::test::runTask(ContactInteractionUtils::launchSms(u"0901234567"_s)));
    EXPECT_FALSE(zv::test::runTask(ContactInteractionUtils::launchEmail(u"an@zentrivo.vn"_s)));
    EXPECT_EQ(launcher->attempts.size(), 4);
}

TEST_F(ContactLaunch, AWebLinkIsTriedOnce)
{
    launcher->refusals = 1;
    EXPECT_FALSE(zv::test::runTask(ContactInteractionUtils::launchWhatsApp(u"0901234567"_s)));
    EXPECT_TRUE(zv::test::runTask(ContactInteractionUtils::launchQuenta(u"0901234567"_s)));
    EXPECT_TRUE(zv::test::runTask(ContactInteractionUtils::launchMapSearch(u"Hà Nội"_s)));
    EXPECT_EQ(launcher->attempts.size(), 3);
}

TEST_F(ContactLaunch, ValuesThatLeaveNothingUsableOpenNothing)
{
    EXPECT_FALSE(zv::test::runTask(ContactInteractionUtils::launchWhatsApp(u"không có số"_s)));
    EXPECT_FALSE(zv::test::runTask(ContactInteractionUtils::launchEmail(u"  "_s)));
    EXPECT_FALSE(zv::test::runTask(ContactInteractionUtils::launchEmail(u"an@zentrivo.vn?subject=x"_s)));
    EXPECT_FALSE(zv::test::runTask(ContactInteractionUtils::launchDirectPhoneCall(u"abc"_s)));
    EXPECT_FALSE(zv::test::runTask(ContactInteractionUtils::launchMapSearch(u" "_s)));
    EXPECT_TRUE(launcher->attempts.isEmpty());
}

TEST(ContactCopy, CopiesTheTrimmedValueAndLeavesTheClipboardAloneForABlankOne)
{
    QGuiApplication::clipboard()->setText(u"trước"_s);
    EXPECT_FALSE(ContactInteractionUtils::copyToClipboard(u"   "_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"trước"_s);
    EXPECT_TRUE(ContactInteractionUtils::copyToClipboard(u"  0901234567 "_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"0901234567"_s);
}

} // namespace
