#include "features/voice_views/voice_face_states.h"

#include "core/matrix/voice/voice_message_service.h"

namespace zv {

VoiceFaceStates& VoiceFaceStates::instance()
{
    static VoiceFaceStates states;
    return states;
}

VoicePlayerFaceState VoiceFaceStates::initialFace(const TimelineMessage& message, bool isMe)
{
    VoicePlayerFaceState face;
    face.isMe = isMe;
    if (message.audioWaveform && !message.audioWaveform->empty())
        face.waveform = *message.audioWaveform;
    else
        face.waveform = VoiceMessageService::generateVisualWaveform(message.eventId);
    face.durationMs = std::max<qint64>(0, message.audioDurationMs.value_or(0));
    return face;
}

VoicePlayerFaceState VoiceFaceStates::stateFor(const TimelineMessage& message, bool isMe)
{
    if (const VoicePlayerFaceState* kept = faces_.object(message.eventId)) {
        VoicePlayerFaceState face = *kept;
        face.isMe = isMe;
        return face;
    }
    VoicePlayerFaceState face = initialFace(message, isMe);
    if (!message.eventId.isEmpty())
        faces_.insert(message.eventId, new VoicePlayerFaceState(face));
    return face;
}

void VoiceFaceStates::keep(const QString& eventId, const VoicePlayerFaceState& face)
{
    if (eventId.isEmpty())
        return;
    auto* kept = new VoicePlayerFaceState(face);
    kept->loading = false;
    kept->playing = false;
    kept->transcribing = false;
    kept->paintsTranscriptText = true;
    faces_.insert(eventId, kept);
    emit changed(eventId);
}

size_t VoiceFaceStates::heightKey(const QString& eventId) const
{
    const VoicePlayerFaceState* kept = faces_.object(eventId);
    if (!kept)
        return 0;
    return qHashMulti(1, kept->transcriptShown, kept->transcript.value_or(QString()), kept->transcribing);
}

} // namespace zv
