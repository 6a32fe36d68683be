#pragma once

#include "features/calls/call_sample_pictures.h"
#include "features/calls/call_screen_context.h"
#include "features/calls/call_session.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <stdexcept>
#include <vector>

namespace zv::test {

// A call failure as the manager reports it; its kind is what the fake's describeFailure reads back.
struct FakeCallError : std::runtime_error
{
    FakeCallError(const char* text, bool camera, bool microphone)
        : std::runtime_error(text), camera(camera), microphone(microphone)
    {
    }
    bool camera;
    bool microphone;
};

// A picture filling the view, for a video side.
class FakeVideoView : public QWidget
{
public:
    FakeVideoView(callsample::Picture picture, QWidget* parent) : QWidget(parent), picture_(picture) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(rect(), callsample::picture(picture_, size()));
    }

private:
    callsample::Picture picture_;
};

// The call manager as the screens see it, driven by the test: operations are recorded, their outcome is set
// beforehand or held until the test releases them.
class FakeCallSession : public CallSession
{
    Q_OBJECT

public:
    struct Start
    {
        QString roomId;
        QString peerUserId;
        bool video;
    };

    VanuCallState state() const override { return state_; }
    std::optional<QString> roomId() const override { return roomId_; }
    std::optional<QString> peerUserId() const override { return peerUserId_; }
    std::optional<QString> peerName() const override { return peerName_; }
    std::optional<QString> peerAvatarUrl() const override { return std::nullopt; }
    bool isVideo() const override { return video_; }
    std::optional<QDateTime> connectedAt() const override { return connectedAt_; }
    bool isRoomEncrypted(const QString& roomId) const override { return encryptedRooms.contains(roomId); }

    QCoro::Task<void> startCall(QString roomId, QString peerUserId, bool video) override
    {
        starts.push_back({roomId, peerUserId, video});
        co_await gate(holdStart);
        if (startFailure)
            throw *startFailure;
        setState(VanuCallState::ringing);
    }
    QCoro::Task<void> hangUp() override
    {
        ++hangUps;
        if (hangUpFails)
            throw std::runtime_error("hang-up refused");
        co_return;
    }
    QCoro::Task<void> hangUpUnanswered() override
    {
        ++unansweredHangUps;
        co_return;
    }
    QCoro::Task<void> answerCall(bool video) override
    {
        answers.push_back(video);
        if (answerFailure)
            throw *answerFailure;
        co_return;
    }
    QCoro::Task<void> rejectCall() override
    {
        ++rejects;
        co_return;
    }
    void toggleMute() override
    {
        muted = !muted;
        emit changed();
    }
    QCoro::Task<void> toggleSpeaker() override
    {
        speakerOn = !speakerOn;
        emit changed();
        co_return;
    }
    void toggleCamera() override
    {
        cameraOff = !cameraOff;
        emit changed();
    }
    QCoro::Task<void> switchCamera() override
    {
        ++cameraSwitches;
        co_return;
    }
    QCoro::Task<void> toggleScreenShare() override
    {
        if (!sharing && shareFailure)
            throw std::runtime_error(shareFailure);
        sharing = !sharing;
        emit changed();
        co_return;
    }
    bool isMuted() const override { return muted; }
    bool isSpeakerOn() const override { return speakerOn; }
    bool isCameraOff() const override { return cameraOff; }
    bool isScreenSharing() const override { return sharing; }

    QWidget* createVideoView(CallVideoSide side, CallVideoFit, bool mirror, QWidget* parent) override
    {
        // A still picture stands for each side's video.
        auto* view = new FakeVideoView(side == CallVideoSide::local ? callsample::Picture::preview
                                                                     : callsample::Picture::person,
                                       parent);
        view->setObjectName(side == CallVideoSide::local ? QStringLiteral("fake_local_view")
                                                         : QStringLiteral("fake_remote_view"));
        view->setProperty("mirrored", mirror);
        return view;
    }

    CallFailure describeFailure(std::exception_ptr error) const override
    {
        try {
            std::rethrow_exception(error);
        } catch (const FakeCallError& failure) {
            return {QString::fromUtf8(failure.what()), failure.camera, failure.microphone};
        } catch (const std::exception& failure) {
            return {QString::fromUtf8(failure.what())};
        }
    }
    QString stateLabel(VanuCallState state, const L10n*) const override
    {
        switch (state) {
        case VanuCallState::calling:
            return QStringLiteral("Đang gọi...");
        case VanuCallState::ringing:
            return QStringLiteral("Đang đổ chuông...");
        case VanuCallState::ended:
            return QStringLiteral("Cuộc gọi đã kết thúc");
        case VanuCallState::rejected:
            return QStringLiteral("Cuộc gọi bị từ chối");
        default:
            return {};
        }
    }

    // The manager moves to `state` (and tells its listeners, also for the same state).
    void setState(VanuCallState state)
    {
        state_ = state;
        if (state == VanuCallState::connected && !connectedAt_)
            connectedAt_ = QDateTime::currentDateTime();
        emit stateChanged(state);
        emit changed();
    }
    void ring(const QString& roomId, const QString& peerUserId, std::optional<QString> name, bool video)
    {
        roomId_ = roomId;
        peerUserId_ = peerUserId;
        peerName_ = std::move(name);
        video_ = video;
        setState(VanuCallState::incoming);
    }
    void connectCall(const QString& name, bool video, QDateTime since)
    {
        peerName_ = name;
        video_ = video;
        connectedAt_ = since;
        setState(VanuCallState::connected);
    }
    // Lets a held start go on.
    void release() { emit released(); }

    std::vector<Start> starts;
    std::vector<bool> answers;
    int hangUps = 0;
    int unansweredHangUps = 0;
    int rejects = 0;
    int cameraSwitches = 0;
    bool holdStart = false;
    bool hangUpFails = false;
    std::optional<FakeCallError> startFailure;
    std::optional<FakeCallError> answerFailure;
    const char* shareFailure = nullptr;
    bool muted = false;
    bool speakerOn = true;
    bool cameraOff = false;
    bool sharing = false;
    QStringList encryptedRooms;

signals:
    void released();

private:
    QCoro::Task<void> gate(bool hold)
    {
        if (hold)
            co_await qCoro(this, &FakeCallSession::released);
    }

    VanuCallState state_ = VanuCallState::idle;
    std::optional<QString> roomId_;
    std::optional<QString> peerUserId_;
    std::optional<QString> peerName_;
    bool video_ = false;
    std::optional<QDateTime> connectedAt_;
};

// Delays run by hand: the test says how much time passes.
class ManualScheduler
{
public:
    struct Pending
    {
        std::chrono::milliseconds due;
        QPointer<QObject> context;
        std::function<void()> action;
    };

    CallScheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
            pending.push_back({now + delay, context, std::move(action)});
        };
    }
    // Moves the clock on and runs what fell due, in order.
    void advance(std::chrono::milliseconds by)
    {
        now += by;
        for (;;) {
            auto due = std::find_if(pending.begin(), pending.end(),
                                    [this](const Pending& entry) { return entry.due <= now; });
            if (due == pending.end())
                return;
            Pending entry = std::move(*due);
            pending.erase(due);
            if (entry.context)
                entry.action();
        }
    }
    std::vector<std::chrono::milliseconds> delaysFromNow() const
    {
        std::vector<std::chrono::milliseconds> delays;
        for (const Pending& entry : pending)
            delays.push_back(entry.due - now);
        return delays;
    }

    std::chrono::milliseconds now{0};
    std::vector<Pending> pending;
};

} // namespace zv::test
