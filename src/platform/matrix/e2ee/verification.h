#pragma once

#include "platform/matrix/e2ee/qr_verification.h"
#include "platform/matrix/e2ee/sas_texts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix::e2ee {

class Sas;
class KeyVerification;

inline constexpr std::string_view kQrShowMethod = "m.qr_code.show.v1";
inline constexpr std::string_view kQrScanMethod = "m.qr_code.scan.v1";
inline constexpr std::string_view kReciprocateMethod = "m.reciprocate.v1";

// The cancellation codes of m.key.verification.cancel.
namespace cancel_code {
inline constexpr std::string_view kUser = "m.user";
inline constexpr std::string_view kTimeout = "m.timeout";
inline constexpr std::string_view kUnknownTransaction = "m.unknown_transaction";
inline constexpr std::string_view kUnknownMethod = "m.unknown_method";
inline constexpr std::string_view kUnexpectedMessage = "m.unexpected_message";
inline constexpr std::string_view kKeyMismatch = "m.key_mismatch";
inline constexpr std::string_view kUserMismatch = "m.user_mismatch";
inline constexpr std::string_view kInvalidMessage = "m.invalid_message";
inline constexpr std::string_view kAccepted = "m.accepted";
inline constexpr std::string_view kMismatchedCommitment = "m.mismatched_commitment";
inline constexpr std::string_view kMismatchedSas = "m.mismatched_sas";
} // namespace cancel_code

// Where a verification stands.
enum class KeyVerificationState {
    askAccept,     // an incoming request waits for this user to accept it
    askChoice,     // both sides are ready; a method (emoji or QR) is to be chosen
    waitingAccept, // we asked (request or start) and wait for the other device
    askSas,        // the emoji and numbers are shown; this user compares them
    showSas,       // the short authentication string is known and shown while the other side still compares
    waitingSas,    // this user confirmed; waiting for the other device's MAC or done
    askSSSS,       // secret storage is to be unlocked (or skipped) before going on
    confirmQRScan, // the other device says it scanned our code; this user confirms
    showQRSuccess, // we scanned the other device's code and it matched; the other device still confirms
    done,
    error,         // failed or cancelled
};

// "KeyVerificationState.<name>", as the screens read it.
QString keyVerificationStateText(KeyVerificationState state);

// What a verification needs from the device it runs on. The keys it hands out are the exact keys the
// verification binds: a device is looked up by id, and its Ed25519 key as stored is what the MAC or the QR
// code must match.
class VerificationHost
{
public:
    virtual ~VerificationHost() = default;

    virtual QString userId() const = 0;
    virtual QString deviceId() const = 0;
    // This device's Ed25519 key (unpadded base64).
    virtual QString ownEd25519() const = 0;
    // The stored Ed25519 key of a device of userId; nothing for an unknown or blocked device.
    virtual std::optional<QString> deviceEd25519(const QString& userId, const QString& deviceId) const = 0;
    // The other devices of our own user that a request to "*" goes to.
    virtual QStringList ownOtherDevices() const = 0;
    // Our master key (unpadded base64), when cross-signing is set up; and whether this device trusts it.
    virtual std::optional<QString> masterKey() const = 0;
    virtual bool masterKeyTrusted() const = 0;
    // Sends one verification event to a device of userId ("*": all our other devices); every request it makes
    // carries requestContext (HttpRequest::context).
    virtual QCoro::Task<void> sendToDevice(QString type, nlohmann::json content, QString userId, QString deviceId,
                                           QVariant requestContext) = 0;
    // Marks the device verified for exactly this Ed25519 key; marks our master key trusted for exactly this key.
    virtual void markDeviceVerified(const QString& userId, const QString& deviceId, const QString& ed25519) = 0;
    virtual void markMasterKeyVerified(const QString& publicKey) = 0;
    virtual qint64 now() const = 0; // ms since the epoch
    virtual QByteArray randomBytes(int count) const = 0;
    // The verification has just reached done: both sides checked each other.
    virtual void verificationDone(const KeyVerification& verification) { Q_UNUSED(verification); }
};

// One key verification between this device and another device of our own user, over to-device messages.
// Every change of the fields below is reported through the single update callback `onUpdate`.
//
// Security rules kept here: every message must come from the peer device and name our transaction; the
// commitment binds the accepting side's SAS key to the start; MACs are checked against the Ed25519 key we
// hold for the peer device (never against a key the peer names); a scanned QR code gives trust only once
// the other device confirmed the reciprocation with done.
class KeyVerification : public std::enable_shared_from_this<KeyVerification>
{
public:
    // The time a request, and a verification without activity, stays valid.
    static constexpr qint64 kTimeoutMs = 10LL * 60 * 1000;
    // A request stamped this far in the future is refused.
    static constexpr qint64 kFutureToleranceMs = 5LL * 60 * 1000;

