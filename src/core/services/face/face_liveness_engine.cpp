#include "core/services/face/face_liveness_engine.h"

#include "platform/json/qt_json.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

QString toString(LivenessMode mode)
{
    switch (mode) {
    case LivenessMode::passiveOnly:
        return u"passiveOnly"_s;
    case LivenessMode::activeOnly:
        return u"activeOnly"_s;
    case LivenessMode::hybrid:
        break;
    }
    return u"hybrid"_s;
}

QString toString(LivenessAction action)
{
    switch (action) {
    case LivenessAction::turnLeft:
        return u"turnLeft"_s;
    case LivenessAction::turnRight:
        return u"turnRight"_s;
    case LivenessAction::lookUp:
        return u"lookUp"_s;
    case LivenessAction::lookStraight:
        break;
    }
    return u"lookStraight"_s;
}

QString livenessInstruction(LivenessAction action)
{
    switch (action) {
    case LivenessAction::turnLeft:
        return u"Quay mặt sang trái từ từ..."_s;
    case LivenessAction::turnRight:
        return u"Quay mặt sang phải từ từ..."_s;
    case LivenessAction::lookUp:
        return u"Hơi ngẩng đầu lên một chút..."_s;
    case LivenessAction::lookStraight:
        break;
    }
    return u"Vui lòng nhìn thẳng vào khung hình"_s;
}

QString toString(IdentityMatchStatus status)
{
    switch (status) {
    case IdentityMatchStatus::matched:
        return u"matched"_s;
    case IdentityMatchStatus::mismatched:
        return u"mismatched"_s;
    case IdentityMatchStatus::noTemplate:
        return u"noTemplate"_s;
    case IdentityMatchStatus::error:
        break;
    }
    return u"error"_s;
}

FacePose FacePose::fromLandmarks(const QList<double>& landmarks)
{
    if (landmarks.size() < 10)
        return {};
    const double eye1x = landmarks[0], eye1y = landmarks[1], eye2x = landmarks[2], eye2y = landmarks[3];
    const double noseX = landmarks[4], noseY = landmarks[5];
    const double dx = eye2x - eye1x;
    const double dy = eye2y - eye1y;
    if (std::sqrt(dx * dx + dy * dy) <= 0.0001)
        return {};
    FacePose pose;
    if (std::abs(dx) > 0.0001)
        pose.yaw = ((noseX - eye1x) / dx - 0.5) * 2;
    const double eyeY = (eye1y + eye2y) / 2;
    const double mouthY = (landmarks[7] + landmarks[9]) / 2;
    const double height = mouthY - eyeY;
    if (std::abs(height) > 0.0001)
        pose.pitch = ((noseY - eyeY) / height - 0.6) * 2.5;
    return pose;
}

bool FacePose::isStraight() const
{
    return std::abs(yaw) < 0.22 && std::abs(pitch) < 0.25;
}

FrameQuality FrameQuality::evaluate(const QList<DetectedFace>& faces, double frameWidth, double frameHeight,
                                    std::optional<bool> tooDark, std::optional<bool> tooBright,
                                    std::optional<bool> backlit)
{
    FrameQuality quality;
    if (faces.isEmpty()) {
        quality.lightingOk = true;
        quality.message = u"Vui lòng đưa khuôn mặt vào giữa khung hình"_s;
        return quality;
    }
    if (faces.size() > 1) {
        quality.hasFace = true;
        quality.multipleFaces = true;
        quality.lightingOk = true;
        quality.message = u"Phát hiện %1 người. Chỉ một người được xác thực"_s.arg(faces.size());
        return quality;
    }
    const DetectedFace& face = faces.first();
    const bool dark = tooDark.value_or(false);
    const bool bright = tooBright.value_or(false);
    const bool against = backlit.value_or(false);
    const double heightRatio = face.height / frameHeight;
    quality.hasFace = true;
    quality.centered = std::abs(face.x + face.width / 2 - 0.5 * frameWidth) / frameWidth < 0.22
                       && std::abs(face.y + face.height / 2 - 0.38 * frameHeight) / frameHeight < 0.22;
    quality.distanceOk = heightRatio >= 0.2 && heightRatio <= 0.75;
    quality.lightingOk = !dark && !bright && !against;
    if (dark)
        quality.message = u"Mặt hơi tối. Bật trợ sáng hoặc hướng về phía ánh sáng"_s;
    else if (bright)
        quality.message = u"Mặt bị chói sáng. Tránh nguồn sáng chiếu trực tiếp"_s;
    else if (against)
        quality.message = u"Đang bị ngược sáng. Tránh cửa sổ hoặc đèn mạnh sau lưng"_s;
    else if (!quality.centered)
        quality.message = u"Vui lòng di chuyển mặt vào chính giữa khung hình"_s;
    else if (heightRatio < 0.2)
        quality.message = u"Vui lòng đưa mặt lại gần hơn"_s;
    else if (heightRatio > 0.75)
        quality.message = u"Vui lòng lùi mặt ra xa một chút"_s;
    return quality;
}

