#include "platform/matrix/e2ee/megolm_inbound_session.h"

#include "platform/crypto/base64.h"
#include "platform/matrix/e2ee/megolm_ratchet.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/signing.h"

#include <olm/inbound_group_session.h>

namespace matrix::e2ee {

using detail::failed;

namespace {

OlmInboundGroupSession* inboundSessionOf(const std::unique_ptr<detail::OlmObject>& object)
{
    return object->as<OlmInboundGroupSession>();
}

// libolm reports a bad key as INVALID_BASE64 or BAD_SESSION_KEY; both mean the key cannot be used.
[[noreturn]] void throwBadKey(const char* operation, const char* lastError)
{
    throw E2eeError(E2eeErrorCode::BadKey, std::string(operation) + ": " + lastError);
}

} // namespace

// The ratchet at the first known index, the furthest ratchet reached so far, and the session's signing key.
struct MegolmInboundSession::Ratchets {
    MegolmRatchet initial;
    MegolmRatchet latest;
    QByteArray signingKey;
};

MegolmInboundSession::MegolmInboundSession()
    : object_(std::make_unique<detail::OlmObject>(olm_inbound_group_session_size(), &olm_inbound_group_session,
                                                  &olm_clear_inbound_group_session))
{
}

MegolmInboundSession::~MegolmInboundSession() = default;
MegolmInboundSession::MegolmInboundSession(MegolmInboundSession&&) noexcept = default;
MegolmInboundSession& MegolmInboundSession::operator=(MegolmInboundSession&&) noexcept = default;

MegolmInboundSession MegolmInboundSession::fromSessionKey(QByteArrayView sessionKey)
{
    MegolmInboundSession session;
    auto* object = inboundSessionOf(session.object_);
    if (failed(olm_init_inbound_group_session(object, reinterpret_cast<const uint8_t*>(sessionKey.data()),
                                              sessionKey.size())))
        throwBadKey("olm_init_inbound_group_session", olm_inbound_group_session_last_error(object));
    return session;
}

MegolmInboundSession MegolmInboundSession::fromExportedKey(QByteArrayView exportedKey)
{
    MegolmInboundSession session;
    auto* object = inboundSessionOf(session.object_);
    if (failed(olm_import_inbound_group_session(object, reinterpret_cast<const uint8_t*>(exportedKey.data()),
                                                exportedKey.size())))
        throwBadKey("olm_import_inbound_group_session", olm_inbound_group_session_last_error(object));
    return session;
}

MegolmInboundSession MegolmInboundSession::unpickle(QByteArrayView pickle, QByteArrayView pickleKey)
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("MegolmInboundSession::unpickle", "the pickle key is empty");
    MegolmInboundSession session;
    auto* object = inboundSessionOf(session.object_);
    detail::ScratchCopy scratch(pickle);
    if (failed(olm_unpickle_inbound_group_session(object, pickleKey.data(), pickleKey.size(), scratch.data(),
                                                  scratch.size())))
        detail::throwPickleError("olm_unpickle_inbound_group_session", olm_inbound_group_session_last_error(object));
    return session;
}

QByteArray MegolmInboundSession::pickle(QByteArrayView pickleKey) const
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("MegolmInboundSession::pickle", "the pickle key is empty");
    auto* object = inboundSessionOf(object_);
    QByteArray pickled(static_cast<qsizetype>(olm_pickle_inbound_group_session_length(object)), Qt::Uninitialized);
    if (failed(olm_pickle_inbound_group_session(object, pickleKey.data(), pickleKey.size(), pickled.data(),
                                                pickled.size())))
        detail::throwOlmError("olm_pickle_inbound_group_session", olm_inbound_group_session_last_error(object));
    return pickled;
}

QString MegolmInboundSession::sessionId() const
{
    auto* object = inboundSessionOf(object_);
    QByteArray id(static_cast<qsizetype>(olm_inbound_group_session_id_length(object)), Qt::Uninitialized);
    if (failed(olm_inbound_group_session_id(object, reinterpret_cast<uint8_t*>(id.data()), id.size())))
        detail::throwOlmError("olm_inbound_group_session_id", olm_inbound_group_session_last_error(object));
    return detail::asciiText(id);
}

quint32 MegolmInboundSession::firstKnownIndex() const
{
    return olm_inbound_group_session_first_known_index(inboundSessionOf(object_));
}

QByteArray MegolmInboundSession::exportAt(quint32 index) const
{
    auto* object = inboundSessionOf(object_);
    QByteArray key(static_cast<qsizetype>(olm_export_inbound_group_session_length(object)), Qt::Uninitialized);
    const std::size_t length =
        olm_export_inbound_group_session(object, reinterpret_cast<uint8_t*>(key.data()), key.size(), index);
    if (failed(length)) {
        detail::wipe(key);
        detail::throwOlmError("olm_export_inbound_group_session", olm_inbound_group_session_last_error(object));
    }
    key.truncate(static_cast<qsizetype>(length));
    return key;
}

