// A scanned verification QR code, from what the camera scanner reports to the verification flow: the scanner's
// output becomes the payload (MatrixQrPayload::fromScannerBytes, which undoes the shapes scanners give), and
// the flow either cancels the verification or, only when the code names this transaction and exactly the keys
// this device holds, trusts once the other device confirms. A code that reads also writes back to the same
// bytes, and what the flow reads the payload check accepts. The first byte says what the scanner reported:
// 0 the bytes only, 1 a text value only, 2 both (the same input as bytes and as UTF-8 text).
// Codes that do not read only go through the reader: the flow cancels on them, and running it costs more
// than the rest of an execution.

#include "e2ee_support/settle.h"
#include "e2ee_support/verification_host.h"

#include "core/matrix/crypto/verification/matrix_qr_payload.h"
#include "platform/matrix/e2ee/qr_verification.h"
#include "platform/matrix/e2ee/verification.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;
using matrix::e2ee::QrVerificationMode;
using zv::fuzz::FuzzVerificationHost;
using zv::fuzz::check;

namespace {

constexpr char kTransaction[] = "qrtransaction";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zv::fuzz::application();
    if (size == 0)
        return 0;
    const QByteArray reported = zv::fuzz::afterFirstByte(data, size);
    const auto shape = data[0] % 3;
    std::optional<QString> text;
    if (shape != 0)
        text = QString::fromUtf8(reported);
    const auto payload = zv::MatrixQrPayload::fromScannerBytes(shape == 1 ? QByteArray() : reported, text);
    if (!payload)
        return 0;
    const QByteArray scanned = payload->bytes();

    const auto parsed = matrix::e2ee::parseQrVerification(scanned);
    check(parsed.data.has_value() != parsed.error.has_value());
    if (parsed.data)
        check(zv::MatrixQrPayload::isValidMatrixQrBytes(scanned));
    if (!parsed.data)
        return 0; // the flow cancels on any code that does not read (the seeds cover it); the rest is costly
    check(parsed.data->toBytes() == scanned);

    FuzzVerificationHost host;
    static const nlohmann::json request{{"transaction_id", kTransaction},
                                 {"from_device", FuzzVerificationHost::peerDevice().toStdString()},
                                 {"methods",
                                  {"m.sas.v1", "m.qr_code.show.v1", "m.qr_code.scan.v1", "m.reciprocate.v1"}},
                                 {"timestamp", FuzzVerificationHost::kNow}};
    const auto verification = KeyVerification::incoming(host, FuzzVerificationHost::ownUser(), request);
    check(verification != nullptr);
    zv::fuzz::settle(verification->acceptVerification());
    check(verification->state() == KeyVerificationState::askChoice);
    zv::fuzz::settle(verification->continueVerification(QStringLiteral("m.reciprocate.v1"), scanned));

    const bool matched = verification->state() == KeyVerificationState::showQRSuccess;
    check(matched || verification->state() == KeyVerificationState::error);
    if (matched) {
        // Only a code of this transaction naming our keys gets here.
        check(parsed.data->transactionId == QLatin1String(kTransaction));
        check(parsed.data->mode != QrVerificationMode::VerifyingAnotherUser);
    }
    check(host.verifiedDevices.empty() && host.verifiedMasterKeys.empty());

    // The other device confirms: only now is anything trusted, and only the keys we hold.
    const nlohmann::json done{{"transaction_id", kTransaction}};
    zv::fuzz::settle(verification->handlePayload(QStringLiteral("m.key.verification.done"), done,
                                                 FuzzVerificationHost::ownUser()));
    if (!matched) {
        check(host.verifiedDevices.empty() && host.verifiedMasterKeys.empty());
        return 0;
    }
    for (const auto& [device, key] : host.verifiedDevices)
        check(device == FuzzVerificationHost::peerDevice() && key == FuzzVerificationHost::peerEd25519Key());
    for (const auto& key : host.verifiedMasterKeys)
        check(key == FuzzVerificationHost::masterPublicKey());
    check(host.verifiedDevices.size() + host.verifiedMasterKeys.size() == 1);
    return 0;
}
