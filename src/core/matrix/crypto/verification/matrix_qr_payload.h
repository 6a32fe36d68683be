#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace zv {

// The bytes of a device-verification QR code (version 2): our own code as shown, or the other device's as a
// camera scanner read it. Scanners report a code in several shapes (the bytes, bytes whose key tail came back
// UTF-8-encoded, the QR data bit stream, base64 text, a text value); `fromScannerBytes` turns each into the
// payload bytes. Immutable; its text form never shows the content.
class MatrixQrPayload
{
public:
    explicit MatrixQrPayload(QByteArrayView bytes);

    // A payload for any non-empty scanner output (checking that it is a Matrix code is the verification's
    // business); without bytes, from the text value when that holds a code; nothing otherwise.
    static std::optional<MatrixQrPayload> fromScannerBytes(QByteArrayView bytes,
        const std::optional<QString>& rawValue = std::nullopt);
    // The payload bytes in the scanner's output, or a copy of the input when no shape gives any.
    static QByteArray normalizeScannerBytes(QByteArrayView bytes,
        const std::optional<QString>& rawValue = std::nullopt);
    // Header "MATRIX", version 2, mode 0-2, a non-empty id, two 32-byte keys and a secret of at least 8 bytes.
    static bool isValidMatrixQrBytes(QByteArrayView bytes);

    const QByteArray& bytes() const { return bytes_; }
    // Compares every byte whatever the first difference, so the time says nothing about where it lies.
    bool equalsBytes(QByteArrayView other) const;
    // The low 30 bits of the 31-multiplier hash of the bytes, starting at 1.
    int hash() const { return hash_; }
    QString toString() const;

    friend bool operator==(const MatrixQrPayload& a, const MatrixQrPayload& b) { return a.bytes_ == b.bytes_; }

private:
    QByteArray bytes_;
    int hash_ = 1;
};

} // namespace zv
