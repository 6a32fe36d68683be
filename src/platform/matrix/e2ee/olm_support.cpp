#include "platform/matrix/e2ee/olm_support.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"

#include <olm/error.h>
#include <olm/olm.h>
#include <openssl/crypto.h>

#include <cstring>
#include <string>

namespace matrix::e2ee::detail {
namespace {

E2eeErrorCode codeFor(const char* lastError)
{
    const std::string name = lastError ? lastError : "";
    if (name == "BAD_ACCOUNT_KEY" || name == "CORRUPTED_PICKLE" || name == "UNKNOWN_PICKLE_VERSION"
        || name == "PICKLE_EXTRA_DATA" || name == "BAD_LEGACY_ACCOUNT_PICKLE")
        return E2eeErrorCode::BadPickle;
    if (name == "BAD_MESSAGE_MAC" || name == "BAD_SIGNATURE")
        return E2eeErrorCode::BadMac;
    if (name == "UNKNOWN_MESSAGE_INDEX")
        return E2eeErrorCode::UnknownMessageIndex;
    if (name == "BAD_MESSAGE_VERSION" || name == "BAD_MESSAGE_FORMAT" || name == "BAD_MESSAGE_KEY_ID"
        || name == "INVALID_BASE64" || name == "INPUT_BUFFER_TOO_SMALL")
        return E2eeErrorCode::BadMessage;
    if (name == "BAD_SESSION_KEY")
        return E2eeErrorCode::BadKey;
    return E2eeErrorCode::Library;
}

} // namespace

void OlmMemory::Wiper::operator()(unsigned char* block) const
{
    if (!block)
        return;
    OPENSSL_cleanse(block, size);
    delete[] block;
}

OlmMemory::OlmMemory(std::size_t size)
    : data_(new unsigned char[size](), Wiper{size})
{
}

OlmMemory::~OlmMemory() = default;

bool failed(std::size_t result)
{
    return result == olm_error();
}

void throwOlmError(const char* operation, const char* lastError)
{
    throw E2eeError(codeFor(lastError), std::string(operation) + ": " + (lastError ? lastError : "unknown error"));
}

void throwPickleError(const char* operation, const char* lastError)
{
    throw E2eeError(E2eeErrorCode::BadPickle, std::string(operation) + ": " + (lastError ? lastError : "unknown error"));
}

void throwInvalid(const char* operation, const char* what)
{
    throw E2eeError(E2eeErrorCode::InvalidArgument, std::string(operation) + ": " + what);
}

void wipe(QByteArray& buffer)
{
    if (!buffer.isEmpty())
        OPENSSL_cleanse(buffer.data(), static_cast<std::size_t>(buffer.size()));
    buffer.clear();
}

void wipe(std::string& buffer)
{
    if (!buffer.empty())
        OPENSSL_cleanse(buffer.data(), buffer.size());
    buffer.clear();
}

void wipe(QString& text)
{
    if (!text.isEmpty())
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

RandomBuffer::RandomBuffer(std::size_t length)
    : bytes_(zv::platform::crypto::randomBytes(static_cast<qsizetype>(length)))
{
}

RandomBuffer::~RandomBuffer()
{
    wipe(bytes_);
}

ScratchCopy::ScratchCopy(QByteArrayView input)
    : bytes_(input.data(), input.size())
{
    bytes_.detach();
}

ScratchCopy::~ScratchCopy()
{
    wipe(bytes_);
}

bool isPublicKeyText(const QString& key)
{
    const auto bytes = zv::platform::crypto::decodeUnpaddedBase64(key.toLatin1());
    return key.size() == 43 && bytes && bytes->size() == 32;
}

QString asciiText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace matrix::e2ee::detail
