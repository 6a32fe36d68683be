#include "core/voip/call_manager.h"

#include "core/voip/call_debug.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/voip/call_kit_service.h"
#include "core/voip/call_signalling_channel.h"
#include "core/voip/matrix_voip_service.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {



RoomServiceClock& wallClock()
{
    static SystemRoomServiceClock clock;
    return clock;
}

// A callback handed to the native call bridge, marked with the manager that handed it over, so that a disposed
// manager takes back only its own.
template <class Signature>
struct OwnedCallback;

template <class R, class... Args>
struct OwnedCallback<R(Args...)>
{
    const CallManager* owner;
    std::function<R(Args...)> call;
    R operator()(Args... args) const { return call(std::move(args)...); }
};

template <class Signature>
bool ownedBy(const std::function<Signature>& stored, const CallManager* owner)
{
    const auto* callback = stored.template target<OwnedCallback<Signature>>();
    return callback && callback->owner == owner;
}

std::unique_ptr<CallSignallingChannel> channelFor(matrix::Client* client)
{
    if (!client)
        return nullptr;
    return std::make_unique<ClientCallChannel>(*client);
}

} // namespace

CallManager::CallManager(std::unique_ptr<CallSignallingChannel> channel, WebRTCService& media, RoomServiceClock& clock,
    QObject* parent)
    : StateHolderBase(parent)
    , media_(media)
    , clock_(clock)
    , channel_(std::move(channel))
{
    if (!channel_)
        return;
    signalling_ = std::make_unique<MatrixVoIPService>(*channel_, media_, clock_);
    setupCallbacks();
    setupCallKitCallbacks();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        lifecycleConnection_ = connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state == Qt::ApplicationActive); });
    }
    QPointer<CallManager> self(this);
    activeCallIdProvider_ = [self]() -> std::optional<QString> { return self ? self->activeCallId() : std::nullopt; };
    CallKitService::instance().activeCallIdProvider = OwnedCallback<std::optional<QString>()>{this, activeCallIdProvider_};
    CallKitService::instance().reconcileActiveCalls();
}

CallManager::CallManager(matrix::Client* client)
    : CallManager(channelFor(client), WebRTCService::instance(), wallClock())
{
}

CallManager::~CallManager()
{
    dispose();
}

std::optional<QString> CallManager::activeCallId() const
{
    if (disposed_ || isTerminal(state))
        return std::nullopt;
    return callId_;
}

bool CallManager::isCurrent(quint64 generation, const std::optional<QString>& callId) const
{
    return !disposed_ && generation == generation_ && callId == callId_;
}

void CallManager::setState(VanuCallState next)
{
    state = next;
    emit changed();
}

// -- set-up --

void CallManager::setupCallbacks()
{
    signalling_->onIncomingCall = [this](QString roomId, QString callId, QString callerId, bool video) {
        handleIncomingCall(std::move(roomId), std::move(callId), std::move(callerId), video);
    };
    signalling_->onCallAnswered = [this](QString callId) { handleCallConnected(std::move(callId), false); };
    signalling_->onCallConnected = [this](QString callId) { handleCallConnected(std::move(callId), true); };
    signalling_->onCallHangup = [this](QString callId, QString) { handleCallFinished(std::move(callId)); };
    signalling_->onCallRejected = [this](QString callId, QString) { handleCallFinished(std::move(callId)); };
    signalling_->onCallEnded = [this](QString callId, std::chrono::milliseconds duration) {
        calldebug::line(u"📞 Call %1 ended after %2 ms"_s.arg(callId).arg(duration.count()));
        handleCallFinished(std::move(callId));
    };
    bindMediaCallback();
}

void CallManager::bindMediaCallback()
{
    const quint64 generation = generation_;
    const std::optional<QString> callId = callId_;
    QPointer<CallManager> self(this);
    media_.onLocalStream = [self](const MediaStreamPtr&) {
        if (self && !self->disposed_)
            emit self->changed();
    };
    media_.onRemoteStream = [self](const MediaStreamPtr&) {
        if (self && !self->disposed_)
            emit self->changed();
    };
    media_.onConnectionStateChange = [self, generation, callId](PeerConnectionState connection) {
        if (!self || !self->isCurrent(generation, callId))
            return;
        if (connection == PeerConnectionState::connected)
            self->handleConnectionRecovered();
        else if (connection == PeerConnectionState::disconnected || connection == PeerConnectionState::failed)
            self->handleConnectionInterrupted();
    };
}