    // An outgoing verification to deviceId ("*" for all our other devices); call sendRequest() to start it.
    static std::shared_ptr<KeyVerification> outgoing(VerificationHost& host, QString deviceId);
    // An incoming request (its content); nothing when it is not a usable request (wrong fields, too old).
    static std::shared_ptr<KeyVerification> incoming(VerificationHost& host, const QString& sender,
                                                     const nlohmann::json& requestContent);
    virtual ~KeyVerification();

    // ---- fields
    QString transactionId() const { return transactionId_; }
    QString userId() const { return userId_; }            // the peer user (our own)
    QString deviceId() const { return deviceId_; }        // the peer device; "*" while addressed to all
    QString requestingDeviceId() const { return requestingDevice_; }
    KeyVerificationState state() const { return state_; }
    bool canceled() const { return canceled_; }
    QString cancelCode() const { return cancelCode_; }
    QString cancelReason() const { return cancelReason_; }
    qint64 createdAt() const { return createdAt_; }
    qint64 lastActivity() const { return lastActivity_; }
    QStringList possibleMethods;                            // what we offer; callers may add to it
    QString lastStep() const { return lastStep_; }           // the type of the last event handled
    bool startedVerification = false;                       // this side sent the start
    QByteArray qrCode() const { return qrCode_; }            // our code to show; empty when we cannot show one
    std::vector<SasEmoji> sasEmojis() const { return emojis_; }
    std::vector<int> sasNumbers() const { return numbers_; }
    QString sasMacMethod() const { return macMethod_; }

    // The single update callback: called after every change.
    std::function<void()> onUpdate;
    // Carried by every request this verification sends (HttpRequest::context), so that the request layer can
    // tie them to the run that started it.
    QVariant requestContext;

    bool isFinished() const { return state_ == KeyVerificationState::done || state_ == KeyVerificationState::error; }

    // ---- actions (each refuses, throwing std::logic_error, in a state where it makes no sense)

    // Sends the request (outgoing only).
    virtual QCoro::Task<void> sendRequest();
    // Accepts an incoming request: ready.
    QCoro::Task<void> acceptVerification();
    // Goes on with m.sas.v1 (start) or, with the scanned bytes, m.reciprocate.v1.
    virtual QCoro::Task<void> continueVerification(QString method, QByteArray qrRaw = {});
    // The emoji match / do not match.
    QCoro::Task<void> acceptSas();
    QCoro::Task<void> rejectSas();
    // The other device did scan our code: trust what it stands for and finish.
    QCoro::Task<void> acceptQRScanConfirmation();
    // Cancels with code (m.user by default). quiet: no message to the peer.
    QCoro::Task<void> cancel(QString code = QString::fromLatin1(cancel_code::kUser), bool quiet = false);

    // An incoming m.key.verification.* event of this transaction from sender (its content). Never throws for a
    // bad event: the verification is cancelled with the fitting code instead.
    virtual QCoro::Task<void> handlePayload(QString type, nlohmann::json content, QString sender);
    // Cancels with m.timeout when nothing happened for kTimeoutMs. True when it did.
    bool checkTimeout();

protected:
    KeyVerification(VerificationHost& host, QString transactionId, QString deviceId, bool weStarted);
    virtual void setState(KeyVerificationState state);
    QCoro::Task<void> send(QString type, nlohmann::json content);

private:
    struct SasRun;

    void touch();
    void fail(const QString& code, const QString& reason);
    QCoro::Task<void> cancelWith(QString code, QString reason);
    QStringList commonMethods() const;
    void prepareQrCode();

    QCoro::Task<void> onReady(nlohmann::json content);
    QCoro::Task<void> onStart(nlohmann::json content);
    QCoro::Task<void> onAccept(nlohmann::json content);
    QCoro::Task<void> onKey(nlohmann::json content);
    QCoro::Task<void> onMac(nlohmann::json content);
    QCoro::Task<void> onDone();
    QCoro::Task<void> sendStart();
    QCoro::Task<void> acceptStart(nlohmann::json content);
    QCoro::Task<void> sendMac();
    QCoro::Task<void> checkMacAndFinish();
    QCoro::Task<void> sendDoneIfReady();
    void computeSas();
    SasParty party(bool starter) const;

    VerificationHost& host_;
    QString transactionId_;
    QString userId_;
    QString deviceId_;
    QString requestingDevice_;
    KeyVerificationState state_ = KeyVerificationState::waitingAccept;
    bool canceled_ = false;
    QString cancelCode_;
    QString cancelReason_;
    qint64 createdAt_ = 0;
    qint64 lastActivity_ = 0;
    QString lastStep_;
    QByteArray qrCode_;
    QByteArray qrSecret_;
    std::vector<SasEmoji> emojis_;
    std::vector<int> numbers_;
    QString macMethod_;
    QStringList theirMethods_;

    std::unique_ptr<SasRun> sas_;
    std::optional<nlohmann::json> theirMac_;   // held until this user confirmed
    bool macSent_ = false;
    bool macVerified_ = false;
    bool doneSent_ = false;
    bool doneReceived_ = false;
    // What a reciprocated QR code lets us trust once the other device confirms with done.
    std::function<void()> pendingQrTrust_;
};

} // namespace matrix::e2ee
