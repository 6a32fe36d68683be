#include "core/voip_media/engine_webrtc_service.h"

#include "core/services/app_log_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::webrtc::MediaStreamTrackPtr;
using platform::webrtc::PeerConnectionPtr;

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

void console(const QString& line)
{
    qDebug().noquote() << line;
}

// A QFuture<void> awaited; its stored failure rethrown.
QCoro::Task<void> awaitVoid(QFuture<void> future)
{
    co_await future;
    future.waitForFinished();
}

// The engine's error type name of a failure ("NotAllowedError", "CallEndedError").
QString errorTypeOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::webrtc::WebRtcError& error) {
        return error.name();
    } catch (const CallEndedError&) {
        return u"CallEndedError"_s;
    } catch (const std::exception&) {
        return u"Exception"_s;
    } catch (...) {
        return u"Unknown"_s;
    }
}

QString textOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return errorText(error);
    } catch (...) {
        return u"unknown error"_s;
    }
}

nlohmann::json preferredConstraints(bool video)
{
    nlohmann::json constraints;
    constraints["audio"] = {{"echoCancellation", true}, {"noiseSuppression", true}, {"autoGainControl", true}};
    if (video) {
        constraints["video"] = {
            {"facingMode", "user"},
            {"mandatory", {{"minWidth", "640"}, {"minHeight", "480"}, {"idealWidth", "1280"}, {"idealHeight", "720"},
                              {"minFrameRate", "24"}, {"idealFrameRate", "30"}}},
            {"optional", nlohmann::json::array()},
        };
    } else {
        constraints["video"] = false;
    }
    return constraints;
}

nlohmann::json simpleConstraints(bool video)
{
    nlohmann::json constraints;
    constraints["audio"] = true;
    if (video)
        constraints["video"] = {{"facingMode", "user"}};
    else
        constraints["video"] = false;
    return constraints;
}

nlohmann::json descriptionOptions(bool video)
{
    return {{"offerToReceiveAudio", true}, {"offerToReceiveVideo", video}};
}

} // namespace

EngineWebRTCService::EngineWebRTCService(Dependencies dependencies)
    : dependencies_(std::move(dependencies))
{
}

EngineWebRTCService::~EngineWebRTCService() = default;

platform::webrtc::WebRtcEngine& EngineWebRTCService::engine()
{
    if (dependencies_.engine)
        return dependencies_.engine();
    return *platform::registry().require<platform::webrtc::WebRtcEngine>(platform::names::webrtc);
}

void EngineWebRTCService::diag(const QString& code, const QString& text)
{
    AppLogService::info(u"[%1] %2"_s.arg(code, text), u"VOIP-DIAG"_s);
}

void EngineWebRTCService::ensureCurrent(int generation, const PeerConnectionPtr& connection) const
{
    if (generation != sessionGeneration_ || (connection && connection != peerConnection_))
        throw CallEndedError();
}

// -- lifecycle --

QCoro::Task<void> EngineWebRTCService::initialize()
{
    if (renderersInitialized_)
        co_return;
    try {
        localRenderer_.initialize();
        remoteRenderer_.initialize();
    } catch (const std::exception& error) {
        console(u"❌ WebRTC initialization failed: "_s + errorText(error));
        throw;
    }
    renderersInitialized_ = true;
    console(u"✅ WebRTC Service initialized"_s);
}

QCoro::Task<void> EngineWebRTCService::dispose()
{
    co_await hangUp();
    localRenderer_.dispose();
    remoteRenderer_.dispose();
    renderersInitialized_ = false;
    console(u"🔄 WebRTC Service disposed"_s);
}

// -- ICE configuration --

