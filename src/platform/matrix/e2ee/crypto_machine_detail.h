#pragma once

// The in-memory records of CryptoMachine, shared by its source files; not part of the layer's interface.

#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/olm_payload.h"

#include <QHash>

#include <optional>

namespace matrix::e2ee {

struct CryptoMachine::Inbound {
    MegolmInboundSession session;
    InboundGroupSessionRecord record;
    // The event each message index was seen in: an index seen again in another event is a replay.
    QHash<quint32, QString> seen;
    // Whether the session belongs to a device of the events' sender, as last checked against the device lists
    // of generation deviceLists (CryptoMachine::deviceListGeneration_); any change of the lists asks again.
    struct SenderCheck {
        QString sender;
        quint64 deviceLists = 0;
        QString deviceId;
        bool mismatch = false;
    };
    std::optional<SenderCheck> senderCheck;
};

struct CryptoMachine::Outbound {
    MegolmOutboundSession session;
    qint64 createdAtMs = 0;
};

struct CryptoMachine::OlmDecrypted {
    QString sender;
    QString senderKey;
    OlmPayload payload;
};

} // namespace matrix::e2ee
