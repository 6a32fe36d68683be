#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace zv {

enum class AudioPlayerErrorKind { decryptionFailed, networkError, storageError, unsupportedFormat, corruptedFile, generic };

// "AudioPlayerErrorKind." and the value's name.
QString toString(AudioPlayerErrorKind kind);

// Why a voice message could not be loaded or played: the kind, the Vietnamese sentence shown under the waveform,
// and a short text for the debug log (the failure's type name and a fixed label, or the failure's own text).
struct AudioPlayerErrorInfo
{
    AudioPlayerErrorKind kind = AudioPlayerErrorKind::generic;
    QString message;
    QString technical;

    // "AudioPlayerErrorInfo(kind: <kind>, message: <message>, technical: <technical>)".
    QString toString() const;
    bool operator==(const AudioPlayerErrorInfo&) const = default;
};

// Raised by the voice player for audio it cannot read as a file of its format (no header, cut short).
class AudioFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Sorts any load or play failure of a voice message into a kind: decryption, network, storage, unsupported
// format, corrupted file, else generic. The first rule that matches decides; a rule matches on the failure's
// type (socket and HTTP errors, file-system errors, format and parser errors) or on words in its lower-cased
// text. Stateless; never throws.
class AudioPlayerErrorClassifier
{
public:
    AudioPlayerErrorClassifier() = delete;

    static AudioPlayerErrorInfo classify(const std::exception& failure);
    // A failure caught as anything; one that is no std::exception is classified by its type name alone.
    static AudioPlayerErrorInfo classify(std::exception_ptr failure);
    // A failure known only by its text (its type name is "QString").
    static AudioPlayerErrorInfo classify(const QString& failureText);
};

} // namespace zv
