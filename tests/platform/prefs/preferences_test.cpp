#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace zv::platform::prefs {
namespace {

using Read = Preferences::Read;

const QString kKey = u"section.key"_s;

class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    static Preferences over(const QString& iniPath)
    {
        return Preferences(std::make_shared<host::SettingsPreferences>(iniPath));
    }

    // What reached the disk, read from a copy of the file: objects of one process share what they parsed
    // of a file, so only a file nobody in the process has read yet answers for the disk alone.
    Preferences fromDisk()
    {
        const QString copy = folder_.filePath(u"copy-%1.ini"_s.arg(++copies_));
        EXPECT_TRUE(QFile::copy(iniPath_, copy));
        return over(copy);
    }

    QTemporaryDir folder_;
    QString iniPath_ = folder_.filePath(u"preferences.ini"_s);
    std::shared_ptr<host::SettingsPreferences> service_ = std::make_shared<host::SettingsPreferences>(iniPath_);
    Preferences prefs_{service_};
    int copies_ = 0;
};

// --- typed round trips: what a setter wrote reads back the same, in this process and from the file ---

struct RoundTripCase
{
    const char* name;
    std::function<bool(Preferences&)> write;
    std::function<void(const Preferences&)> expectRead;
};

RoundTripCase boolCase(const char* name, bool value)
{
    return {name, [=](Preferences& p) { return p.setBool(kKey, value); },
            [=](const Preferences& p) { EXPECT_EQ(p.getBool(kKey, !value), value); }};
}

RoundTripCase intCase(const char* name, qint64 value)
{
    return {name, [=](Preferences& p) { return p.setInt(kKey, value); },
            [=](const Preferences& p) { EXPECT_EQ(p.getInt(kKey, value ^ 1), value); }};
}

RoundTripCase doubleCase(const char* name, double value)
{
    return {name, [=](Preferences& p) { return p.setDouble(kKey, value); },
            [=](const Preferences& p) { EXPECT_EQ(p.getDouble(kKey, -7.25), value); }};
}

RoundTripCase stringCase(const char* name, const char* utf8)
{
    const QString value = QString::fromUtf8(utf8);
    return {name, [=](Preferences& p) { return p.setString(kKey, value); },
            [=](const Preferences& p) { EXPECT_EQ(p.getString(kKey, u"fallback"_s), value); }};
}

RoundTripCase rawCase(const char* name, std::string utf8)
{
    return {name, [=](Preferences& p) { return p.setRawString(kKey, utf8); },
            [=](const Preferences& p) { EXPECT_EQ(p.getRawString(kKey, "fallback"), utf8); }};
}

RoundTripCase listCase(const char* name, QStringList value)
{
    return {name, [=](Preferences& p) { return p.setStringList(kKey, value); },
            [=](const Preferences& p) { EXPECT_EQ(p.getStringList(kKey, {u"fallback"_s}), value); }};
}

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrefsRoundTrip : public PreferencesTest, public ::testing::WithParamInterface<RoundTripCase>
{
};

TEST_P(PrefsRoundTrip, ReadsBackWhatWasSetBeforeAndAfterReadingTheFile)
{
    ASSERT_TRUE(GetParam().write(prefs_));
    GetParam().expectRead(prefs_);
    GetParam().expectRead(fromDisk());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrefsRoundTrip,
    ::testing::Values(
        boolCase("True", true), boolCase("False", false),
        intCase("Int64Max", std::numeric_limits<qint64>::max()), intCase("Int64Min", std::numeric_limits<qint64>::min()),
        intCase("Zero", 0), doubleCase("Tenth", 0.1), doubleCase("Negative", -2.5), doubleCase("Huge", 1e300),
        doubleCase("Whole", 3.0), stringCase("Unicode", "Tiếng Việt 中文 🎉"), stringCase("Empty", ""),
        stringCase("CommaList", "a, b"), stringCase("LeadingAt", "@Invalid()"), stringCase("Spaces", "  padded  "),
        stringCase("ControlCharacters", "line1\nline2\t;#=[x]\"q\"\\"),
        rawCase("JsonDocument", R"({"rooms":["!a:x","!b:x"],"muted":true,"note":"ừ, \"ok\""})"),
        listCase("EmptyList", {}), listCase("OneEmptyItem", {u""_s}), listCase("OneItemWithComma", {u"a, b"_s}),
        listCase("Items", {u"a"_s, u"b,c"_s, u""_s, u"ờ"_s})),
    [](const auto& info) { return std::string(info.param.name); });

// --- the wrong-type rule: one table, the same answers before and after reading the file ---

