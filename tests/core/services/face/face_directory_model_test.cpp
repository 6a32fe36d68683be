#include "core/services/face/face_directory_model.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QDateTime kDirectoryNow = QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::LocalTime);

// A unit vector whose cosine with the first axis is `cosine`, turned towards `axis`.
FaceVector towards(double cosine, int axis = 1)
{
    FaceVector vector(kFaceTemplateLength, 0.0f);
    vector[0] = static_cast<float>(cosine);
    vector[static_cast<std::size_t>(axis)] = static_cast<float>(std::sqrt(1 - cosine * cosine));
    return vector;
}

// The vector whose score against the first axis is `score`.
FaceVector scoring(double score, int axis = 1)
{
    return towards(0.83 + 0.17 * score, axis);
}

FaceVector axis0()
{
    return towards(1.0);
}

std::string rawBase64(QByteArray bytes)
{
    return bytes.toBase64().toStdString();
}

QByteArray floatBytes(const std::vector<float>& values)
{
    QByteArray bytes(static_cast<qsizetype>(values.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < values.size(); ++i) {
        quint32 bits = 0;
        std::memcpy(&bits, &values[i], 4);
        qToLittleEndian(bits, bytes.data() + i * 4);
    }
    return bytes;
}

TEST(FaceVectorCodec, RoundTripsAndWritesLittleEndianBase64)
{
    const FaceVector vector = towards(0.6, 7);
    const QString text = encodeFaceVector(vector);
    EXPECT_EQ(text.toStdString(), rawBase64(floatBytes(vector)));
    EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()).size(), 512);
    EXPECT_EQ(decodeFaceVector(text.toStdString()), vector);
}

struct RejectedVector
{
    const char* name;
    nlohmann::json value;
};

class FaceVectorRejects : public ::testing::TestWithParam<RejectedVector> {};

TEST_P(FaceVectorRejects, GivesNoVector)
{
    EXPECT_FALSE(decodeFaceVector(GetParam().value).has_value());
}

std::vector<float> unitWith(float last)
{
    std::vector<float> values(128, 0.0f);
    values[0] = 1.0f;
    values[127] = last;
    return values;
}