void CallManager::setupCallKitCallbacks()
{
    QPointer<CallManager> self(this);
    nativeTimeout_ = [self](QString callId) {
        if (!self || self->disposed_ || self->callId_ != callId || isTerminal(self->state))
            return;
        self->hangUpUnanswered();
    };
    nativeEnd_ = [self](QString callId) {
        if (!self || self->disposed_ || self->callId_ != callId || self->state == VanuCallState::idle)
            return;
        [](QPointer<CallManager> self) -> QCoro::Task<void> {
            try {
                co_await self->hangUp();
            } catch (...) {
                calldebug::line(u"⚠️ Native end failed: "_s + calldebug::errorText(std::current_exception()));
            }
        }(self);
    };
    nativeDecline_ = [self](QString callId) {
        if (!self || self->disposed_ || self->callId_ != callId || self->state != VanuCallState::incoming)
            return;
        [](QPointer<CallManager> self) -> QCoro::Task<void> {
            try {
                co_await self->rejectCall();
            } catch (...) {
                calldebug::line(u"⚠️ Native decline failed: "_s + calldebug::errorText(std::current_exception()));
            }
        }(self);
    };
    nativeAnswer_ = [self](QString callId, QString) {
        if (!self || self->disposed_ || self->callId_ != callId || self->state != VanuCallState::incoming)
            return;
        [](QPointer<CallManager> self) -> QCoro::Task<void> {
            try {
                const bool video = self->isVideo;
                co_await self->answerCall(video);
            } catch (...) {
                calldebug::line(u"⚠️ Native answer failed: "_s + calldebug::errorText(std::current_exception()));
            }
        }(self);
    };
    CallKitService& kit = CallKitService::instance();
    kit.onTimeout = OwnedCallback<void(QString)>{this, nativeTimeout_};
    kit.onEnd = OwnedCallback<void(QString)>{this, nativeEnd_};
    kit.onDecline = OwnedCallback<void(QString)>{this, nativeDecline_};
    kit.onAnswer = OwnedCallback<void(QString, QString)>{this, nativeAnswer_};
}

void CallManager::teardownCallKitCallbacks()
{
    CallKitService& kit = CallKitService::instance();
    if (ownedBy(kit.activeCallIdProvider, this))
        kit.activeCallIdProvider = nullptr;
    if (ownedBy(kit.onTimeout, this))
        kit.onTimeout = nullptr;
    if (ownedBy(kit.onEnd, this))
        kit.onEnd = nullptr;
    if (ownedBy(kit.onDecline, this))
        kit.onDecline = nullptr;
    if (ownedBy(kit.onAnswer, this))
        kit.onAnswer = nullptr;
}

// -- media initialisation --

QCoro::Task<void> CallManager::initialize()
{
    if (disposed_)
        co_return;
    if (!initializeFuture_.isValid())
        initializeFuture_ = platform::async::SharedTask<void>(media_.initialize());
    const platform::async::SharedTask<void> pending = initializeFuture_;
    QPointer<CallManager> self(this);
    try {
        co_await pending;
    } catch (...) {
        // The next start or answer tries again.
        if (self && self->initializeFuture_.isValid() && self->initializeFuture_.isFinished())
            self->initializeFuture_ = {};
        throw;
    }
}

// -- outgoing --

QCoro::Task<void> CallManager::startVoiceCall(QString roomId, QString peerUserId)
{
    return startCall(std::move(roomId), std::move(peerUserId), false);
}

QCoro::Task<void> CallManager::startVideoCall(QString roomId, QString peerUserId)
{
    return startCall(std::move(roomId), std::move(peerUserId), true);
}

void CallManager::flushEndedState()
{
    if (!endedResetTimer_)
        return;
    endedResetTimer_->cancel();
    endedResetTimer_.reset();
    resetToIdle();
}

void CallManager::lookUpPeer(const QString& room, const QString& userId)
{
    if (!channel_)
        return;
    const std::optional<CallPeerProfile> member = channel_->member(room, userId);
    if (!member)
        return;
    peerName = member->displayName.isEmpty() ? userId : member->displayName;
    peerAvatarUrl = member->avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(member->avatarUrl);
}

