#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace matrix {

// Seals short secrets (tokens) with AES-256-GCM under the key the store was opened with. The sealed form is
// a fresh random IV followed by the ciphertext and its tag. `purpose` is bound as associated data, so a value
// sealed for one field does not open as another.
class SecretBox
{
public:
    // Throws std::invalid_argument unless the key is 32 bytes.
    explicit SecretBox(QByteArrayView key);
    ~SecretBox();
    SecretBox(const SecretBox&) = delete;
    SecretBox& operator=(const SecretBox&) = delete;

    QByteArray seal(QByteArrayView plaintext, QByteArrayView purpose) const;
    // Nothing when the value was sealed under another key or purpose, or was altered.
    std::optional<QByteArray> open(QByteArrayView sealed, QByteArrayView purpose) const;

private:
    QByteArray key_;
};

} // namespace matrix