QCoro::Task<nlohmann::json> EngineWebRTCService::buildIceConfiguration()
{
    TurnCredentialsService* turn = dependencies_.turnCredentials;
    if (!turn)
        turn = &TurnCredentialsService::instance();
    nlohmann::json servers = nlohmann::json::array();
    for (const QString& url : turn->hosts().stunUrls())
        servers.push_back({{"urls", url.toStdString()}});
    try {
        const std::optional<TurnCredentials> credentials = co_await turn->getCredentials();
        if (!credentials) {
            console(u"⚠️ Không có TURN credentials — chỉ dùng STUN (P2P trực tiếp)"_s);
        } else {
            const platform::webrtc::IceServer entry = credentials->toIceServer();
            nlohmann::json urls = nlohmann::json::array();
            for (const QString& url : entry.urls)
                urls.push_back(url.toStdString());
            nlohmann::json server = {{"urls", urls}};
            if (credentials->source != u"stun_only"_s) {
                server["username"] = entry.username.toStdString();
                server["credential"] = entry.credential.toStdString();
            }
            servers.push_back(server);
            console(u"🔐 TURN relay sẵn sàng (nguồn: %1, hết hạn: %2)"_s.arg(credentials->source,
                credentials->expiresAt.toString(Qt::ISODate)));
        }
    } catch (const std::exception& error) {
        console(u"⚠️ Lỗi nạp TURN credentials, tiếp tục với STUN: "_s + errorText(error));
    }
    co_return nlohmann::json {{"iceServers", servers}, {"sdpSemantics", "unified-plan"}, {"iceCandidatePoolSize", 10}};
}

platform::webrtc::RtcConfiguration EngineWebRTCService::rtcConfigurationFromMap(const nlohmann::json& map)
{
    platform::webrtc::RtcConfiguration configuration;
    for (const auto& server : map.value("iceServers", nlohmann::json::array())) {
        if (!server.is_object())
            continue;
        platform::webrtc::IceServer entry;
        const auto urls = server.value("urls", nlohmann::json());
        if (urls.is_string())
            entry.urls.append(QString::fromStdString(urls.get<std::string>()));
        for (const auto& url : urls.is_array() ? urls : nlohmann::json::array())
            if (url.is_string())
                entry.urls.append(QString::fromStdString(url.get<std::string>()));
        entry.username = QString::fromStdString(server.value("username", std::string()));
        entry.credential = QString::fromStdString(server.value("credential", std::string()));
        configuration.iceServers.push_back(entry);
    }
    configuration.relayOnly = map.value("iceTransportPolicy", std::string()) == "relay";
    return configuration;
}

// -- connections --

QCoro::Task<PeerConnectionPtr> EngineWebRTCService::createPeerConnection(bool keepQueuedCandidates)
{
    remoteDescriptionSet_ = false;
    // Candidates that came while an incoming call rang belong to the call being answered: they wait for its
    // offer. Any other new connection starts without them.
    if (!keepQueuedCandidates)
        pendingRemoteCandidates_.clear();
    nlohmann::json map;
    if (dependencies_.iceConfiguration)
        map = co_await dependencies_.iceConfiguration();
    else
        map = co_await buildIceConfiguration();
    const platform::webrtc::RtcConfiguration configuration = rtcConfigurationFromMap(map);
    PeerConnectionPtr connection = engine().createPeerConnection(configuration);
    attachHandlers(connection);
    co_return connection;
}

void EngineWebRTCService::attachHandlers(const PeerConnectionPtr& connection)
{
    std::weak_ptr<platform::webrtc::PeerConnection> weak = connection;
    platform::webrtc::PeerConnection::Handlers handlers;
    handlers.iceCandidate = [this, weak](const IceCandidate& candidate) {
        if (!owns(weak.lock()))
            return;
        const QString text = candidate.candidate.value_or(QString()).trimmed();
        if (text.isEmpty())
            return;
        if (text.contains(u" typ relay"_s))
            console(u"🛰️ Đã thu được RELAY candidate (TURN hoạt động)"_s);
        gatheredCandidates_.push_back(candidate);
        if (onIceCandidate)
            onIceCandidate(candidate);
    };
    handlers.iceConnectionState = [this, weak](const QString& state) {
        if (!owns(weak.lock()))
            return;
        diag(u"ICE_STATE"_s, state);
        console(u"🔗 ICE Connection State: "_s + state);
        if (state == u"connected"_s || state == u"completed"_s) {
            applyAudioRouting();
            if (onConnectionStateChange)
                onConnectionStateChange(PeerConnectionState::connected);
        } else if (state == u"disconnected"_s) {
            if (onConnectionStateChange)
                onConnectionStateChange(PeerConnectionState::disconnected);
        } else if (state == u"failed"_s) {
            if (onConnectionStateChange)
                onConnectionStateChange(PeerConnectionState::failed);
        }
    };
    handlers.connectionState = [this, weak](const QString& state) {
        if (!owns(weak.lock()))
            return;
        diag(u"PC_STATE"_s, state);
        console(u"📡 Connection State: "_s + state);
        const auto parsed = peerConnectionStateFromString(state);
        if (parsed == PeerConnectionState::connected)
            applyAudioRouting();
        if (parsed && onConnectionStateChange)
            onConnectionStateChange(*parsed);
    };
    handlers.track = [this, weak](const MediaStreamTrackPtr& track, const std::vector<MediaStreamPtr>& streams) {
        if (!owns(weak.lock()))
            return;
        onRemoteTrack(track, streams);
    };
    connection->setHandlers(std::move(handlers));
}