INSTANTIATE_TEST_SUITE_P(Table, FaceVectorRejects,
    ::testing::Values(RejectedVector{"bytes511", rawBase64(floatBytes(unitWith(0)).left(511))},
        RejectedVector{"bytes513", rawBase64(floatBytes(unitWith(0)) + QByteArray(1, '\0'))},
        RejectedVector{"number", 3.5}, RejectedVector{"invalidBase64", "@@@not base64@@@"},
        RejectedVector{"nan", rawBase64(floatBytes(unitWith(std::numeric_limits<float>::quiet_NaN())))},
        RejectedVector{"infinite", rawBase64(floatBytes(unitWith(std::numeric_limits<float>::infinity())))},
        RejectedVector{"normTooLong", rawBase64(floatBytes(unitWith(0.05f)))},
        RejectedVector{"zero", rawBase64(floatBytes(std::vector<float>(128, 0.0f)))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceVectorCodec, AcceptsANormWithinTheTolerance)
{
    std::vector<float> values = unitWith(0);
    values[0] = 1.0005f;
    EXPECT_TRUE(decodeFaceVector(rawBase64(floatBytes(values))).has_value());
}

struct ConsentCase
{
    const char* name;
    const char* version;
    qint64 expiresInMs;
    FaceConsentStatus status;
};

class FaceConsentStatusAt : public ::testing::TestWithParam<ConsentCase> {};

TEST_P(FaceConsentStatusAt, FollowsExpiryAndVersion)
{
    const FaceConsentRecord record{QString::fromLatin1(GetParam().version), kDirectoryNow.addDays(-100),
        kDirectoryNow.addMSecs(GetParam().expiresInMs)};
    EXPECT_EQ(record.statusAt(kDirectoryNow), GetParam().status);
}

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

INSTANTIATE_TEST_SUITE_P(Table, FaceConsentStatusAt,
    ::testing::Values(ConsentCase{"exactly30DaysIsRenewal", "2026-11-01", 30 * kDayMs, FaceConsentStatus::renewalDue},
        ConsentCase{"justOver30DaysIsActive", "2026-11-01", 30 * kDayMs + 1, FaceConsentStatus::active},
        ConsentCase{"expiringNowIsExpired", "2026-11-01", 0, FaceConsentStatus::expired},
        ConsentCase{"pastIsExpired", "2026-11-01", -1, FaceConsentStatus::expired},
        ConsentCase{"otherVersionIsRenewal", "2025-01-01", 200 * kDayMs, FaceConsentStatus::renewalDue}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceConsentRecord, GrantsThreeHundredSixtyFiveDaysOfTheCurrentVersion)
{
    const FaceConsentRecord record = FaceConsentRecord::granted(kDirectoryNow);
    EXPECT_EQ(record.version, u"2026-11-01"_s);
    EXPECT_EQ(record.agreedAt, kDirectoryNow);
    EXPECT_EQ(kDirectoryNow.secsTo(record.expiresAt), 31'536'000);
    EXPECT_EQ(record.statusAt(kDirectoryNow), FaceConsentStatus::active);
}

TEST(FaceConsentRecord, PurgesOnlyStrictlyAfterThirtyDaysPastExpiry)
{
    const FaceConsentRecord record{u"2026-11-01"_s, kDirectoryNow.addDays(-400), kDirectoryNow.addDays(-30)};
    EXPECT_FALSE(record.mustPurgeAt(kDirectoryNow));
    EXPECT_TRUE(record.mustPurgeAt(kDirectoryNow.addMSecs(1)));
}

TEST(FaceConsentRecord, LocalFormRoundTripsAndRejectsWrongShapes)
{
    const FaceConsentRecord record = FaceConsentRecord::granted(kDirectoryNow);
    const nlohmann::json json = record.toJson();
    EXPECT_EQ(json["agreed"], kDirectoryNow.toMSecsSinceEpoch());
    EXPECT_EQ(FaceConsentRecord::fromJson(json), record);
    for (const nlohmann::json& bad : {nlohmann::json("x"), nlohmann::json{{"version", 1}, {"agreed", 1}, {"expires", 2}},
             nlohmann::json{{"version", "v"}, {"agreed", "1"}, {"expires", 2}},
             nlohmann::json{{"version", "v"}, {"agreed", 1.5}, {"expires", 2}}})
        EXPECT_FALSE(FaceConsentRecord::fromJson(bad).has_value()) << bad.dump();
}

TEST(FaceTemplateContent, KeepsWireOrderAndTheFirstFiveVectors)
{
    std::vector<FaceVector> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back(towards(0.5, i));
    const QDateTime created = kDirectoryNow.addMSecs(123);
    const auto content = buildFaceTemplateContent(u"2026-11-01"_s, created, kDirectoryNow.addDays(365), seven);
    std::vector<std::string> keys;
    for (const auto& item : content.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "model", "templates", "consent_version", "created_ts", "expires_ts"}));
    EXPECT_EQ(content["v"], 1);
    EXPECT_EQ(content["model"], "dlib_resnet_v1");
    ASSERT_EQ(content["templates"].size(), 5u);
    EXPECT_EQ(decodeFaceVector(nlohmann::json(content["templates"][4])), seven[4]);
    EXPECT_EQ(content["created_ts"], created.toMSecsSinceEpoch());
    EXPECT_EQ(buildFaceWithdrawnContent(kDirectoryNow).dump(), "{\"v\":1,\"ts\":" + std::to_string(kDirectoryNow.toMSecsSinceEpoch()) + "}");
}

// -- folding --

FaceDirectoryEvent templateEvent(const QString& id, const QString& sender, int minute,
    std::vector<FaceVector> vectors = {axis0()}, const char* model = "dlib_resnet_v1", qint64 expiresMs = 0)
{
    nlohmann::json content = buildFaceTemplateContent(u"2026-11-01"_s, kDirectoryNow, kDirectoryNow.addDays(100), vectors);
    content["model"] = model;
    if (expiresMs != 0)
        content["expires_ts"] = expiresMs;
    return FaceDirectoryEvent{id, QString::fromLatin1(kFaceTemplateEventType), sender, kDirectoryNow.addSecs(-3600 + minute * 60),
        std::move(content), false, true};
}

FaceDirectoryEvent withdrawnEvent(const QString& id, const QString& sender, int minute)
{
    return FaceDirectoryEvent{id, QString::fromLatin1(kFaceWithdrawnEventType), sender,
        kDirectoryNow.addSecs(-3600 + minute * 60), buildFaceWithdrawnContent(kDirectoryNow), false, true};
}

const QString kAnn = u"@ann:h"_s;
const QString kBob = u"@bob:h"_s;

struct FoldCase
{
    const char* name;
    std::function<std::vector<FaceDirectoryEvent>()> events;
    std::set<QString> members;
    // the event each sender's entry comes from; absent senders have no entry
    std::map<QString, QString> entries;
};

class FaceDirectoryFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FaceDirectoryFold, KeepsTheLatestValidTemplatePerJoinedSender)
{
    const FaceDirectory directory = buildFaceDirectory(GetParam().events(), GetParam().members, kDirectoryNow);
    std::map<QString, QString> entries;
    for (const auto& [user, entry] : directory) {
        EXPECT_EQ(user, entry.userId);
        entries[user] = entry.eventId;
    }
    EXPECT_EQ(entries, GetParam().entries);
}

