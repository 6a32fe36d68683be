#include "core/services/face/face_liveness_engine.h"
#include "tests/support/fake_face_engine.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const MicroDateTime kCreated = *MicroDateTime::fromIso8601String(u"2026-03-05T09:07:03.123"_s);

FrameQuality validFrame()
{
    FrameQuality quality;
    quality.hasFace = quality.centered = quality.distanceOk = quality.lightingOk = true;
    return quality;
}

FacePose straight() { return {0, 0}; }
FacePose yaw(double value) { return {value, 0}; }

// One frame per letter: s straight, l left (yaw 0.5), r right (yaw −0.5), x invalid; the frames that
// completed a step, by index.
QList<int> run(LivenessChallengeSession& session, const char* frames)
{
    QList<int> completed;
    for (int i = 0; frames[i]; ++i) {
        FrameQuality quality = validFrame();
        FacePose pose = straight();
        switch (frames[i]) {
        case 'l': pose = yaw(0.5); break;
        case 'r': pose = yaw(-0.5); break;
        case 'x': quality.centered = false; break;
        default: break;
        }
        if (session.updateFrame(pose, quality))
            completed.append(i);
    }
    return completed;
}

struct RunCase {
    const char* name;
    LivenessMode mode;
    bool turnLeft;
    const char* frames;
    QList<int> completedAt;
    int holdFramesAfter;
};

class LivenessRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(LivenessRuns, CompleteStepsOnRunsOfGoodFrames)
{
    auto session = LivenessChallengeSession::create(GetParam().mode, GetParam().turnLeft, kCreated);
    EXPECT_EQ(run(session, GetParam().frames), GetParam().completedAt);
    EXPECT_EQ(session.holdFrames, GetParam().holdFramesAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LivenessRuns,
    ::testing::Values(
        RunCase{"passiveFiveInARow", LivenessMode::passiveOnly, true, "sssss", {4}, 0},
        RunCase{"passiveMissAfterFourNeedsSix", LivenessMode::passiveOnly, true, "sssslss", {6}, 0},
        RunCase{"invalidFrameResetsTheStep", LivenessMode::hybrid, true, "ssxss", {}, 2},
        RunCase{"hybridLeftThenStraight", LivenessMode::hybrid, true, "sssllls" "ss", {2, 5, 8}, 0},
        RunCase{"wrongTurnDoesNotCount", LivenessMode::hybrid, false, "sssllll", {2}, 0},
        RunCase{"activeRightThenLeft", LivenessMode::activeOnly, false, "sssrrrlll", {2, 5, 8}, 0},
        RunCase{"afterCompletionNothingChanges", LivenessMode::passiveOnly, true, "sssssxss", {4}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LivenessSession, ActionsFollowTheModeAndTheDrawnTurn)
{
    using A = LivenessAction;
    EXPECT_EQ(LivenessChallengeSession::create(LivenessMode::hybrid, true, kCreated).actions,
              (QList<A>{A::lookStraight, A::turnLeft, A::lookStraight}));
    EXPECT_EQ(LivenessChallengeSession::create(LivenessMode::activeOnly, false, kCreated).actions,
              (QList<A>{A::lookStraight, A::turnRight, A::turnLeft}));
    EXPECT_EQ(LivenessChallengeSession::create(LivenessMode::passiveOnly, false, kCreated).actions, QList<A>{A::lookStraight});
    const auto session = LivenessChallengeSession::create(LivenessMode::hybrid, true, kCreated);
    EXPECT_EQ(session.id, u"liv_"_s + QString::number(kCreated.microsecondsSinceEpoch() / 1000));
    EXPECT_EQ(session.createdAt, kCreated);
}

TEST(LivenessSession, YawAtTheLimitDoesNotTurnAndProgressCountsTheRequiredFrames)
{
    auto session = LivenessChallengeSession::create(LivenessMode::hybrid, true, kCreated);
    run(session, "sss");
    ASSERT_EQ(session.currentAction(), LivenessAction::turnLeft);
    EXPECT_FALSE(session.updateFrame(yaw(0.32), validFrame()));
    EXPECT_EQ(session.holdFrames, 0);
    EXPECT_FALSE(session.updateFrame(yaw(0.33), validFrame()));
    EXPECT_EQ(session.holdFrames, 1);
    EXPECT_NEAR(session.stepProgress(), 1.0 / 3, 1e-12);
    EXPECT_NEAR(session.overallProgress(), 1.0 / 3, 1e-12);

    // Passive steps need five frames, and the bar fills over five.
    auto passive = LivenessChallengeSession::create(LivenessMode::passiveOnly, true, kCreated);
    run(passive, "sss");
    EXPECT_NEAR(passive.stepProgress(), 0.6, 1e-12);
    run(passive, "ss");
    EXPECT_EQ(passive.stepProgress(), 1.0);
    EXPECT_EQ(passive.overallProgress(), 1.0);
    EXPECT_EQ(passive.currentAction(), LivenessAction::lookStraight);
}

TEST(FacePose, ReadsYawAndPitchFromTheLandmarks)
{
    // Eyes at (40, 50) and (80, 50), mouth line at 100.
    auto landmarks = [](double noseX, double noseY) {
        return QList<double>{40, 50, 80, 50, noseX, noseY, 45, 100, 75, 100};
    };
    EXPECT_NEAR(FacePose::fromLandmarks(landmarks(60, 80)).yaw, 0, 1e-12);
    EXPECT_NEAR(FacePose::fromLandmarks(landmarks(60, 80)).pitch, 0, 1e-12);
    EXPECT_NEAR(FacePose::fromLandmarks(landmarks(40, 80)).yaw, -1, 1e-12);
    EXPECT_NEAR(FacePose::fromLandmarks(landmarks(80, 80)).yaw, 1, 1e-12);
    EXPECT_LT(FacePose::fromLandmarks(landmarks(60, 70)).pitch, 0);
    // Both eyes on one point, or too few values: (0, 0), which is straight.
    const FacePose degenerate = FacePose::fromLandmarks({50, 50, 50, 50, 90, 90, 0, 0, 0, 0});
    EXPECT_EQ(degenerate.yaw, 0);
    EXPECT_EQ(degenerate.pitch, 0);
    EXPECT_TRUE(degenerate.isStraight());
    EXPECT_TRUE(FacePose::fromLandmarks({1, 2, 3}).isStraight());
    // The engine's landmarks of a level head give no pitch.
    EXPECT_NEAR(FacePose::fromLandmarks(test::FakeFaceEngine::faceAt(0, 0, 100, 100).landmarks).pitch, 0, 1e-12);
}

struct QualityCase {
    const char* name;
    QList<DetectedFace> faces;
    bool dark, bright, backlit;
    bool valid;
    const char* message;
};

class FrameQualities : public ::testing::TestWithParam<QualityCase> {};

TEST_P(FrameQualities, JudgeTheFrameAndHint)
{
    const QualityCase& c = GetParam();
    const FrameQuality quality = FrameQuality::evaluate(c.faces, 640, 480, c.dark, c.bright, c.backlit);
    EXPECT_EQ(quality.isValid(), c.valid);
    if (c.message)
        EXPECT_EQ(quality.message, QString::fromUtf8(c.message));
    else
        EXPECT_FALSE(quality.message.has_value()) << quality.message->toStdString();
}

// A face of height h centred on the target point (320, 0.38 × 480).
DetectedFace centred(double height)
{
    return test::FakeFaceEngine::faceAt(320 - height * 0.4, 182.4 - height / 2, height * 0.8, height);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameQualities,
    ::testing::Values(
        QualityCase{"noFace", {}, false, false, false, false, "Vui lòng đưa khuôn mặt vào giữa khung hình"},
        QualityCase{"twoFaces", {centred(200), centred(150)}, false, false, false, false,
                    "Phát hiện 2 người. Chỉ một người được xác thực"},
        QualityCase{"good", {centred(200)}, false, false, false, true, nullptr},
        QualityCase{"tooClose", {centred(384)}, false, false, false, false, "Vui lòng lùi mặt ra xa một chút"},
        QualityCase{"tooFar", {centred(90)}, false, false, false, false, "Vui lòng đưa mặt lại gần hơn"},
        QualityCase{"offCentre", {test::FakeFaceEngine::faceAt(0, 0, 160, 200)}, false, false, false, false,
                    "Vui lòng di chuyển mặt vào chính giữa khung hình"},
        QualityCase{"darkFirst", {test::FakeFaceEngine::faceAt(0, 0, 160, 200)}, true, true, true, false,
                    "Mặt hơi tối. Bật trợ sáng hoặc hướng về phía ánh sáng"},
        QualityCase{"bright", {centred(200)}, false, true, false, false, "Mặt bị chói sáng. Tránh nguồn sáng chiếu trực tiếp"},
        QualityCase{"backlit", {centred(200)}, false, false, true, false,
                    "Đang bị ngược sáng. Tránh cửa sổ hoặc đèn mạnh sau lưng"}),
    [](const auto& info) { return std::string(info.param.name); });

LivenessVerificationVerdict verdict(bool camera, bool passed, PadStatus pad, IdentityMatchStatus identity)
{
    LivenessVerificationVerdict v;
    v.verificationId = u"liv_1"_s;
    v.mode = LivenessMode::hybrid;
    v.isLiveCamera = camera;
    v.challengePassed = passed;
    v.padStatus = pad;
    v.identityStatus = identity;
    v.userId = u"@an:example.org"_s;
    v.timestamp = kCreated;
    v.clientSessionNonce = u"nonce_2"_s;
    return v;
}

struct TitleCase {
    LivenessVerificationVerdict verdict;
    const char* title;
    const char* overall;
};

class VerdictTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(VerdictTitles, FollowTheFirstReasonThatApplies)
{
    EXPECT_EQ(overallStatusTitle(GetParam().verdict), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(GetParam().verdict.toHrmsPayload()["overall_verdict"], GetParam().overall);
}

using P = PadStatus;
using I = IdentityMatchStatus;
INSTANTIATE_TEST_SUITE_P(
    Table, VerdictTitles,
    ::testing::Values(TitleCase{verdict(false, true, P::passed, I::matched), "KIỂM TRA TỆP ẢNH TĨNH", "REJECTED"},
                      TitleCase{verdict(true, true, P::notEvaluated, I::matched), "XÁC THỰC THÀNH CÔNG", "VERIFIED"},
                      TitleCase{verdict(true, true, P::failed, I::mismatched), "KHÔNG KHỚP DANH TÍNH", "REJECTED"},
                      TitleCase{verdict(true, true, P::passed, I::noTemplate), "CHƯA ĐĂNG KÝ MẪU", "REJECTED"},
                      TitleCase{verdict(true, true, P::failed, I::matched), "NGHI VẤN GIẢ MẠO (PAD)", "REJECTED"},
                      TitleCase{verdict(true, true, P::passed, I::error), "CHƯA ĐỦ ĐIỀU KIỆN XÁC THỰC", "REJECTED"},
                      TitleCase{verdict(true, false, P::passed, I::matched), "CHƯA HOÀN THÀNH CỬ CHỈ", "REJECTED"}));

TEST(LivenessPayload, WritesItsKeysInOrderWithRoundedScores)
{
    LivenessVerificationVerdict v = verdict(true, true, P::passed, I::matched);
    v.padScore = 0.98765;
    v.similarity = 0.83456;
    v.completedChallenges = {LivenessAction::lookStraight, LivenessAction::turnLeft, LivenessAction::lookStraight};
    v.duration = std::chrono::microseconds(4'321'999);
    const std::string expected =
        R"({"verification_id":"liv_1","timestamp":"2026-03-05T09:07:03.123","environment":"SANDBOX_CLIENT_EVALUATION",)"
        R"("overall_verdict":"VERIFIED","action_type":"ATTENDANCE_CHECK_IN","user_id":"@an:example.org",)"
        R"("employee_id":"@an:example.org","quality_and_challenge":{"source":"LIVE_CAMERA","mode":"hybrid",)"
        R"("challenge_passed":true,"completed_challenges":["lookStraight","turnLeft","lookStraight"],"duration_ms":4321},)"
        R"("passive_pad":{"status":"passed","pad_score":0.99},"biometrics_match":{"status":"matched","is_matched":true,)"
        R"("cosine_similarity":0.835},"client_session_nonce":"nonce_2"})";
    EXPECT_EQ(v.toHrmsPayload().dump(), expected);

    LivenessVerificationVerdict still = verdict(false, false, P::notEvaluated, I::noTemplate);
    const auto payload = still.toHrmsPayload();
    EXPECT_EQ(payload["quality_and_challenge"]["source"], "STATIC_IMAGE_FILE");
    EXPECT_EQ(payload["quality_and_challenge"]["challenge_passed"], false);
    EXPECT_TRUE(payload["quality_and_challenge"]["completed_challenges"].empty());
    EXPECT_TRUE(payload["passive_pad"]["pad_score"].is_null());
    EXPECT_TRUE(payload["biometrics_match"]["cosine_similarity"].is_null());
    EXPECT_EQ(payload["biometrics_match"]["is_matched"], false);
}

TEST(LivenessIdentity, MatchesTheBestTemplateAgainstTheThreshold)
{
    const std::vector<float> me = test::FakeFaceEngine::unitVector(1);
    const std::vector<float> stranger = test::FakeFaceEngine::unitVector(2);
    EXPECT_EQ(matchIdentity(me, {}).status, IdentityMatchStatus::noTemplate);
    EXPECT_EQ(matchIdentity(me, {}).message, u"Chưa đăng ký mẫu khuôn mặt trên thiết bị này."_s);

    const IdentityMatch matched = matchIdentity(me, {stranger, me});
    EXPECT_EQ(matched.status, IdentityMatchStatus::matched);
    EXPECT_NEAR(*matched.similarity, 1.0, 1e-6);
    EXPECT_FALSE(matched.message);

    const IdentityMatch mismatched = matchIdentity(me, {stranger});
    EXPECT_EQ(mismatched.status, IdentityMatchStatus::mismatched);
    EXPECT_EQ(*mismatched.similarity, 0.0);
    EXPECT_EQ(mismatched.message, u"Điểm so khớp danh tính 0.0% không đạt ngưỡng tối thiểu 75%."_s);

    // A calibrated 0.7499 (cosine 0.957483) falls short but prints as 75.0 %.
    std::vector<float> a{1.0f, 0.0f};
    std::vector<float> b{0.957483f, static_cast<float>(std::sqrt(1 - 0.957483 * 0.957483))};
    const IdentityMatch close = matchIdentity(a, {b});
    EXPECT_EQ(close.status, IdentityMatchStatus::mismatched);
    EXPECT_EQ(close.message, u"Điểm so khớp danh tính 75.0% không đạt ngưỡng tối thiểu 75%."_s);
}

} // namespace
} // namespace zv
