#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "features/voice_views/voice_player_face.h"

#include <QCache>
#include <QObject>
#include <QString>

#include <optional>

namespace zv {

// What the voice messages of the conversation showed last, by event id, for the rows painted without a live
// player: a row keeps its time, speed and transcript while scrolled out and when its player is released. Bounded:
// the least recently used entries go first. Main thread only.
class VoiceFaceStates : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCapacity = 200;

    static VoiceFaceStates& instance();

    // The face the message shows: the one kept for it, else a new one from the message (its waveform or the
    // generated bars, its duration).
    VoicePlayerFaceState stateFor(const TimelineMessage& message, bool isMe);
    // Keeps what a player showed (it no longer plays or loads once kept).
    void keep(const QString& eventId, const VoicePlayerFaceState& face);
    // A number that changes when the face's height may change (its transcript box).
    size_t heightKey(const QString& eventId) const;

    static VoicePlayerFaceState initialFace(const TimelineMessage& message, bool isMe);

    // The message a live player draws now; its painted row leaves the face to that player.
    void setLiveEventId(const std::optional<QString>& eventId) { live_ = eventId; }
    bool isLive(const QString& eventId) const { return live_ && *live_ == eventId; }

signals:
    void changed(const QString& eventId);

private:
    QCache<QString, VoicePlayerFaceState> faces_{kCapacity};
    std::optional<QString> live_;
};

} // namespace zv
