#pragma once

#include "core/services/face/face_directory_backend.h"
#include "core/services/face/face_directory_model.h"
#include "core/services/face/face_geometry.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class EncryptedJsonVault;
class FaceEngine;

// What the screens show of a user's face tagging.
struct FaceTagState
{
    FaceConsentStatus status = FaceConsentStatus::off;
    std::optional<FaceConsentRecord> consent;
    int myTemplateCount = 0;
    int directorySize = 0;
    std::optional<QDateTime> lastSyncedAt;
    // A withdrawal that did not get through on the server yet: the feature is off here, and withdrawing again
    // (which maintain also does) finishes it.
    bool withdrawalPending = false;
};

struct FaceSuggestion
{
    DetectedFace face;
    std::optional<FaceMatch> match;
};

// The face tagging of one signed-in user: the consent, the own templates and a copy of the colleagues'
// directory in one record of the encrypted vault "face_tag" (key: the user id); publishing, renewing and
// withdrawing the templates in the directory room; the directory's sync and the purge after expiry; enrolment
// templates and tag suggestions on the device. Templates leave the device only inside the encrypted room;
// photos are never stored.
//
// A withdrawal first tells the user's other devices ("revoked" account data), then retracts on the server;
// when that fails the record becomes a tombstone (no consent, no templates) that keeps the kept room id, blocks
// importing another device's consent and lets the withdrawal be finished later. Main thread only.
class FaceTagService
{
public:
    // A backend over the current Matrix client when it is signed in as this service's user; none otherwise.
    using BackendFactory = std::function<std::shared_ptr<FaceDirectoryBackend>()>;
    using Clock = std::function<QDateTime()>;

    FaceTagService(QString userId, EncryptedJsonVault& vault, FaceEngine& engine, BackendFactory backends,
        Clock clock);

    // The process-wide "face_tag" vault, the one sign-out erases entries of.
    static EncryptedJsonVault& sharedVault();

    const QString& userId() const { return userId_; }
    FaceEngine& engine() const { return engine_; }

    QCoro::Task<std::vector<FaceVector>> getMyTemplates();
    QCoro::Task<FaceTagState> loadState();
    // Finishes a pending withdrawal (once connected) or purges a consent more than 30 days past expiry, else
    // syncs a running consent; the fresh state. Never throws for a failed sync, purge or withdrawal.
    QCoro::Task<FaceTagState> maintain();
    // Refreshes the directory from the joined room and publishes again when colleagues joined since.
    QCoro::Task<void> sync();
    QCoro::Task<void> enable(std::vector<FaceVector> templates);
    QCoro::Task<void> renew();
    QCoro::Task<void> withdraw();
    // One suggestion per face the engine finds (at most 20), in its order.
    QCoro::Task<std::vector<FaceSuggestion>> suggest(QImage image);
    // One template per image, each with exactly one face, all of one person.
    QCoro::Task<std::vector<FaceVector>> computeEnrollment(QList<QImage> images);

private:
    std::shared_ptr<FaceDirectoryBackend> currentBackend() const;
    QCoro::Task<nlohmann::json> readRecord();
    QCoro::Task<void> updateRecord(std::function<void(nlohmann::json&)> change);
    // Redacts the own template events, sends the withdrawal and leaves; throws what failed.
    QCoro::Task<void> retract(std::shared_ptr<FaceDirectoryBackend> backend, QString roomId);

    QString userId_;
    EncryptedJsonVault& vault_;
    FaceEngine& engine_;
    BackendFactory backends_;
    Clock clock_;
};

} // namespace zv