void EngineWebRTCService::onRemoteTrack(const MediaStreamTrackPtr& track, const std::vector<MediaStreamPtr>& streams)
{
    diag(u"REMOTE_TRACK"_s, u"kind=%1 streams=%2"_s.arg(track->kind()).arg(streams.size()));
    console(u"🎬 Track received: %1 (streams: %2)"_s.arg(track->kind()).arg(streams.size()));
    try {
        track->setEnabled(true);
        if (track->kind() == u"audio"_s)
            track->setVolume(1.0);
    } catch (const std::exception&) {
    }
    if (!streams.empty()) {
        const MediaStreamPtr& named = streams.front();
        if (!remoteStream_) {
            remoteStream_ = named;
        } else if (remoteStream_->id() != named->id()) {
            try {
                remoteStream_->addTrack(track);
            } catch (const std::exception&) {
                remoteStream_ = named;
            }
        }
    } else {
        if (!remoteStream_) {
            try {
                remoteStream_ = engine().createLocalMediaStream(u"vanu_remote_stream"_s);
            } catch (const std::exception& error) {
                console(u"⚠️ Không tạo được remote MediaStream dự phòng: "_s + errorText(error));
            }
        }
        if (remoteStream_) {
            try {
                remoteStream_->addTrack(track);
            } catch (const std::exception&) {
            }
        }
    }
    if (!remoteStream_)
        return;
    for (const auto& held : remoteStream_->tracks()) {
        try {
            held->setEnabled(true);
        } catch (const std::exception&) {
        }
    }
    remoteRenderer_.setSrcObject(remoteStream_);
    if (onRemoteStream)
        onRemoteStream(remoteStream_);
}

// -- capture --

QCoro::Task<MediaStreamPtr> EngineWebRTCService::captureOnce(nlohmann::json constraints)
{
    QFuture<MediaStreamPtr> future = engine().getUserMedia(constraints);
    co_await future;
    co_return future.result();
}

QCoro::Task<MediaStreamPtr> EngineWebRTCService::getUserMedia(bool video)
{
    audioRouteTouched_ = true;
    QString flag = u"video=false"_s;
    if (video)
        flag = u"video=true"_s;
    MediaStreamPtr stream;
    std::exception_ptr preferredFailure;
    try {
        stream = co_await captureOnce(preferredConstraints(video));
        diag(u"LOCAL_MEDIA_OK"_s, u"%1 tracks=%2"_s.arg(flag).arg(stream->tracks().size()));
        console(u"📹 Got local stream: "_s + stream->id());
    } catch (...) {
        preferredFailure = std::current_exception();
    }
    if (!stream) {
        console(u"⚠️ Error getting preferred media constraints: %1, trying simple constraints"_s.arg(textOf(preferredFailure)));
        diag(u"LOCAL_MEDIA_PREFERRED_FAIL"_s, u"%1 type=%2"_s.arg(flag, errorTypeOf(preferredFailure)));
        std::exception_ptr simpleFailure;
        try {
            stream = co_await captureOnce(simpleConstraints(video));
            diag(u"LOCAL_MEDIA_FALLBACK_OK"_s, u"%1 tracks=%2"_s.arg(flag).arg(stream->tracks().size()));
            console(u"📹 Got local stream with fallback: "_s + stream->id());
        } catch (...) {
            simpleFailure = std::current_exception();
        }
        if (!stream) {
            diag(u"LOCAL_MEDIA_FALLBACK_FAIL"_s, u"%1 type=%2"_s.arg(flag, errorTypeOf(simpleFailure)));
            if (!video)
                std::rethrow_exception(simpleFailure);
            console(u"⚠️ Video capture failed: %1, falling back to audio-only"_s.arg(textOf(simpleFailure)));
            stream = co_await captureOnce(simpleConstraints(false));
            diag(u"LOCAL_MEDIA_AUDIO_ONLY_OK"_s, u"tracks=%1"_s.arg(stream->tracks().size()));
        }
    }
    for (const auto& track : stream->audioTracks())
        track->setEnabled(isAudioEnabled);
    for (const auto& track : stream->videoTracks())
        track->setEnabled(isVideoEnabled);
    co_return stream;
}

