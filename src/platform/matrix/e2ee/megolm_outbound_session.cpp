#include "platform/matrix/e2ee/megolm_outbound_session.h"

#include "platform/matrix/e2ee/olm_support.h"

#include <olm/outbound_group_session.h>

namespace matrix::e2ee {

using detail::failed;

namespace {

OlmOutboundGroupSession* outboundSessionOf(const std::unique_ptr<detail::OlmObject>& object)
{
    return object->as<OlmOutboundGroupSession>();
}

} // namespace

MegolmOutboundSession::MegolmOutboundSession()
    : object_(std::make_unique<detail::OlmObject>(olm_outbound_group_session_size(), &olm_outbound_group_session,
                                                  &olm_clear_outbound_group_session))
{
}

MegolmOutboundSession::~MegolmOutboundSession() = default;
MegolmOutboundSession::MegolmOutboundSession(MegolmOutboundSession&&) noexcept = default;
MegolmOutboundSession& MegolmOutboundSession::operator=(MegolmOutboundSession&&) noexcept = default;

MegolmOutboundSession MegolmOutboundSession::create()
{
    MegolmOutboundSession session;
    auto* object = outboundSessionOf(session.object_);
    detail::RandomBuffer random(olm_init_outbound_group_session_random_length(object));
    if (failed(olm_init_outbound_group_session(object, static_cast<uint8_t*>(random.data()), random.size())))
        detail::throwOlmError("olm_init_outbound_group_session", olm_outbound_group_session_last_error(object));
    session.createdAt_ = QDateTime::currentDateTimeUtc();
    return session;
}

MegolmOutboundSession MegolmOutboundSession::unpickle(QByteArrayView pickle, QByteArrayView pickleKey,
                                                      const QDateTime& createdAt)
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("MegolmOutboundSession::unpickle", "the pickle key is empty");
    MegolmOutboundSession session;
    auto* object = outboundSessionOf(session.object_);
    detail::ScratchCopy scratch(pickle);
    if (failed(olm_unpickle_outbound_group_session(object, pickleKey.data(), pickleKey.size(), scratch.data(),
                                                   scratch.size())))
        detail::throwPickleError("olm_unpickle_outbound_group_session", olm_outbound_group_session_last_error(object));
    session.createdAt_ = createdAt;
    return session;
}

QByteArray MegolmOutboundSession::pickle(QByteArrayView pickleKey) const
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("MegolmOutboundSession::pickle", "the pickle key is empty");
    auto* object = outboundSessionOf(object_);
    QByteArray pickled(static_cast<qsizetype>(olm_pickle_outbound_group_session_length(object)), Qt::Uninitialized);
    if (failed(olm_pickle_outbound_group_session(object, pickleKey.data(), pickleKey.size(), pickled.data(),
                                                 pickled.size())))
        detail::throwOlmError("olm_pickle_outbound_group_session", olm_outbound_group_session_last_error(object));
    return pickled;
}

QString MegolmOutboundSession::sessionId() const
{
    auto* object = outboundSessionOf(object_);
    QByteArray id(static_cast<qsizetype>(olm_outbound_group_session_id_length(object)), Qt::Uninitialized);
    if (failed(olm_outbound_group_session_id(object, reinterpret_cast<uint8_t*>(id.data()), id.size())))
        detail::throwOlmError("olm_outbound_group_session_id", olm_outbound_group_session_last_error(object));
    return detail::asciiText(id);
}

quint32 MegolmOutboundSession::messageIndex() const
{
    return olm_outbound_group_session_message_index(outboundSessionOf(object_));
}

QByteArray MegolmOutboundSession::sessionKey() const
{
    auto* object = outboundSessionOf(object_);
    QByteArray key(static_cast<qsizetype>(olm_outbound_group_session_key_length(object)), Qt::Uninitialized);
    const std::size_t length =
        olm_outbound_group_session_key(object, reinterpret_cast<uint8_t*>(key.data()), key.size());
    if (failed(length)) {
        detail::wipe(key);
        detail::throwOlmError("olm_outbound_group_session_key", olm_outbound_group_session_last_error(object));
    }
    key.truncate(static_cast<qsizetype>(length));
    return key;
}

QByteArray MegolmOutboundSession::encrypt(QByteArrayView plaintext)
{
    auto* object = outboundSessionOf(object_);
    QByteArray message(static_cast<qsizetype>(olm_group_encrypt_message_length(object, plaintext.size())),
                       Qt::Uninitialized);
    const std::size_t length =
        olm_group_encrypt(object, reinterpret_cast<const uint8_t*>(plaintext.data()), plaintext.size(),
                          reinterpret_cast<uint8_t*>(message.data()), message.size());
    if (failed(length))
        detail::throwOlmError("olm_group_encrypt", olm_outbound_group_session_last_error(object));
    message.truncate(static_cast<qsizetype>(length));
    return message;
}

} // namespace matrix::e2ee
