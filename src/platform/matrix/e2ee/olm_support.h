#pragma once

// Internal helpers shared by the libolm wrappers of this folder; not part of the public interface and never
// included from a public header, so that libolm stays behind the wrappers.

#include "platform/matrix/e2ee/e2ee_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace matrix::e2ee::detail {

// The memory a libolm object lives in. libolm objects hold no pointers of their own, so wiping this block
// when it is released wipes every key the object held. Move-only; the block's address never changes.
class OlmMemory
{
public:
    explicit OlmMemory(std::size_t size);
    ~OlmMemory();
    OlmMemory(OlmMemory&&) noexcept = default;
    OlmMemory& operator=(OlmMemory&&) noexcept = default;

    void* data() { return data_.get(); }

private:
    struct Wiper
    {
        std::size_t size = 0;
        void operator()(unsigned char* block) const;
    };
    std::unique_ptr<unsigned char[], Wiper> data_;
};

// One libolm object in its own memory; cleared and wiped when destroyed. The wrappers hold it through a
// unique_ptr so that their headers need not include libolm.
class OlmObject
{
public:
    template <typename T>
    OlmObject(std::size_t size, T* (*init)(void*), std::size_t (*clear)(T*))
        : memory_(size)
    {
        T* typed = init(memory_.data());
        object_ = typed;
        clear_ = [clear, typed] { clear(typed); };
    }
    ~OlmObject() { clear_(); }
    OlmObject(const OlmObject&) = delete;
    OlmObject& operator=(const OlmObject&) = delete;

    template <typename T>
    T* as() const
    {
        return static_cast<T*>(object_);
    }

private:
    OlmMemory memory_;
    void* object_ = nullptr;
    std::function<void()> clear_;
};

// True when a libolm call returned its error value.
bool failed(std::size_t result);

// Throws E2eeError for a failed libolm call. lastError is libolm's error name for the object (such as
// "BAD_MESSAGE_MAC"), which names the reason and carries no data.
[[noreturn]] void throwOlmError(const char* operation, const char* lastError);

// Throws E2eeError(BadPickle) for a failed unpickle call, whatever libolm's reason (wrong key, bad base64,
// truncated or unknown data): for the caller all of these mean the stored pickle cannot be used.
[[noreturn]] void throwPickleError(const char* operation, const char* lastError);

// Throws E2eeError(InvalidArgument) naming the operation and what was wrong.
[[noreturn]] void throwInvalid(const char* operation, const char* what);

// Overwrites the bytes of a buffer that held a secret, in a way the compiler does not drop.
void wipe(QByteArray& buffer);
void wipe(std::string& buffer);
// A secret held as text (a session key in a restored room key); detached first when shared.
void wipe(QString& text);

// A buffer of secure random bytes for a libolm call that asks for randomness; wiped when it goes away.
class RandomBuffer
{
public:
    explicit RandomBuffer(std::size_t length);
    ~RandomBuffer();
    RandomBuffer(const RandomBuffer&) = delete;
    RandomBuffer& operator=(const RandomBuffer&) = delete;

    void* data() { return bytes_.data(); }
    std::size_t size() const { return static_cast<std::size_t>(bytes_.size()); }

private:
    QByteArray bytes_;
};

// A writable copy of an input for the libolm calls that decode their input in place (and so destroy it).
// Wiped when it goes away, as such inputs are often secret.
class ScratchCopy
{
public:
    explicit ScratchCopy(QByteArrayView input);
    ~ScratchCopy();
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;

    void* data() { return bytes_.data(); }
    std::size_t size() const { return static_cast<std::size_t>(bytes_.size()); }

private:
    QByteArray bytes_;
};

// True when key is the unpadded base64 text of exactly 32 bytes (a Curve25519 or Ed25519 public key). libolm
// decodes keys without checking the alphabet, so keys from outside are checked here first.
bool isPublicKeyText(const QString& key);

// ASCII text of a libolm output buffer (keys, ids and ciphertexts are base64 text).
QString asciiText(const QByteArray& bytes);

} // namespace matrix::e2ee::detail
