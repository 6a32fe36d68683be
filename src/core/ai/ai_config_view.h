#pragma once

#include "core/ai/direct_ai_client.h"

#include <QString>

#include <optional>

namespace zv {

// Readings of a stored AI configuration (the keys the configuration store writes: "provider", "apiKey",
// "baseUrl", "model", "backups", "enableAutoFallback") for callers that only check it before a request.
namespace aiconfig {

// The provider's stored name ("system", "gemini", "deepseek", "openai", "claude", "custom"); empty when the
// configuration names none (nothing was ever set up).
QString providerName(const AIConfig& config);
// The provider's display name; the name itself for an unknown one.
QString providerDisplayName(const QString& providerName);
// The built-in provider needs nothing more; any other needs a model and a key (a custom endpoint its base URL
// instead of the key). A configuration that names no provider is not set up.
bool isConfigured(const AIConfig& config);

// The configuration that may carry decrypted content of an encrypted room: the consented provider alone (no
// backups, no automatic fallback to other providers or the built-in one). None, with `refusal` set, when a
// custom endpoint would receive it over anything but https to a host other than this machine.
std::optional<AIConfig> forEncryptedContent(const AIConfig& config, QString* refusal = nullptr);

// The sentence shown when forEncryptedContent() refuses.
QString insecureEndpointText();

} // namespace aiconfig

} // namespace zv
