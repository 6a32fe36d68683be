#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <deque>
#include <optional>

namespace zv {

// A to-device message the library could not decrypt: the error's type name and text.
struct OlmDecryptionFailure
{
    QString typeName;
    QString message;
};

// The failures reported and not yet paired with an encrypted to-device event, oldest first; at most 20.
class OlmFailureQueue
{
public:
    static constexpr int kCapacity = 20;

    void add(OlmDecryptionFailure failure);
    std::optional<OlmDecryptionFailure> takeNext();
    void clear() { items_.clear(); }
    qsizetype size() const { return qsizetype(items_.size()); }

private:
    std::deque<OlmDecryptionFailure> items_;
};

// What one encrypted to-device event says about this device's copy: the sender key, this device's ciphertext
// entry (its body and Olm message type) and whether an Olm session with the sender already exists.
struct OlmEncryptedEventContext
{
    std::optional<QString> senderKey;
    std::optional<nlohmann::json> body;
    std::optional<qint64> type;
    bool hasSession = false;
};

// Describes why an encrypted to-device event failed to decrypt without writing any key or ciphertext content.
struct OlmFailureDiagnostics
{
    static OlmEncryptedEventContext inspectEncryptedContent(const nlohmann::json& content, bool hasSession,
        const std::optional<QString>& ownIdentityKey);
    static QString describeFailure(const std::optional<nlohmann::json>& body,
        const std::optional<OlmDecryptionFailure>& failure, bool hasSession, std::optional<qint64> type,
        const std::optional<QString>& senderKey);
    // A value's kind and length, never its content.
    static QString describeOpaque(const std::optional<nlohmann::json>& value);
    // The Olm implementation's panic while it creates an inbound session.
    static bool isCreateInboundSessionPanic(const std::optional<OlmDecryptionFailure>& failure);
    static bool looksBase64(const QString& text);
};

} // namespace zv