QCoro::Task<void> CallManager::startCall(QString room, QString peer, bool video)
{
    flushEndedState();
    if (state != VanuCallState::idle)
        throw std::runtime_error("Already in a call");
    const quint64 before = generation_;
    QPointer<CallManager> self(this);
    co_await initialize();
    if (!self || self->disposed_ || self->generation_ != before || self->state != VanuCallState::idle)
        co_return;
    roomId = room;
    peerUserId = peer;
    isVideo = video;
    if (!signalling_) {
        setState(VanuCallState::ended);
        co_return;
    }
    lookUpPeer(room, peer);
    state = VanuCallState::calling;
    const quint64 generation = ++generation_;
    emit changed();

    std::exception_ptr failure;
    try {
        std::optional<QCoro::Task<void>> signalling;
        if (video)
            signalling.emplace(signalling_->startVideoCall(room, peer));
        else
            signalling.emplace(signalling_->startVoiceCall(room, peer));
        callId_ = signalling_->callId();
        nativeEnded_ = false;
        bindMediaCallback();
        if (callId_ && !callId_->isEmpty()) {
            CallKitService::instance().startOutgoingCall(*callId_, peerAvatarUrl.value_or(QString()),
                peerName.value_or(peer), video, room);
        }
        co_await std::move(*signalling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        calldebug::line(u"❌ Failed to start call: "_s + calldebug::errorText(failure));
        if (self && !self->disposed_ && self->generation_ == generation) {
            const std::optional<QString> callId = self->callId_;
            self->endCall();
            self->abandonSignallingCall(callId);
        }
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    try {
        co_await media_.applyAudioRouting(video);
    } catch (...) {
    }
    if (self && self->isCurrent(generation, self->callId_) && self->state == VanuCallState::calling)
        self->setState(VanuCallState::ringing);
}

QCoro::Task<void> CallManager::abandonSignallingCall(std::optional<QString> callId)
{
    if (!signalling_ || !callId || signalling_->callId() != callId)
        co_return;
    co_await signalling_->hangUp(u"user_hangup"_s);
}

// -- incoming --

void CallManager::handleIncomingCall(QString room, QString callId, QString callerId, bool video)
{
    if (disposed_)
        return;
    flushEndedState();
    ++generation_;
    callId_ = callId;
    nativeEnded_ = false;
    bindMediaCallback();
    roomId = room;
    peerUserId = callerId;
    isVideo = video;
    lookUpPeer(room, callerId);
    setState(VanuCallState::incoming);
}

QCoro::Task<void> CallManager::answerCall(bool video)
{
    if (state != VanuCallState::incoming)
        throw std::runtime_error("No incoming call to answer");
    const quint64 generation = generation_;
    const std::optional<QString> callId = callId_;
    QPointer<CallManager> self(this);
    co_await initialize();
    if (!self || !self->isCurrent(generation, callId) || self->state != VanuCallState::incoming)
        co_return;
    setState(VanuCallState::connecting);
    std::exception_ptr failure;
    try {
        co_await signalling_->answerCall(video);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        calldebug::line(u"❌ Failed to answer call: "_s + calldebug::errorText(failure));
        if (self && self->isCurrent(generation, callId)) {
            self->endCall();
            self->abandonSignallingCall(callId);
        }
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    try {
        co_await media_.applyAudioRouting(video);
    } catch (...) {
    }
}

QCoro::Task<void> CallManager::rejectCall()
{
    if (!signalling_)
        co_return;
    co_await signalling_->rejectCall();
}

QCoro::Task<void> CallManager::hangUp()
{
    if (!signalling_) {
        endCall();
        co_return;
    }
    co_await signalling_->hangUp(u"user_hangup"_s);
}

QCoro::Task<void> CallManager::hangUpUnanswered()
{
    if (!signalling_) {
        endCall();
        co_return;
    }
    co_await signalling_->hangUp(u"invite_timeout"_s);
}

// -- connection --

void CallManager::handleCallConnected(QString callId, bool reportNative)
{
    if (disposed_ || callId_ != callId || isTerminal(state))
        return;
    if (!connectedAt)
        connectedAt = clock_.now();
    state = VanuCallState::connected;
    startDurationTimer();
    if (reportNative && signalling_ && signalling_->callId())
        CallKitService::instance().reportCallConnected(*signalling_->callId());
    emit changed();
}

void CallManager::startDurationTimer()
{
    if (!connectedAt)
        connectedAt = clock_.now();
    if (durationTimer_)
        durationTimer_->cancel();
    QPointer<CallManager> self(this);
    const quint64 generation = generation_;
    const std::optional<QString> callId = callId_;
    std::shared_ptr<std::function<void()>> tick = std::make_shared<std::function<void()>>();
    *tick = [self, generation, callId, weak = std::weak_ptr<std::function<void()>>(tick)] {
        if (!self || !self->isCurrent(generation, callId) || !self->connectedAt)
            return;
        emit self->changed();
        if (auto next = weak.lock(); next && self && self->durationTimer_)
            self->durationTimer_ = self->clock_.startTimer(kDurationTick, [next] { (*next)(); });
    };
    durationTimer_ = clock_.startTimer(kDurationTick, [tick] { (*tick)(); });
}

void CallManager::cancelInterruptionTimers()
{
    if (iceRestartTimer_)
        iceRestartTimer_->cancel();
    iceRestartTimer_.reset();
    if (reconnectDeadlineTimer_)
        reconnectDeadlineTimer_->cancel();
    reconnectDeadlineTimer_.reset();
}

void CallManager::handleConnectionInterrupted()
{
    if (isTerminal(state))
        return;
    if (state != VanuCallState::reconnecting)
        setState(VanuCallState::reconnecting);
    const quint64 generation = generation_;
    const std::optional<QString> callId = callId_;
    QPointer<CallManager> self(this);
    if (!iceRestartTimer_) {
        iceRestartTimer_ = clock_.startTimer(kIceRestartDelay, [self, generation, callId] {
            if (!self || !self->isCurrent(generation, callId))
                return;
            self->iceRestartTimer_.reset();
            if (self->state == VanuCallState::reconnecting && !self->iceRestartInFlight_)
                self->performIceRestart();
        });
    }
    if (!reconnectDeadlineTimer_) {
        reconnectDeadlineTimer_ = clock_.startTimer(kReconnectDeadline, [self, generation, callId] {
            if (!self || !self->isCurrent(generation, callId))
                return;
            self->reconnectDeadlineTimer_.reset();
            if (self->state != VanuCallState::connected && !isTerminal(self->state) && self->signalling_)
                self->signalling_->hangUp(u"ice_failed"_s);
        });
    }
}

QCoro::Task<void> CallManager::performIceRestart()
{
    iceRestartInFlight_ = true;
    const quint64 generation = generation_;
    const std::optional<QString> callId = callId_;
    QPointer<CallManager> self(this);
    try {
        std::optional<SessionDescription> offer = co_await media_.restartIce();
        if (!self || !self->isCurrent(generation, callId) || self->state != VanuCallState::reconnecting)
            co_return;
        if (!offer) {
            calldebug::line(u"⚠️ ICE restart gave no offer; waiting for the reconnect deadline"_s);
            co_return;
        }
        co_await self->signalling_->sendNegotiate(*offer);
    } catch (...) {
        calldebug::line(u"⚠️ ICE restart failed: "_s + calldebug::errorText(std::current_exception()));
    }
}

void CallManager::handleConnectionRecovered()
{
    if (disposed_ || isTerminal(state) || !callId_)
        return;
    cancelInterruptionTimers();
    iceRestartInFlight_ = false;
    if (state != VanuCallState::connected) {
        state = VanuCallState::connected;
        startDurationTimer();
        emit changed();
    }
}

// -- ending --

void CallManager::handleCallFinished(QString callId)
{
    if (disposed_ || callId_ != callId)
        return;
    endCall();
}

void CallManager::endNative()
{
    if (nativeEnded_ || !callId_)
        return;
    nativeEnded_ = true;
    CallKitService::instance().endCall(*callId_);
}

void CallManager::endCall()
{
    if (state == VanuCallState::idle || state == VanuCallState::ended)
        return;
    if (durationTimer_)
        durationTimer_->cancel();
    durationTimer_.reset();
    cancelInterruptionTimers();
    iceRestartInFlight_ = false;
    endNative();
    setState(VanuCallState::ended);
    if (endedResetTimer_)
        endedResetTimer_->cancel();
    const quint64 generation = generation_;
    const std::optional<QString> callId = callId_;
    QPointer<CallManager> self(this);
    endedResetTimer_ = clock_.startTimer(kEndedReset, [self, generation, callId] {
        if (self && self->isCurrent(generation, callId))
            self->resetToIdle();
    });
}

void CallManager::resetToIdle()
{
    endedResetTimer_.reset();
    cancelInterruptionTimers();
    iceRestartInFlight_ = false;
    callId_.reset();
    roomId.reset();
    peerUserId.reset();
    peerName.reset();
    peerAvatarUrl.reset();
    connectedAt.reset();
    isVideo = false;
    setState(VanuCallState::idle);
}

// -- media controls --

void CallManager::toggleMute()
{
    media_.toggleMute();
    emit changed();
}

QCoro::Task<void> CallManager::toggleSpeaker()
{
    QPointer<CallManager> self(this);
    co_await media_.toggleSpeaker();
    if (self)
        emit self->changed();
}

void CallManager::toggleCamera()
{
    media_.toggleVideo();
    emit changed();
}

QCoro::Task<void> CallManager::switchCamera()
{
    QPointer<CallManager> self(this);
    co_await media_.switchCamera();
    if (self)
        emit self->changed();
}

QCoro::Task<void> CallManager::toggleScreenShare()
{
    QPointer<CallManager> self(this);
    if (media_.isScreenSharing)
        co_await media_.stopScreenShare();
    else
        co_await media_.startScreenShare();
    if (self)
        emit self->changed();
}

bool CallManager::isMuted() const { return !media_.isAudioEnabled; }
bool CallManager::isSpeakerOn() const { return media_.isSpeakerOn; }
bool CallManager::isCameraOff() const { return !media_.isVideoEnabled; }
bool CallManager::isScreenSharing() const { return media_.isScreenSharing; }

std::optional<QString> CallManager::currentCallId() const
{
    return signalling_ ? signalling_->callId() : std::nullopt;
}

void CallManager::didChangeAppLifecycleState(bool resumed)
{
    if (resumed && !disposed_)
        CallKitService::instance().reconcileActiveCalls();
}

void CallManager::dispose()
{
    if (disposed_)
        return;
    endNative();
    if (channel_)
        teardownCallKitCallbacks();
    disposed_ = true;
    ++generation_;
    if (channel_)
        disconnect(lifecycleConnection_);
    for (auto* timer : {&durationTimer_, &endedResetTimer_, &iceRestartTimer_, &reconnectDeadlineTimer_}) {
        if (*timer)
            (*timer)->cancel();
        timer->reset();
    }
    if (signalling_)
        signalling_->dispose();
    // The media callbacks stay: they check that this manager is disposed before they act, and a successor may
    // have bound its own already.
    [](WebRTCService& media) -> QCoro::Task<void> {
        try {
            co_await media.dispose();
        } catch (...) {
            calldebug::line(u"⚠️ Media dispose failed: "_s + calldebug::errorText(std::current_exception()));
        }
    }(media_);
}

// -- providers --

const platform::state::Provider<qint64> matrixSessionGenerationProvider([](platform::state::Ref& ref) {
    ref.watch(matrixCurrentStateProvider);
    MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
    return session ? session->sessionGeneration() : qint64(0);
});

namespace {

// The session's client as a value. A client that comes without a new generation (a restored session, a sign-in
// after start-up) gets a manager of its own too; a state change that keeps the client rebuilds nothing.
const platform::state::Provider<matrix::Client*> callSessionClientProvider([](platform::state::Ref& ref) {
    ref.watch(matrixCurrentStateProvider);
    MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
    return session ? session->currentClient() : nullptr;
});

} // namespace

const platform::state::NotifierProvider<CallManager> callManagerProvider([](platform::state::Ref& ref) {
    ref.watch(matrixSessionGenerationProvider);
    matrix::Client* client = ref.watch(callSessionClientProvider);
    return std::make_unique<CallManager>(client);
});

const platform::state::Provider<VanuCallState> callStateProvider([](platform::state::Ref& ref) {
    return ref.watch(callManagerProvider).state;
});

const platform::state::Provider<bool> isInCallProvider([](platform::state::Ref& ref) {
    return ref.watch(callManagerProvider).state != VanuCallState::idle;
});

const platform::state::Provider<WebRTCService*> webrtcServiceProvider([](platform::state::Ref&) {
    return &WebRTCService::instance();
});

} // namespace zv