const std::set<QString> kBoth{kAnn, kBob};

INSTANTIATE_TEST_SUITE_P(Table, FaceDirectoryFold,
    ::testing::Values(
        FoldCase{"templateWithdrawnThenNew",
            [] { return std::vector{templateEvent(u"$3"_s, kAnn, 3), withdrawnEvent(u"$2"_s, kAnn, 2),
                     templateEvent(u"$1"_s, kAnn, 1)}; },
            kBoth, {{kAnn, u"$3"_s}}},
        FoldCase{"templateThenWithdrawn",
            [] { return std::vector{templateEvent(u"$1"_s, kAnn, 1), withdrawnEvent(u"$2"_s, kAnn, 2)}; }, kBoth, {}},
        FoldCase{"redactedWithdrawalKeepsSender",
            [] {
                auto withdrawn = withdrawnEvent(u"$2"_s, kAnn, 2);
                withdrawn.redacted = true;
                return std::vector{templateEvent(u"$1"_s, kAnn, 1), withdrawn};
            },
            kBoth, {{kAnn, u"$1"_s}}},
        FoldCase{"latestOfOtherModelHidesOlderValid",
            [] { return std::vector{templateEvent(u"$1"_s, kAnn, 1), templateEvent(u"$2"_s, kAnn, 2, {axis0()}, "other")}; },
            kBoth, {}},
        FoldCase{"leftMemberAbsent",
            [] { return std::vector{templateEvent(u"$1"_s, kAnn, 1), templateEvent(u"$2"_s, kBob, 1)}; }, {kBob},
            {{kBob, u"$2"_s}}},
        FoldCase{"expiringNowAbsent",
            [] { return std::vector{templateEvent(u"$1"_s, kAnn, 1, {axis0()}, "dlib_resnet_v1", kDirectoryNow.toMSecsSinceEpoch())}; },
            kBoth, {}},
        FoldCase{"onlyInvalidVectorsAbsent",
            [] {
                auto event = templateEvent(u"$1"_s, kAnn, 1);
                event.content["templates"] = nlohmann::json::array({42, "@@", rawBase64(QByteArray(511, 'a'))});
                return std::vector{event};
            },
            kBoth, {}},
        FoldCase{"notFromSendersDeviceIgnored",
            [] {
                auto forged = templateEvent(u"$2"_s, kAnn, 2, {towards(0.2)});
                forged.fromSendersDevice = false;
                return std::vector{templateEvent(u"$1"_s, kAnn, 1), forged};
            },
            kBoth, {{kAnn, u"$1"_s}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceDirectoryFold, LooksAtTheFirstFiveVectorsOnlyAndTakesTheEventTime)
{
    std::vector<FaceVector> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back(towards(0.5, i));
    auto event = templateEvent(u"$1"_s, kAnn, 1);
    nlohmann::json list = nlohmann::json::array();
    for (const FaceVector& vector : seven)
        list.push_back(encodeFaceVector(vector).toStdString());
    list[0] = "broken";
    event.content["templates"] = list;
    const FaceDirectory directory = buildFaceDirectory({event}, kBoth, kDirectoryNow);
    ASSERT_EQ(directory.count(kAnn), 1u);
    const FaceDirectoryEntry& entry = directory.at(kAnn);
    ASSERT_EQ(entry.templates.size(), 4u);
    EXPECT_EQ(entry.templates[0], seven[1]);
    EXPECT_EQ(entry.publishedAt, event.timestamp);
    EXPECT_EQ(entry.expiresAt, kDirectoryNow.addDays(100));

    const auto restored = FaceDirectoryEntry::fromJson(entry.toJson());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->templates, entry.templates);
    EXPECT_EQ(restored->eventId, u"$1"_s);
}

struct RepublishCase
{
    const char* name;
    std::vector<int> mine;   // minutes of my templates
    std::vector<int> theirs; // minutes of a colleague's templates
    bool republish;
};

class FaceRepublish : public ::testing::TestWithParam<RepublishCase> {};

TEST_P(FaceRepublish, WhenAColleagueFirstPublishedAfterMyLatest)
{
    std::vector<FaceDirectoryEvent> events;
    for (int minute : GetParam().mine)
        events.push_back(templateEvent(u"$m%1"_s.arg(minute), kAnn, minute));
    for (int minute : GetParam().theirs)
        events.push_back(templateEvent(u"$t%1"_s.arg(minute), kBob, minute));
    events.push_back(withdrawnEvent(u"$w"_s, kBob, 500));
    EXPECT_EQ(shouldRepublishFaceTemplate(events, kAnn), GetParam().republish);
}

INSTANTIATE_TEST_SUITE_P(Table, FaceRepublish,
    ::testing::Values(RepublishCase{"colleagueFirstBetween", {600, 720}, {660, 780}, false},
        RepublishCase{"colleagueFirstAfter", {600, 720}, {750}, true}, RepublishCase{"noneOfMine", {}, {750}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MatchCase
{
    const char* name;
    std::vector<double> scores; // one user each, in id order
    std::optional<int> winner;
};

class FaceBestMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FaceBestMatch, NeedsThresholdAndMargin)
{
    FaceDirectory directory;
    for (std::size_t i = 0; i < GetParam().scores.size(); ++i) {
        const QString user = u"@u%1:h"_s.arg(i);
        directory.emplace(user, FaceDirectoryEntry{user, {scoring(GetParam().scores[i], static_cast<int>(i) + 1)},
                                    kDirectoryNow, kDirectoryNow.addDays(1), {}});
    }
    const auto match = bestFaceMatch(axis0(), directory);
    ASSERT_EQ(match.has_value(), GetParam().winner.has_value());
    if (match) {
        EXPECT_EQ(match->userId, u"@u%1:h"_s.arg(*GetParam().winner));
        EXPECT_NEAR(match->similarity, GetParam().scores[static_cast<std::size_t>(*GetParam().winner)], 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FaceBestMatch,
    ::testing::Values(MatchCase{"marginTooSmall", {0.46, 0.42}, std::nullopt},
        MatchCase{"negativeSecondNeverBlocks", {-0.2, 0.46}, 1}, MatchCase{"belowThreshold", {0.449}, std::nullopt},
        MatchCase{"tie", {0.7, 0.7}, std::nullopt}, MatchCase{"empty", {}, std::nullopt},
        MatchCase{"clearWinner", {0.2, 0.9, 0.5}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceBestMatch, TakesEachUsersBestTemplate)
{
    FaceDirectory directory;
    directory.emplace(kAnn, FaceDirectoryEntry{kAnn, {scoring(-0.5, 1), scoring(0.8, 2)}, kDirectoryNow, kDirectoryNow.addDays(1), {}});
    directory.emplace(kBob, FaceDirectoryEntry{kBob, {scoring(0.6, 3)}, kDirectoryNow, kDirectoryNow.addDays(1), {}});
    const auto match = bestFaceMatch(axis0(), directory);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->userId, kAnn);
}

TEST(FaceTemplatesConsistent, EveryPairMustScoreAtLeastPointFour)
{
    EXPECT_TRUE(faceTemplatesConsistent({}));
    EXPECT_TRUE(faceTemplatesConsistent({axis0()}));
    // Pairwise products of a, b, c set to the cosines of scores 0.8 (a·b), 0.5 (a·c) and 0.39 (b·c).
    const double ab = 0.83 + 0.17 * 0.8, ac = 0.83 + 0.17 * 0.5, bc = 0.83 + 0.17 * 0.39;
    FaceVector a = axis0();
    FaceVector b = towards(ab, 1);
    FaceVector c(kFaceTemplateLength, 0.0f);
    c[0] = static_cast<float>(ac);
    c[1] = static_cast<float>((bc - ab * ac) / b[1]);
    c[2] = static_cast<float>(std::sqrt(1 - c[0] * c[0] - c[1] * c[1]));
    EXPECT_FALSE(faceTemplatesConsistent({a, b, c}));
    EXPECT_TRUE(faceTemplatesConsistent({a, b}));
    EXPECT_TRUE(faceTemplatesConsistent({a, c}));
}

} // namespace
} // namespace zv