void EngineWebRTCService::releaseStream(const MediaStreamPtr& stream)
{
    if (!stream)
        return;
    for (const auto& track : stream->tracks())
        track->stop();
    stream->dispose();
}

// -- call set-up --

QCoro::Task<PeerConnectionPtr> EngineWebRTCService::prepareCall(int generation, bool video, bool answering)
{
    co_await initialize();
    ensureCurrent(generation, nullptr);

    PeerConnectionPtr connection = co_await createPeerConnection(answering);
    if (generation != sessionGeneration_) {
        connection->close();
        throw CallEndedError();
    }
    peerConnection_ = connection;
    gatheredCandidates_.clear();

    MediaStreamPtr stream = co_await getUserMedia(video);
    if (generation != sessionGeneration_ || connection != peerConnection_) {
        releaseStream(stream);
        throw CallEndedError();
    }
    localStream_ = stream;

    co_await applyAudioRouting(video);
    ensureCurrent(generation, connection);

    for (const auto& track : stream->tracks()) {
        try {
            track->setEnabled(true);
        } catch (const std::exception&) {
        }
        connection->addTrack(track, stream);
        ensureCurrent(generation, connection);
    }
    localRenderer_.setSrcObject(stream);
    if (onLocalStream)
        onLocalStream(stream);
    co_return connection;
}

QCoro::Task<SessionDescription> EngineWebRTCService::createOffer(bool video)
{
    const int generation = ++sessionGeneration_;
    isAudioEnabled = true;
    isVideoEnabled = video;
    isSpeakerOn = video;
    PeerConnectionPtr connection = co_await prepareCall(generation, video, false);

    QFuture<SessionDescription> made = connection->createOffer(descriptionOptions(video));
    co_await made;
    const SessionDescription offer = made.result();
    ensureCurrent(generation, connection);
    co_await awaitVoid(connection->setLocalDescription(offer));
    ensureCurrent(generation, connection);
    isVideoEnabled = video;
    console(u"📤 Created offer SDP"_s);
    co_return offer;
}

QCoro::Task<SessionDescription> EngineWebRTCService::createAnswer(SessionDescription offer, bool video)
{
    const int generation = ++sessionGeneration_;
    isAudioEnabled = true;
    isVideoEnabled = video;
    isSpeakerOn = video;
    PeerConnectionPtr connection = co_await prepareCall(generation, video, true);

    const SessionDescription answer = co_await answerOffer(generation, connection, offer, video);
    isVideoEnabled = video;
    console(u"📥 Created answer SDP"_s);
    co_return answer;
}

QCoro::Task<SessionDescription> EngineWebRTCService::answerOffer(int generation, PeerConnectionPtr connection,
    SessionDescription offer, bool video)
{
    co_await awaitVoid(connection->setRemoteDescription(offer));
    ensureCurrent(generation, connection);
    remoteDescriptionSet_ = true;
    co_await drainPendingIceCandidates();
    ensureCurrent(generation, connection);
    QFuture<SessionDescription> made = connection->createAnswer(descriptionOptions(video));
    co_await made;
    const SessionDescription answer = made.result();
    ensureCurrent(generation, connection);
    co_await awaitVoid(connection->setLocalDescription(answer));
    ensureCurrent(generation, connection);
    co_return co_await withHostCandidates(generation, connection, answer);
}