bool FrameQuality::isValid() const
{
    return hasFace && !multipleFaces && centered && distanceOk && lightingOk;
}

LivenessChallengeSession LivenessChallengeSession::create(LivenessMode mode)
{
    const bool turnLeft = QRandomGenerator::global()->bounded(2) == 1;
    return create(mode, turnLeft, MicroDateTime::nowLocal());
}

LivenessChallengeSession LivenessChallengeSession::create(LivenessMode mode, bool turnLeft, MicroDateTime now)
{
    const LivenessAction turn = turnLeft ? LivenessAction::turnLeft : LivenessAction::turnRight;
    const LivenessAction other = turnLeft ? LivenessAction::turnRight : LivenessAction::turnLeft;
    LivenessChallengeSession session;
    session.mode = mode;
    switch (mode) {
    case LivenessMode::hybrid:
        session.actions = {LivenessAction::lookStraight, turn, LivenessAction::lookStraight};
        break;
    case LivenessMode::passiveOnly:
        session.actions = {LivenessAction::lookStraight};
        break;
    case LivenessMode::activeOnly:
        session.actions = {LivenessAction::lookStraight, turn, other};
        break;
    }
    session.createdAt = now;
    session.id = u"liv_"_s + QString::number(now.microsecondsSinceEpoch() / 1000);
    return session;
}

LivenessAction LivenessChallengeSession::currentAction() const
{
    if (actions.isEmpty())
        return LivenessAction::lookStraight;
    return actions[std::min<qsizetype>(currentIndex, actions.size() - 1)];
}

double LivenessChallengeSession::overallProgress() const
{
    if (isComplete())
        return 1.0;
    return static_cast<double>(currentIndex) / static_cast<double>(actions.size());
}

int LivenessChallengeSession::requiredHoldFrames() const
{
    if (mode == LivenessMode::passiveOnly)
        return 5;
    return 3;
}

double LivenessChallengeSession::stepProgress() const
{
    if (isComplete())
        return 1.0;
    return std::clamp(static_cast<double>(holdFrames) / requiredHoldFrames(), 0.0, 1.0);
}

bool LivenessChallengeSession::updateFrame(const FacePose& pose, const FrameQuality& quality)
{
    if (isComplete() || !quality.isValid()) {
        holdFrames = 0;
        return false;
    }
    bool matches = false;
    switch (currentAction()) {
    case LivenessAction::lookStraight:
        matches = pose.isStraight();
        break;
    case LivenessAction::turnLeft:
        matches = pose.yaw > 0.32;
        break;
    case LivenessAction::turnRight:
        matches = pose.yaw < -0.32;
        break;
    case LivenessAction::lookUp:
        matches = pose.pitch < -0.28;
        break;
    }
    if (!matches) {
        if (holdFrames > 0)
            --holdFrames;
        return false;
    }
    if (++holdFrames < requiredHoldFrames())
        return false;
    completedActions.append(currentAction());
    ++currentIndex;
    holdFrames = 0;
    return true;
}

bool LivenessVerificationVerdict::isVerified() const
{
    return isLiveCamera && challengePassed && padStatus != PadStatus::failed
           && identityStatus == IdentityMatchStatus::matched;
}

