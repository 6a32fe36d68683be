// One key verification with another device of ours, driven by the other device's m.key.verification.* events
// and this user's choices in any order. The input is a JSON object:
//   {"request": {...}}  an incoming request's content (without it, we ask PEERDEVICE, or every device when
//                       "all" is true),
//   "steps": [...]      each an event {"type", "content", optional "sender"} of the other device, or one of the
//                       user's actions "accept", "sas", "scan", "match", "mismatch", "confirm", "cancel".
// Checked after every step: the verification trusts only the keys this device holds for the peer (a MAC cannot be
// forged here; trust comes only from the user confirming that the other device scanned our code), a finished
// verification stays finished, and one that is done trusted something.

#include "e2ee_support/settle.h"
#include "e2ee_support/verification_host.h"

#include "platform/matrix/e2ee/verification.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;
using nlohmann::json;
using zv::fuzz::FuzzVerificationHost;
using zv::fuzz::check;

namespace {

QString text(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

void act(KeyVerification& verification, const QString& action)
{
    try {
        if (action == QStringLiteral("accept"))
            zv::fuzz::settle(verification.acceptVerification());
        else if (action == QStringLiteral("sas"))
            zv::fuzz::settle(verification.continueVerification(QStringLiteral("m.sas.v1")));
        else if (action == QStringLiteral("scan"))
            zv::fuzz::settle(
                verification.continueVerification(QStringLiteral("m.reciprocate.v1"), verification.qrCode()));
        else if (action == QStringLiteral("match"))
            zv::fuzz::settle(verification.acceptSas());
        else if (action == QStringLiteral("mismatch"))
            zv::fuzz::settle(verification.rejectSas());
        else if (action == QStringLiteral("confirm"))
            zv::fuzz::settle(verification.acceptQRScanConfirmation());
        else if (action == QStringLiteral("cancel"))
            zv::fuzz::settle(verification.cancel());
    } catch (const std::logic_error&) {
        // An action the screen does not offer in this state.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zv::fuzz::application();
    const json input = json::parse(data, data + size, nullptr, false);
    if (!input.is_object())
        return 0;
    FuzzVerificationHost host;
    std::shared_ptr<KeyVerification> verification;
    if (const auto request = input.find("request"); request != input.end()) {
        verification = KeyVerification::incoming(host, FuzzVerificationHost::ownUser(), *request);
        if (!verification)
            return 0;
    } else {
        const bool all = input.value("all", json()).is_boolean() && input["all"].get<bool>();
        verification =
            KeyVerification::outgoing(host, all ? QStringLiteral("*") : FuzzVerificationHost::peerDevice());
        zv::fuzz::settle(verification->sendRequest());
    }
    const auto steps = input.find("steps");
    if (steps == input.end() || !steps->is_array())
        return 0;
    for (const auto& step : *steps) {
        const bool finished = verification->isFinished();
        if (step.is_string()) {
            act(*verification, QString::fromStdString(step.get<std::string>()));
        } else if (step.is_object()) {
            const QString sender = step.contains("sender") ? text(step, "sender") : FuzzVerificationHost::ownUser();
            zv::fuzz::settle(verification->handlePayload(text(step, "type"), step.value("content", json()), sender));
        }
        check(!finished || verification->isFinished());
        for (const auto& [device, key] : host.verifiedDevices)
            check(device == FuzzVerificationHost::peerDevice() && key == FuzzVerificationHost::peerEd25519Key());
        for (const auto& key : host.verifiedMasterKeys)
            check(key == FuzzVerificationHost::masterPublicKey());
        if (verification->state() == KeyVerificationState::done)
            check(!host.verifiedDevices.empty() || !host.verifiedMasterKeys.empty());
    }
    return 0;
}
