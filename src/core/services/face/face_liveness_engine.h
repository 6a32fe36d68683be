#pragma once

#include "core/services/face/face_engine.h"
#include "core/services/face/face_geometry.h"
#include "core/time/micro_date_time.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>

namespace zv {

// How a liveness session challenges the user.
enum class LivenessMode { hybrid, passiveOnly, activeOnly };
QString toString(LivenessMode mode);

enum class LivenessAction { lookStraight, turnLeft, turnRight, lookUp };
QString toString(LivenessAction action);
// The instruction shown and spoken for an action.
QString livenessInstruction(LivenessAction action);

enum class IdentityMatchStatus { matched, mismatched, noTemplate, error };
QString toString(IdentityMatchStatus status);

// Head pose from the five landmarks: yaw 0 with the nose midway between the eyes (−1 level with the first
// eye, +1 with the second), pitch 0 with the nose 60 % of the way from the eye line to the mouth line
// (negative when higher, as when the head is raised).
struct FacePose {
    double yaw = 0;
    double pitch = 0;

    static FacePose fromLandmarks(const QList<double>& landmarks);
    bool isStraight() const;
};

// Whether a camera frame is good enough to judge, and the hint to show.
struct FrameQuality {
    bool hasFace = false;
    bool multipleFaces = false;
    bool centered = false;
    bool distanceOk = false;
    bool lightingOk = false;
    std::optional<QString> message;

    static FrameQuality evaluate(const QList<DetectedFace>& faces, double frameWidth, double frameHeight,
                                 std::optional<bool> tooDark = {}, std::optional<bool> tooBright = {},
                                 std::optional<bool> backlit = {});
    bool isValid() const;
};

using LivenessClock = std::function<MicroDateTime()>;

// One attempt: its actions fixed at creation, advanced frame by frame; it never goes back.
class LivenessChallengeSession
{
public:
    // A session of `mode` whose one turn is drawn at random, created now.
    static LivenessChallengeSession create(LivenessMode mode);
    // The same with the turn (`turnLeft` true: the left turn first) and the time given.
    static LivenessChallengeSession create(LivenessMode mode, bool turnLeft, MicroDateTime now);

    QString id;
    LivenessMode mode = LivenessMode::hybrid;
    QList<LivenessAction> actions;
    int currentIndex = 0;
    int holdFrames = 0;
    MicroDateTime createdAt;
    QList<LivenessAction> completedActions;

    bool isComplete() const { return currentIndex >= actions.size(); }
    // The action in progress, or the last one once complete.
    LivenessAction currentAction() const;
    double overallProgress() const;
    // Good frames of the current step over the frames it needs (5 when passive, else 3), within [0, 1].
    double stepProgress() const;
    int requiredHoldFrames() const;
    // True exactly when this frame completes an action. An invalid frame resets the step's count; a valid
    // frame that does not match takes one frame off it.
    bool updateFrame(const FacePose& pose, const FrameQuality& quality);
};

// One finished check.
struct LivenessVerificationVerdict {
    QString verificationId;
    LivenessMode mode = LivenessMode::hybrid;
    bool challengePassed = false;
    PadStatus padStatus = PadStatus::notEvaluated;
    std::optional<double> padScore;
    IdentityMatchStatus identityStatus = IdentityMatchStatus::error;
    std::optional<double> similarity;
    QString userId;
    QList<LivenessAction> completedChallenges;
    std::chrono::microseconds duration{0};
    std::optional<QString> message;
    MicroDateTime timestamp;
    QString clientSessionNonce;
    bool isLiveCamera = false;

    // A live camera check with its challenge passed, no failed anti-spoofing and a matched identity.
    bool isVerified() const;
    // The payload an attendance service would receive (keys in their fixed order).
    nlohmann::ordered_json toHrmsPayload() const;
};

QString overallStatusTitle(const LivenessVerificationVerdict& verdict);

// The identity part of a verdict: the best similarity of `embedding` to `templates` (calibrated, clamped to
// [0, 1]) against the 0.75 threshold, with its message.
struct IdentityMatch {
    IdentityMatchStatus status = IdentityMatchStatus::error;
    std::optional<double> similarity;
    std::optional<QString> message;
};
inline constexpr double kLivenessIdentityThreshold = 0.75;
IdentityMatch matchIdentity(const std::vector<float>& embedding, const QList<std::vector<float>>& templates);

} // namespace zv