QString overallStatusTitle(const LivenessVerificationVerdict& verdict)
{
    if (!verdict.isLiveCamera)
        return u"KIỂM TRA TỆP ẢNH TĨNH"_s;
    if (verdict.isVerified())
        return u"XÁC THỰC THÀNH CÔNG"_s;
    if (verdict.identityStatus == IdentityMatchStatus::mismatched)
        return u"KHÔNG KHỚP DANH TÍNH"_s;
    if (verdict.identityStatus == IdentityMatchStatus::noTemplate)
        return u"CHƯA ĐĂNG KÝ MẪU"_s;
    if (verdict.padStatus == PadStatus::failed)
        return u"NGHI VẤN GIẢ MẠO (PAD)"_s;
    if (verdict.challengePassed)
        return u"CHƯA ĐỦ ĐIỀU KIỆN XÁC THỰC"_s;
    return u"CHƯA HOÀN THÀNH CỬ CHỈ"_s;
}

namespace {

// `value` rounded to `places` decimals, as a JSON number, or null.
nlohmann::ordered_json rounded(const std::optional<double>& value, double scale)
{
    if (!value || !std::isfinite(*value))
        return nullptr;
    return std::round(*value * scale) / scale;
}

} // namespace

nlohmann::ordered_json LivenessVerificationVerdict::toHrmsPayload() const
{
    nlohmann::ordered_json challenges = nlohmann::ordered_json::array();
    for (const LivenessAction action : completedChallenges)
        challenges.push_back(platform::json::toStdString(toString(action)));
    nlohmann::ordered_json payload;
    payload["verification_id"] = platform::json::toStdString(verificationId);
    payload["timestamp"] = platform::json::toStdString(timestamp.toIso8601String());
    payload["environment"] = "SANDBOX_CLIENT_EVALUATION";
    payload["overall_verdict"] = isVerified() ? "VERIFIED" : "REJECTED";
    payload["action_type"] = "ATTENDANCE_CHECK_IN";
    payload["user_id"] = platform::json::toStdString(userId);
    payload["employee_id"] = platform::json::toStdString(userId);
    nlohmann::ordered_json quality;
    quality["source"] = isLiveCamera ? "LIVE_CAMERA" : "STATIC_IMAGE_FILE";
    quality["mode"] = platform::json::toStdString(toString(mode));
    quality["challenge_passed"] = challengePassed;
    quality["completed_challenges"] = challenges;
    quality["duration_ms"] = static_cast<qint64>(duration.count() / 1000);
    payload["quality_and_challenge"] = quality;
    nlohmann::ordered_json pad;
    pad["status"] = platform::json::toStdString(toString(padStatus));
    pad["pad_score"] = rounded(padScore, 100);
    payload["passive_pad"] = pad;
    nlohmann::ordered_json match;
    match["status"] = platform::json::toStdString(toString(identityStatus));
    match["is_matched"] = identityStatus == IdentityMatchStatus::matched;
    match["cosine_similarity"] = rounded(similarity, 1000);
    payload["biometrics_match"] = match;
    payload["client_session_nonce"] = platform::json::toStdString(clientSessionNonce);
    return payload;
}

IdentityMatch matchIdentity(const std::vector<float>& embedding, const QList<std::vector<float>>& templates)
{
    IdentityMatch match;
    if (templates.isEmpty()) {
        match.status = IdentityMatchStatus::noTemplate;
        match.message = u"Chưa đăng ký mẫu khuôn mặt trên thiết bị này."_s;
        return match;
    }
    double best = -1;
    for (const std::vector<float>& stored : templates)
        best = std::max(best, faceSimilarity(embedding, stored));
    const double similarity = std::clamp(best, 0.0, 1.0);
    match.similarity = similarity;
    if (similarity >= kLivenessIdentityThreshold) {
        match.status = IdentityMatchStatus::matched;
        return match;
    }
    match.status = IdentityMatchStatus::mismatched;
    match.message = u"Điểm so khớp danh tính %1% không đạt ngưỡng tối thiểu 75%."_s.arg(similarity * 100, 0, 'f', 1);
    return match;
}

} // namespace zv