SessionDescription EngineWebRTCService::withCandidates(SessionDescription description,
    const std::vector<IceCandidate>& candidates)
{
    const bool crlf = description.sdp.contains(u"\r\n"_s);
    QStringList lines = description.sdp.split(crlf ? u"\r\n"_s : u"\n"_s);
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    std::vector<qsizetype> sectionEnds;  // the index just past each media section's last line
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(u"m="_s)) {
            if (!sectionEnds.empty())
                sectionEnds.back() = i;
            sectionEnds.push_back(lines.size());
        }
    }
    std::vector<QStringList> added(sectionEnds.size());
    for (const IceCandidate& candidate : candidates) {
        const QString text = candidate.candidate.value_or(QString()).trimmed();
        if (text.isEmpty() || text.contains(u'\n') || text.contains(u'\r') || !candidate.sdpMLineIndex)
            continue;
        const int index = *candidate.sdpMLineIndex;
        if (index < 0 || std::size_t(index) >= sectionEnds.size())
            continue;
        const QString line = text.startsWith(u"a="_s) ? text : u"a="_s + text;
        QStringList& section = added[std::size_t(index)];
        if (!lines.contains(line) && !section.contains(line))
            section.append(line);
    }
    for (std::size_t section = sectionEnds.size(); section-- > 0;) {
        for (qsizetype k = added[section].size(); k-- > 0;)
            lines.insert(sectionEnds[section], added[section][k]);
    }
    lines.append(QString());
    description.sdp = lines.join(crlf ? u"\r\n"_s : u"\n"_s);
    return description;
}

QCoro::Task<SessionDescription> EngineWebRTCService::withHostCandidates(int generation, PeerConnectionPtr connection,
    SessionDescription description)
{
    // Gathering starts with the local description; the host candidates follow within a millisecond or two, the
    // relay's only after its allocation, which is not waited for.
    for (int waited = 0; gatheredCandidates_.empty() && waited < kHostCandidateWaitMs; ++waited) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        ensureCurrent(generation, connection);
    }
    if (!gatheredCandidates_.empty()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));  // the rest of the burst, queued behind the first
        ensureCurrent(generation, connection);
    }
    co_return withCandidates(std::move(description), gatheredCandidates_);
}

QCoro::Task<void> EngineWebRTCService::setRemoteDescription(SessionDescription description)
{
    PeerConnectionPtr connection = peerConnection_;
    if (connection)
        co_await awaitVoid(connection->setRemoteDescription(description));
    remoteDescriptionSet_ = true;
    co_await drainPendingIceCandidates();
    console(u"📥 Remote description set"_s);
}

