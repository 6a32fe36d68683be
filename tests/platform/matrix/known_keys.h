#pragma once

// An encryption hook that decrypts the events whose clear form it was given, as a device holding only some of the
// keys would, and the encrypted events such tests feed it.

#include "platform/matrix/sync/encryption_hook.h"

#include <nlohmann/json.hpp>

#include <QMap>
#include <QString>

#include <string>
#include <utility>

namespace matrix::test {

class KnownKeys : public EncryptionHook
{
public:
    // The key of `eventId` arrives: it decrypts to `type` and `content` from now on.
    void learn(const std::string& eventId, const std::string& type, nlohmann::json content)
    {
        clear_.insert(QString::fromStdString(eventId), {type, std::move(content)});
    }

    int decryptions() const { return decryptions_; }

    // The clear event keeps every field of the encrypted one but type and content, and the relation in the clear.
    std::optional<nlohmann::json> decrypt(const QString&, const nlohmann::json& event) override
    {
        const auto found = clear_.constFind(QString::fromStdString(event.value("event_id", "")));
        if (found == clear_.constEnd())
            return std::nullopt;
        ++decryptions_;
        nlohmann::json clear = event;
        clear["type"] = found->first;
        clear["content"] = found->second;
        if (event["content"].contains("m.relates_to"))
            clear["content"]["m.relates_to"] = event["content"]["m.relates_to"];
        return clear;
    }

private:
    QMap<QString, std::pair<std::string, nlohmann::json>> clear_;
    int decryptions_ = 0;
};

// An m.room.encrypted event of session `sessionId` as a sync delivers it; the relation, when given, in the clear.
inline nlohmann::json encryptedEvent(const std::string& eventId, qint64 ts, nlohmann::json relation = nullptr,
                                     const std::string& sender = "@alice:x", const std::string& sessionId = "S")
{
    nlohmann::json content = {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "opaque-" + eventId},
                              {"session_id", sessionId}};
    if (!relation.is_null())
        content["m.relates_to"] = std::move(relation);
    return {{"event_id", eventId}, {"type", "m.room.encrypted"}, {"sender", sender}, {"origin_server_ts", ts},
            {"content", std::move(content)}};
}

} // namespace matrix::test