bool MegolmInboundSession::ensureRatchets()
{
    if (ratchets_)
        return true;
    QByteArray exported = exportAt(firstKnownIndex());
    auto key = readMegolmExportedKey(exported);
    detail::wipe(exported);
    if (!key)
        return false;
    ratchets_ = std::make_unique<Ratchets>(Ratchets{key->ratchet, key->ratchet, key->signingKey});
    return true;
}

std::optional<MegolmInboundSession::RatchetSnapshot> MegolmInboundSession::ratchetSnapshot()
{
    if (!ensureRatchets())
        return std::nullopt;
    return RatchetSnapshot{ratchets_->initial, ratchets_->latest, ratchets_->signingKey};
}

std::optional<MegolmPlaintext> MegolmInboundSession::open(const RatchetSnapshot& snapshot,
                                                          std::optional<MegolmRatchet>& cursor,
                                                          QByteArrayView ciphertext)
{
    const auto raw = zv::platform::crypto::decodeUnpaddedBase64(ciphertext);
    if (!raw)
        return std::nullopt;
    const auto message = readMegolmMessage(*raw);
    if (!message || message->messageIndex < snapshot.initial.counter())
        return std::nullopt;
    if (!verifyEd25519(snapshot.signingKey, message->signedPart, message->signature))
        return std::nullopt;
    std::optional<MegolmRatchet> ratchet;
    if (cursor && message->messageIndex >= cursor->counter())
        ratchet = *cursor;
    else if (message->messageIndex >= snapshot.latest.counter())
        ratchet = snapshot.latest;
    else
        ratchet = snapshot.initial;
    ratchet->advanceTo(message->messageIndex);
    auto plaintext = openMegolmMessage(*message, *ratchet);
    if (!plaintext)
        return std::nullopt;
    if (!cursor || ratchet->counter() >= cursor->counter())
        cursor = std::move(ratchet);
    return MegolmPlaintext{std::move(*plaintext), message->messageIndex};
}

std::optional<quint32> MegolmInboundSession::messageIndexOf(QByteArrayView ciphertext)
{
    const auto raw = zv::platform::crypto::decodeUnpaddedBase64(ciphertext);
    if (!raw)
        return std::nullopt;
    const auto message = readMegolmMessage(*raw);
    if (!message)
        return std::nullopt;
    return message->messageIndex;
}

std::optional<MegolmPlaintext> MegolmInboundSession::decryptWithOwnRatchet(QByteArrayView ciphertext)
{
    const auto raw = zv::platform::crypto::decodeUnpaddedBase64(ciphertext);
    if (!raw)
        return std::nullopt;
    const auto message = readMegolmMessage(*raw);
    if (!message || message->messageIndex < firstKnownIndex())
        return std::nullopt;
    if (!ensureRatchets())
        return std::nullopt;
    if (!verifyEd25519(ratchets_->signingKey, message->signedPart, message->signature))
        return std::nullopt;
    // Like libolm: later messages move on from the furthest ratchet, earlier ones start again from the first.
    const bool onward = message->messageIndex >= ratchets_->latest.counter();
    MegolmRatchet ratchet = onward ? ratchets_->latest : ratchets_->initial;
    ratchet.advanceTo(message->messageIndex);
    auto plaintext = openMegolmMessage(*message, ratchet);
    if (!plaintext)
        return std::nullopt;
    if (onward)
        ratchets_->latest = ratchet;
    return MegolmPlaintext{std::move(*plaintext), message->messageIndex};
}

MegolmPlaintext MegolmInboundSession::decrypt(QByteArrayView ciphertext)
{
    if (auto decrypted = decryptWithOwnRatchet(ciphertext))
        return std::move(*decrypted);
    auto* object = inboundSessionOf(object_);
    std::size_t maxLength = 0;
    {
        detail::ScratchCopy scratch(ciphertext);
        maxLength = olm_group_decrypt_max_plaintext_length(object, static_cast<uint8_t*>(scratch.data()),
                                                           scratch.size());
        if (failed(maxLength))
            detail::throwOlmError("olm_group_decrypt_max_plaintext_length",
                                  olm_inbound_group_session_last_error(object));
    }
    detail::ScratchCopy scratch(ciphertext);
    MegolmPlaintext result;
    result.plaintext = QByteArray(static_cast<qsizetype>(maxLength), Qt::Uninitialized);
    uint32_t index = 0;
    const std::size_t length = olm_group_decrypt(object, static_cast<uint8_t*>(scratch.data()), scratch.size(),
                                                 reinterpret_cast<uint8_t*>(result.plaintext.data()),
                                                 result.plaintext.size(), &index);
    if (failed(length)) {
        detail::wipe(result.plaintext);
        detail::throwOlmError("olm_group_decrypt", olm_inbound_group_session_last_error(object));
    }
    result.plaintext.truncate(static_cast<qsizetype>(length));
    result.messageIndex = index;
    return result;
}

} // namespace matrix::e2ee
