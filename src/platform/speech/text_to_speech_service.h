#pragma once

#include "platform/services/platform_service.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>

namespace zv::platform {

// What one speech engine reports, on the main thread.
struct SpeechCallbacks {
    // Speaking has begun (true), or it has ended: read to the end, stopped or given up (false).
    std::function<void(bool speaking)> state;
    // The engine could not read; `text` is its own technical description. Speaking, if it had begun, ends.
    std::function<void(const QString& text)> error;
};

// One text-to-speech voice of the system. Rate and pitch are on the scale callers think in: a rate of 0.0 to
// 1.0 with 0.5 the engine's normal speed, a pitch of 0.5 to 2.0 with 1.0 its normal pitch. Destroying it stops
// what it reads.
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;

    // The engine behind the voice ("speechd", "flite").
    virtual QString engineName() const = 0;
    // Whether a voice of `language` (a BCP 47 tag such as "vi-VN") can read; a tag without a region matches any.
    virtual bool isLanguageAvailable(const QString& language) const = 0;
    // Reads with a voice of `language` from now on; the voice stays as it was when there is none.
    virtual void setLanguage(const QString& language) = 0;
    virtual void setRate(double rate) = 0;
    virtual void setPitch(double pitch) = 0;
    // Starts reading `text`; false when the engine refuses it (it is broken or has no voice). True returns
    // before the reading ends; the callbacks tell when it begins and ends.
    virtual bool speak(const QString& text) = 0;
    // Ends the reading under way, if any.
    virtual void stop() = 0;
};

// The system's text-to-speech: makes voices on one of its engines. Main thread only.
class TextToSpeechService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.text_to_speech/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // A voice on `engineName`, or on the system's preferred engine when it is empty; null when that engine
    // cannot be had.
    virtual std::unique_ptr<SpeechEngine> create(SpeechCallbacks callbacks, const QString& engineName = {}) = 0;
    // The engines this system has, the preferred one first.
    virtual QStringList engines() const = 0;
};

// The engines' own scales run from -1 to 1 with 0 as normal, for rate and pitch alike.
inline double engineSpeechRate(double rate)
{
    return std::clamp((rate - 0.5) * 2.0, -1.0, 1.0);
}

inline double engineSpeechPitch(double pitch)
{
    return std::clamp(pitch - 1.0, -1.0, 1.0);
}

} // namespace zv::platform