struct TypeCase
{
    const char* name;
    std::optional<QVariant> stored; // nullopt: the key is missing
    std::optional<bool> asBool;
    std::optional<qint64> asInt;
    std::optional<double> asDouble;
    std::optional<QString> asString;
    std::optional<QStringList> asList;
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrefsWrongType : public PreferencesTest, public ::testing::WithParamInterface<TypeCase>
{
protected:
    static void expectReads(const Preferences& p, const TypeCase& c)
    {
        EXPECT_EQ(p.getBool(kKey, false), c.asBool.value_or(false));
        EXPECT_EQ(p.getBool(kKey, true), c.asBool.value_or(true));
        EXPECT_EQ(p.getInt(kKey, -777), c.asInt.value_or(-777));
        EXPECT_EQ(p.getDouble(kKey, -7.25), c.asDouble.value_or(-7.25));
        EXPECT_EQ(p.getString(kKey, u"fallback"_s), c.asString.value_or(u"fallback"_s));
        EXPECT_EQ(p.getRawString(kKey, "fallback"), c.asString.value_or(u"fallback"_s).toStdString());
        EXPECT_EQ(p.getStringList(kKey, {u"fallback"_s}), c.asList.value_or(QStringList{u"fallback"_s}));
    }
};

TEST_P(PrefsWrongType, GivesTheFallbackUnlessTheStoredTextFitsTheType)
{
    const auto& c = GetParam();
    ASSERT_TRUE(prefs_.setString(u"other"_s, u"x"_s)); // the file exists even when kKey is missing
    if (c.stored) {
        ASSERT_TRUE(service_->setValue(kKey, *c.stored));
    }
    {
        SCOPED_TRACE("as written by this process");
        expectReads(prefs_, c);
    }
    {
        SCOPED_TRACE("as read from the file");
        expectReads(fromDisk(), c);
    }
}

const auto none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, PrefsWrongType,
    ::testing::Values(
        TypeCase{"Missing", none, none, none, none, none, none},
        TypeCase{"Letters", QVariant(u"abc"_s), none, none, none, u"abc"_s, QStringList{u"abc"_s}},
        TypeCase{"EmptyText", QVariant(u""_s), none, none, none, u""_s, QStringList{u""_s}},
        TypeCase{"NumberText", QVariant(u"12"_s), none, 12, 12.0, u"12"_s, QStringList{u"12"_s}},
        TypeCase{"NumberWithTail", QVariant(u"12abc"_s), none, none, none, u"12abc"_s, QStringList{u"12abc"_s}},
        TypeCase{"FractionText", QVariant(u"2.5"_s), none, none, 2.5, u"2.5"_s, QStringList{u"2.5"_s}},
        TypeCase{"Integer", QVariant(qint64(5)), none, 5, 5.0, u"5"_s, QStringList{u"5"_s}},
        TypeCase{"WholeDouble", QVariant(2.0), none, 2, 2.0, u"2"_s, QStringList{u"2"_s}},
        TypeCase{"Fraction", QVariant(2.5), none, none, 2.5, u"2.5"_s, QStringList{u"2.5"_s}},
        TypeCase{"HugeDouble", QVariant(1e20), none, none, 1e20, u"1e+20"_s, QStringList{u"1e+20"_s}},
        TypeCase{"Bool", QVariant(true), true, none, none, u"true"_s, QStringList{u"true"_s}},
        TypeCase{"BoolText", QVariant(u"false"_s), false, none, none, u"false"_s, QStringList{u"false"_s}},
        TypeCase{"YesIsNotABool", QVariant(u"yes"_s), none, none, none, u"yes"_s, QStringList{u"yes"_s}},
        TypeCase{"OneIsNotABool", QVariant(u"1"_s), none, 1, 1.0, u"1"_s, QStringList{u"1"_s}},
        TypeCase{"List", QVariant(QStringList{u"a"_s, u"b"_s}), none, none, none, none, QStringList{u"a"_s, u"b"_s}},
        TypeCase{"OneItemList", QVariant(QStringList{u"7"_s}), none, 7, 7.0, u"7"_s, QStringList{u"7"_s}},
        TypeCase{"EmptyList", QVariant(QStringList{}), none, none, none, none, QStringList{}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- keys ---

using PrefsStore = PreferencesTest;

TEST_F(PrefsStore, KeysContainsAndRemove)
{
    for (const QString& key : {u"push.token"_s, u"push.enabled"_s, u"ui.theme"_s})
        ASSERT_TRUE(prefs_.setString(key, u"v"_s));
    EXPECT_TRUE(prefs_.contains(u"ui.theme"_s));
    EXPECT_FALSE(prefs_.contains(u"ui"_s));
    auto pushKeys = prefs_.keys(u"push."_s);
    pushKeys.sort();
    EXPECT_EQ(pushKeys, (QStringList{u"push.enabled"_s, u"push.token"_s}));

    EXPECT_TRUE(prefs_.remove(u"push.token"_s));
    EXPECT_FALSE(prefs_.contains(u"push.token"_s));
    EXPECT_EQ(prefs_.getString(u"push.token"_s, u"gone"_s), u"gone"_s);
    auto onDisk = fromDisk().keys();
    onDisk.sort();
    EXPECT_EQ(onDisk, (QStringList{u"push.enabled"_s, u"ui.theme"_s}));
}

// --- another process writing the same file ---

bool writeFromAnotherProcess(const QString& iniPath, const QString& key, const QString& value)
{
    QProcess writer;
    writer.start(QStringLiteral(ZV_PREFERENCES_WRITER), {iniPath, key, value});
    if (!writer.waitForFinished(30000))
        return false;
    return writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}

TEST_F(PrefsStore, FreshReadSeesWhatAnotherProcessWrote)
{
    ASSERT_TRUE(prefs_.setString(u"mine"_s, u"1"_s));
    EXPECT_FALSE(prefs_.contains(u"foreground"_s));

    ASSERT_TRUE(writeFromAnotherProcess(iniPath_, u"foreground"_s, u"until 12:00"_s));

    EXPECT_EQ(prefs_.getString(u"foreground"_s, {}, Read::Fresh), u"until 12:00"_s);
    EXPECT_TRUE(prefs_.contains(u"foreground"_s));
}

TEST_F(PrefsStore, WritingKeepsWhatAnotherProcessWroteMeanwhile)
{
    ASSERT_TRUE(prefs_.setString(u"mine"_s, u"1"_s));
    ASSERT_TRUE(writeFromAnotherProcess(iniPath_, u"theirs"_s, u"2"_s));
    ASSERT_TRUE(prefs_.setString(u"later"_s, u"3"_s)); // no reload in between

    const auto disk = fromDisk();
    EXPECT_EQ(disk.getString(u"mine"_s), u"1"_s);
    EXPECT_EQ(disk.getString(u"theirs"_s), u"2"_s);
    EXPECT_EQ(disk.getString(u"later"_s), u"3"_s);
}

// --- write failures (tests run as root, so the path is made unwritable by its shape, not by permissions) ---

struct BrokenPathCase
{
    const char* name;
    std::function<QString(const QDir&)> breakPath; // makes the folder's INI path unwritable, returns it
    std::function<void(const QDir&)> repair;
};

void PrintTo(const BrokenPathCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrefsWriteFailure : public ::testing::TestWithParam<BrokenPathCase>
{
protected:
    QTemporaryDir folder_;
};

TEST_P(PrefsWriteFailure, IsReportedAndTheNextWriteSucceedsOnceRepaired)
{
    ASSERT_TRUE(folder_.isValid());
    const QDir folder(folder_.path());
    const QString iniPath = GetParam().breakPath(folder);
    auto prefs = Preferences(std::make_shared<host::SettingsPreferences>(iniPath));

    EXPECT_FALSE(prefs.setString(u"k"_s, u"v"_s));
    EXPECT_FALSE(prefs.setBool(u"b"_s, true));
    EXPECT_FALSE(prefs.remove(u"k"_s));

    GetParam().repair(folder);
    EXPECT_TRUE(prefs.setString(u"after"_s, u"repair"_s));
    const QString copy = folder.filePath(u"copy.ini"_s);
    ASSERT_TRUE(QFile::copy(iniPath, copy));
    EXPECT_EQ(Preferences(std::make_shared<host::SettingsPreferences>(copy)).getString(u"after"_s), u"repair"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrefsWriteFailure,
    ::testing::Values(
        BrokenPathCase{"ParentIsARegularFile",
                       [](const QDir& folder) {
                           QFile blocker(folder.filePath(u"config"_s));
                           EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
                           return folder.filePath(u"config/preferences.ini"_s);
                       },
                       [](const QDir& folder) { EXPECT_TRUE(QFile::remove(folder.filePath(u"config"_s))); }},
        BrokenPathCase{"PathIsADirectory",
                       [](const QDir& folder) {
                           EXPECT_TRUE(folder.mkdir(u"preferences.ini"_s));
                           return folder.filePath(u"preferences.ini"_s);
                       },
                       [](const QDir& folder) { EXPECT_TRUE(QDir(folder).rmdir(u"preferences.ini"_s)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the registered service ---

TEST(PrefsRegistration, RegisteredServiceKeepsItsFileInTheConfigFolder)
{
    PlatformRegistry registry;
    host::registerPreferences(registry.registrarFor(names::preferences));
    setRegistry(&registry);
    Preferences prefs; // through the registry, as the application does
    EXPECT_TRUE(prefs.setInt(u"registration.check"_s, 1));
    setRegistry(nullptr);

    const QString file = registry.require<PreferencesService>(names::preferences)->filePath();
    EXPECT_TRUE(file.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << file.toStdString();
    EXPECT_TRUE(file.endsWith(u"/preferences.ini"_s)) << file.toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile());
}

} // namespace
} // namespace zv::platform::prefs