QCoro::Task<std::optional<SessionDescription>> EngineWebRTCService::answerRenegotiation(SessionDescription offer, bool video)
{
    PeerConnectionPtr connection = peerConnection_;
    if (!connection)
        co_return std::nullopt;
    const int generation = sessionGeneration_;
    try {
        const SessionDescription answer = co_await answerOffer(generation, connection, offer, video);
        console(u"🔄 Đã tạo answer thương lượng lại trên kết nối hiện tại"_s);
        co_return answer;
    } catch (const std::exception& error) {
        console(u"⚠️ Không tạo được answer thương lượng lại: "_s + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<void> EngineWebRTCService::addIceCandidate(IceCandidate candidate)
{
    const QString text = candidate.candidate.value_or(QString()).trimmed();
    if (text.isEmpty())
        co_return;
    PeerConnectionPtr connection = peerConnection_;
    if (!connection || !remoteDescriptionSet_) {
        pendingRemoteCandidates_.push_back(candidate);
        console(u"🧊 Queued remote ICE candidate (waiting for remote description)"_s);
        co_return;
    }
    try {
        co_await awaitVoid(connection->addIceCandidate(candidate));
        console(u"🧊 Added remote ICE candidate"_s);
    } catch (const std::exception& error) {
        console(u"⚠️ Failed to add ICE candidate: "_s + errorText(error));
    }
}

QCoro::Task<void> EngineWebRTCService::drainPendingIceCandidates()
{
    PeerConnectionPtr connection = peerConnection_;
    if (!connection || !remoteDescriptionSet_)
        co_return;
    const std::vector<IceCandidate> queued = std::exchange(pendingRemoteCandidates_, {});
    for (const IceCandidate& candidate : queued) {
        try {
            co_await awaitVoid(connection->addIceCandidate(candidate));
        } catch (const std::exception& error) {
            console(u"⚠️ Failed to add queued ICE candidate: "_s + errorText(error));
        }
    }
    if (!queued.empty())
        console(u"🧊 Flushed %1 queued remote ICE candidates"_s.arg(queued.size()));
}

QCoro::Task<std::optional<SessionDescription>> EngineWebRTCService::restartIce()
{
    PeerConnectionPtr connection = peerConnection_;
    if (!connection)
        co_return std::nullopt;
    const int generation = sessionGeneration_;
    try {
        const nlohmann::json options = {{"iceRestart", true}, {"offerToReceiveAudio", true}, {"offerToReceiveVideo", isVideoEnabled}};
        QFuture<SessionDescription> made = connection->createOffer(options);
        co_await made;
        const SessionDescription offer = made.result();
        ensureCurrent(generation, connection);
        co_await awaitVoid(connection->setLocalDescription(offer));
        ensureCurrent(generation, connection);
        console(u"🔄 Đã tạo offer ICE restart"_s);
        co_return offer;
    } catch (const std::exception& error) {
        console(u"⚠️ Không tạo được offer ICE restart: "_s + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<void> EngineWebRTCService::hangUp()
{
    const int generation = ++sessionGeneration_;
    const bool routeTouched = std::exchange(audioRouteTouched_, false);
    MediaStreamPtr local = std::exchange(localStream_, nullptr);
    MediaStreamPtr remote = std::exchange(remoteStream_, nullptr);
    MediaStreamPtr screen = std::exchange(screenStream_, nullptr);
    PeerConnectionPtr connection = std::exchange(peerConnection_, nullptr);
    // The ended call's candidates never reach the next one.
    pendingRemoteCandidates_.clear();
    remoteDescriptionSet_ = false;
    if (renderersInitialized_) {
        localRenderer_.setSrcObject(nullptr);
        remoteRenderer_.setSrcObject(nullptr);
    }
    if (routeTouched)
        setSpeakerphone(false);
    releaseStream(local);
    if (screen != local)
        releaseStream(screen);
    if (remote != local)
        releaseStream(remote);
    if (connection)
        connection->close();
    if (generation == sessionGeneration_) {
        isScreenSharing = false;
        isAudioEnabled = true;
        isVideoEnabled = true;
        isSpeakerOn = true;
        console(u"📵 Call ended"_s);
    }
    co_return;
}

// -- controls --

void EngineWebRTCService::toggleMute()
{
    if (!localStream_)
        return;
    const auto tracks = localStream_->audioTracks();
    for (const auto& track : tracks)
        track->setEnabled(!track->enabled());
    isAudioEnabled = !tracks.empty() && tracks.front()->enabled();
    console(isAudioEnabled ? u"🎤 Microphone enabled"_s : u"🎤 Microphone muted"_s);
}

void EngineWebRTCService::toggleVideo()
{
    if (!localStream_)
        return;
    const auto tracks = localStream_->videoTracks();
    for (const auto& track : tracks)
        track->setEnabled(!track->enabled());
    isVideoEnabled = !tracks.empty() && tracks.front()->enabled();
    console(isVideoEnabled ? u"📹 Camera enabled"_s : u"📹 Camera disabled"_s);
    localRenderer_.refresh();
    emit localRenderer_.frameChanged();
}

void EngineWebRTCService::setSpeakerphone(bool on)
{
    try {
        engine().setSpeakerphoneOn(on);
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> EngineWebRTCService::toggleSpeaker()
{
    isSpeakerOn = !isSpeakerOn;
    audioRouteTouched_ = true;
    setSpeakerphone(isSpeakerOn);
    if (isSpeakerOn)
        console(u"🔊 Speaker ON"_s);
    else
        console(u"🔊 Speaker OFF"_s);
    co_return;
}

QCoro::Task<void> EngineWebRTCService::applyAudioRouting(std::optional<bool> speakerOn)
{
    isSpeakerOn = speakerOn.value_or(isSpeakerOn);
    audioRouteTouched_ = true;
    setSpeakerphone(isSpeakerOn);
    co_return;
}

QCoro::Task<void> EngineWebRTCService::switchCamera()
{
    if (!localStream_ || localStream_->videoTracks().empty())
        co_return;
    localStream_->videoTracks().front()->switchCamera();
    console(u"📷 Camera switched"_s);
}

bool EngineWebRTCService::sendsVideo(const platform::webrtc::PeerConnection& connection)
{
    for (const auto& sender : connection.senders()) {
        const auto sent = sender->track();
        if (sent && sent->kind() == u"video"_s)
            return true;
    }
    return false;
}

QCoro::Task<void> EngineWebRTCService::startScreenShare()
{
    if (isScreenSharing)
        co_return;
    MediaStreamPtr screen;
    try {
        PeerConnectionPtr connection = peerConnection_;
        if (!connection)
            throw platform::webrtc::WebRtcError(u"InvalidStateError"_s, u"no call to share the screen in"_s);
        // The screen takes the place of the camera's picture. A call that sends none (a voice call, or a video
        // call whose camera did not start) has no picture to replace: sharing would send nothing at all.
        if (!sendsVideo(*connection))
            throw platform::webrtc::WebRtcError(u"InvalidStateError"_s,
                u"screen: this call sends no picture (no camera), so the screen cannot take its place"_s);
        const nlohmann::json constraints = {{"video", {{"cursor", "always"}}}, {"audio", true}};
        QFuture<MediaStreamPtr> captured = engine().getDisplayMedia(constraints);
        co_await captured;
        screen = captured.result();
        if (!owns(connection))
            throw CallEndedError();
        const auto videoTracks = screen->videoTracks();
        if (videoTracks.empty())
            throw platform::webrtc::WebRtcError(u"NotReadableError"_s, u"screen: the capture has no picture"_s);
        for (const auto& sender : connection->senders()) {
            const auto sent = sender->track();
            if (sent && sent->kind() == u"video"_s)
                sender->replaceTrack(videoTracks.front());
        }
        screenStream_ = screen;
        localRenderer_.setSrcObject(screen);
        isScreenSharing = true;
        console(u"🖥️ Screen sharing started"_s);
    } catch (const std::exception& error) {
        if (screen && screen != screenStream_)
            releaseStream(screen);
        console(u"❌ Screen share failed: "_s + errorText(error));
        throw;
    }
}

QCoro::Task<void> EngineWebRTCService::stopScreenShare()
{
    if (!isScreenSharing)
        co_return;
    try {
        releaseStream(std::exchange(screenStream_, nullptr));
        if (!localStream_ || localStream_->videoTracks().empty()) {
            MediaStreamPtr captured = co_await getUserMedia(true);
            for (const auto& track : captured->audioTracks())
                track->setEnabled(isAudioEnabled);
            for (const auto& track : captured->videoTracks())
                track->setEnabled(isVideoEnabled);
            MediaStreamPtr previous = std::exchange(localStream_, captured);
            if (previous && previous != captured)
                releaseStream(previous);
        }
        const auto camera = localStream_->videoTracks().front();
        camera->setEnabled(isVideoEnabled);
        if (peerConnection_) {
            for (const auto& sender : peerConnection_->senders()) {
                const auto sent = sender->track();
                if (sent && sent->kind() == u"video"_s)
                    sender->replaceTrack(camera);
            }
        }
        localRenderer_.setSrcObject(localStream_);
        isScreenSharing = false;
        console(u"🖥️ Screen sharing stopped"_s);
    } catch (const std::exception& error) {
        console(u"❌ Stop screen share failed: "_s + errorText(error));
    }
}

} // namespace zv
