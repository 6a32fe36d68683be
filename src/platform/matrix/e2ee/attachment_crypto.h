#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Encrypted attachments: a file encrypted with AES-256-CTR under a single-use key before upload, described to
// the recipients by an EncryptedFile object inside the (Megolm-encrypted) event.
namespace matrix::e2ee {

// What decrypts one attachment: the 32-byte key, the 16-byte initial counter block and the SHA-256 of the
// ciphertext, all raw. The key is secret: the holder wipes it when done.
struct AttachmentKey {
    QByteArray key;
    QByteArray iv;
    QByteArray sha256;
};

struct EncryptedAttachment {
    QByteArray ciphertext;
    AttachmentKey key;
};

// Encrypts a file under a fresh random key and a counter block whose high 8 bytes are random and low 8 bytes
// zero, and hashes the ciphertext.
EncryptedAttachment encryptAttachment(QByteArrayView plaintext);
// The same for bytes handed over: the buffer becomes the ciphertext (unless it is shared, then a copy does), so
// that a large file never sits in memory twice.
EncryptedAttachment encryptAttachmentInPlace(QByteArray plaintext);

// The EncryptedFile object for an uploaded ciphertext: {url, key {kty "oct", alg "A256CTR", ext true, k,
// key_ops ["encrypt", "decrypt"]}, iv, hashes {sha256}, v "v2"}; k is unpadded URL-safe base64, iv and the
// hash unpadded base64.
nlohmann::json encryptedFileJson(const AttachmentKey& key, const QString& url);

struct EncryptedFile {
    QString url;
    AttachmentKey key;
};

// Reads an EncryptedFile ("file" or "thumbnail_file" of a message). Throws E2eeError(BadMessage) when it is not
// version "v2", the key is not an "oct" "A256CTR" key allowed to decrypt, or the key, IV or hash is missing,
// not valid base64 or of the wrong size.
EncryptedFile parseEncryptedFile(const nlohmann::json& file);

// The plaintext of a downloaded ciphertext, after checking its SHA-256 against the expected hash in constant
// time. Throws E2eeError(BadMac) when the hash does not match (the file was altered or is another file), and
// E2eeError(InvalidArgument) for a key, IV or hash of the wrong size. Never returns the ciphertext.
QByteArray decryptAttachment(QByteArrayView ciphertext, const AttachmentKey& key);

} // namespace matrix::e2ee
