#include "platform/matrix/e2ee/olm_session.h"

#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/olm_support.h"

#include <olm/olm.h>

namespace matrix::e2ee {

using detail::failed;

namespace {

::OlmSession* sessionOf(const std::unique_ptr<detail::OlmObject>& object)
{
    return object->as<::OlmSession>();
}

std::size_t typeValue(OlmMessageType type)
{
    return type == OlmMessageType::PreKey ? OLM_MESSAGE_TYPE_PRE_KEY : OLM_MESSAGE_TYPE_MESSAGE;
}

} // namespace

OlmSession::OlmSession()
    : object_(std::make_unique<detail::OlmObject>(olm_session_size(), &olm_session, &olm_clear_session))
{
}

OlmSession::~OlmSession() = default;
OlmSession::OlmSession(OlmSession&&) noexcept = default;
OlmSession& OlmSession::operator=(OlmSession&&) noexcept = default;

OlmSession OlmSession::createOutbound(const OlmAccount& account, const QString& theirIdentityKey,
                                      const QString& theirOneTimeKey)
{
    if (!detail::isPublicKeyText(theirIdentityKey) || !detail::isPublicKeyText(theirOneTimeKey))
        throw E2eeError(E2eeErrorCode::BadKey, "OlmSession::createOutbound: a key is not a Curve25519 public key");
    OlmSession session;
    auto* object = sessionOf(session.object_);
    const QByteArray identityKey = theirIdentityKey.toLatin1();
    const QByteArray oneTimeKey = theirOneTimeKey.toLatin1();
    detail::RandomBuffer random(olm_create_outbound_session_random_length(object));
    if (failed(olm_create_outbound_session(object, account.object_->as<::OlmAccount>(), identityKey.constData(),
                                           identityKey.size(), oneTimeKey.constData(), oneTimeKey.size(),
                                           random.data(), random.size())))
        detail::throwOlmError("olm_create_outbound_session", olm_session_last_error(object));
    return session;
}

InboundOlmSession OlmSession::createInbound(OlmAccount& account, const QString& theirIdentityKey,
                                            const OlmMessage& preKeyMessage)
{
    if (preKeyMessage.type != OlmMessageType::PreKey)
        detail::throwInvalid("OlmSession::createInbound", "not a pre-key message");
    if (!detail::isPublicKeyText(theirIdentityKey))
        throw E2eeError(E2eeErrorCode::BadKey, "OlmSession::createInbound: the sender key is not a Curve25519 key");
    OlmSession session;
    auto* object = sessionOf(session.object_);
    auto* accountObject = account.object_->as<::OlmAccount>();
    const QByteArray identityKey = theirIdentityKey.toLatin1();
    {
        detail::ScratchCopy scratch(preKeyMessage.body);
        if (failed(olm_create_inbound_session_from(object, accountObject, identityKey.constData(), identityKey.size(),
                                                   scratch.data(), scratch.size())))
            detail::throwOlmError("olm_create_inbound_session_from", olm_session_last_error(object));
    }
    QByteArray plaintext = session.decrypt(preKeyMessage);
    // Fails only when the message used the fallback key, which stays until it is replaced: nothing to remove.
    olm_remove_one_time_keys(accountObject, object);
    return {std::move(session), std::move(plaintext)};
}

OlmSession OlmSession::unpickle(QByteArrayView pickle, QByteArrayView pickleKey)
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("OlmSession::unpickle", "the pickle key is empty");
    OlmSession session;
    auto* object = sessionOf(session.object_);
    detail::ScratchCopy scratch(pickle);
    if (failed(olm_unpickle_session(object, pickleKey.data(), pickleKey.size(), scratch.data(), scratch.size())))
        detail::throwPickleError("olm_unpickle_session", olm_session_last_error(object));
    return session;
}

QByteArray OlmSession::pickle(QByteArrayView pickleKey) const
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("OlmSession::pickle", "the pickle key is empty");
    auto* object = sessionOf(object_);
    QByteArray pickled(static_cast<qsizetype>(olm_pickle_session_length(object)), Qt::Uninitialized);
    if (failed(olm_pickle_session(object, pickleKey.data(), pickleKey.size(), pickled.data(), pickled.size())))
        detail::throwOlmError("olm_pickle_session", olm_session_last_error(object));
    return pickled;
}

QString OlmSession::sessionId() const
{
    auto* object = sessionOf(object_);
    QByteArray id(static_cast<qsizetype>(olm_session_id_length(object)), Qt::Uninitialized);
    if (failed(olm_session_id(object, id.data(), id.size())))
        detail::throwOlmError("olm_session_id", olm_session_last_error(object));
    return detail::asciiText(id);
}

bool OlmSession::hasReceivedMessage() const
{
    return olm_session_has_received_message(sessionOf(object_)) != 0;
}

bool OlmSession::matchesInbound(const QString& theirIdentityKey, const OlmMessage& preKeyMessage) const
{
    if (preKeyMessage.type != OlmMessageType::PreKey || !detail::isPublicKeyText(theirIdentityKey))
        return false;
    auto* object = sessionOf(object_);
    const QByteArray identityKey = theirIdentityKey.toLatin1();
    detail::ScratchCopy scratch(preKeyMessage.body);
    const std::size_t result = olm_matches_inbound_session_from(object, identityKey.constData(), identityKey.size(),
                                                                scratch.data(), scratch.size());
    return !failed(result) && result == 1;
}

OlmMessage OlmSession::encrypt(QByteArrayView plaintext)
{
    auto* object = sessionOf(object_);
    OlmMessage message;
    message.type = olm_encrypt_message_type(object) == OLM_MESSAGE_TYPE_PRE_KEY ? OlmMessageType::PreKey
                                                                                 : OlmMessageType::Normal;
    message.body = QByteArray(static_cast<qsizetype>(olm_encrypt_message_length(object, plaintext.size())),
                              Qt::Uninitialized);
    detail::RandomBuffer random(olm_encrypt_random_length(object));
    const std::size_t length = olm_encrypt(object, plaintext.data(), plaintext.size(), random.data(), random.size(),
                                           message.body.data(), message.body.size());
    if (failed(length))
        detail::throwOlmError("olm_encrypt", olm_session_last_error(object));
    message.body.truncate(static_cast<qsizetype>(length));
    return message;
}

QByteArray OlmSession::decrypt(const OlmMessage& message)
{
    auto* object = sessionOf(object_);
    std::size_t maxLength = 0;
    {
        detail::ScratchCopy scratch(message.body);
        maxLength = olm_decrypt_max_plaintext_length(object, typeValue(message.type), scratch.data(), scratch.size());
        if (failed(maxLength))
            detail::throwOlmError("olm_decrypt_max_plaintext_length", olm_session_last_error(object));
    }
    detail::ScratchCopy scratch(message.body);
    QByteArray plaintext(static_cast<qsizetype>(maxLength), Qt::Uninitialized);
    const std::size_t length = olm_decrypt(object, typeValue(message.type), scratch.data(), scratch.size(),
                                           plaintext.data(), plaintext.size());
    if (failed(length)) {
        detail::wipe(plaintext);
        detail::throwOlmError("olm_decrypt", olm_session_last_error(object));
    }
    plaintext.truncate(static_cast<qsizetype>(length));
    return plaintext;
}

} // namespace matrix::e2ee
