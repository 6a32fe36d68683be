#pragma once

#include "platform/matrix/e2ee/olm_support_fwd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <memory>

namespace matrix::e2ee {

// The sending side of a Megolm session of one room. Lives on the main thread. The caller rotates it by its
// age (createdAt()) and the number of messages it encrypted (messageCount()), as the room's settings ask.
class MegolmOutboundSession
{
public:
    // A new session, created now.
    static MegolmOutboundSession create();
    // Restores what pickle() wrote, with the creation time kept beside it. Throws E2eeError(BadPickle) for a
    // wrong key or damaged pickle.
    static MegolmOutboundSession unpickle(QByteArrayView pickle, QByteArrayView pickleKey, const QDateTime& createdAt);

    ~MegolmOutboundSession();
    MegolmOutboundSession(MegolmOutboundSession&&) noexcept;
    MegolmOutboundSession& operator=(MegolmOutboundSession&&) noexcept;

    // The session encrypted under pickleKey (not empty), as base64 text. The creation time is not part of it.
    QByteArray pickle(QByteArrayView pickleKey) const;

    QString sessionId() const;
    // The index the next message gets; the key shared now lets its receivers read from this index on.
    quint32 messageIndex() const;
    // Messages encrypted since creation (every session starts at index 0).
    quint32 messageCount() const { return messageIndex(); }
    QDateTime createdAt() const { return createdAt_; }

    // The session key at the current index, as base64 text, for m.room_key. Secret: the caller wipes it after use.
    QByteArray sessionKey() const;

    // The base64 ciphertext of plaintext (the JSON of {type, content, room_id}); advances the index.
    QByteArray encrypt(QByteArrayView plaintext);

private:
    MegolmOutboundSession();

    std::unique_ptr<detail::OlmObject> object_;
    QDateTime createdAt_;
};

} // namespace matrix::e2ee
