#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

// The face directory's wire format and rules, free of input and output: template vectors and their text form,
// the consent record and its status, the contents of the room's two event types, the folding of the room's
// events into a directory of colleagues, when to publish again, matching and the enrolment consistency check.
namespace zv {

// 128 unit-length floats, the recognition embedding of a face.
using FaceVector = std::vector<float>;

inline constexpr int kFaceTemplateLength = 128;
inline constexpr int kFaceTemplatesPerEvent = 5;
// The agreement version every new consent and template event carries; the only one that counts as active.
inline const char* const kFaceAgreementVersion = "2026-11-01";
// The recognition model the vectors come from, named in every template event and required by the fold.
inline const char* const kFaceRecognitionModel = "dlib_resnet_v1";

inline const char* const kFaceTemplateEventType = "im.vanu.face_template";
inline const char* const kFaceWithdrawnEventType = "im.vanu.face_withdrawn";
inline const char* const kFaceConsentMetaType = "im.vanu.face_consent_meta";
inline const char* const kFaceDirectoryRoomType = "im.vanu.face_directory";
inline const char* const kFaceDirectoryAliasLocalpart = "vanu_face_directory_v2";

// The user-facing error of the face directory and face tagging: its text is the Vietnamese message alone.
class FaceDirectoryException : public std::runtime_error
{
public:
    explicit FaceDirectoryException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The 512 little-endian bytes of the floats in standard base64 (with fill characters).
QString encodeFaceVector(const FaceVector& vector);
// The floats of a text whose base64 decodes to exactly 512 bytes; none for anything else, for a value with a
// non-finite number, and for a vector whose length is not 1 within 1e-3 (a forged or broken template would
// otherwise match everyone or no one). Never throws.
std::optional<FaceVector> decodeFaceVector(const nlohmann::json& value);


enum class FaceConsentStatus { off, active, renewalDue, expired };

struct FaceConsentRecord
{
    QString version;
    QDateTime agreedAt;
    QDateTime expiresAt;

    // The current version, agreed now, expiring 365 days (31,536,000 s) later.
    static FaceConsentRecord granted(const QDateTime& now);
    // expired when expiresAt is not after now; active for the current version with more than 30 days left;
    // renewalDue otherwise.
    FaceConsentStatus statusAt(const QDateTime& now) const;
    // Strictly more than 30 days past expiry.
    bool mustPurgeAt(const QDateTime& now) const;

    // {"version", "agreed", "expires"} with the times in epoch milliseconds.
    nlohmann::json toJson() const;
    static std::optional<FaceConsentRecord> fromJson(const nlohmann::json& value);

    friend bool operator==(const FaceConsentRecord&, const FaceConsentRecord&) = default;
};

// One event of the directory room as the backend reads it.
struct FaceDirectoryEvent
{
    QString eventId;
    QString type;
    QString sender;
    QDateTime timestamp;
    nlohmann::json content = nlohmann::json::object();
    bool redacted = false;
    // The event was encrypted by one of the sender's own devices (its room key's creator is a device the
    // sender's device list holds). Anything else may be forged in the sender's name and is not folded.
    bool fromSendersDevice = true;
};

struct FaceDirectoryEntry
{
    QString userId;
    std::vector<FaceVector> templates;
    QDateTime publishedAt;
    QDateTime expiresAt;
    QString eventId;

    // {"userId", "templates", "published", "expires", "eventId"}.
    nlohmann::json toJson() const;
    // None unless the shape holds and at least one template decodes; every valid template is kept.
    static std::optional<FaceDirectoryEntry> fromJson(const nlohmann::json& value);
};

using FaceDirectory = std::map<QString, FaceDirectoryEntry>;

struct FaceMatch
{
    QString userId;
    double similarity = 0; // the calibrated similarity (faceSimilarity) of the user's best template
};

// The "im.vanu.face_template" content, keys in wire order; the first five vectors.
nlohmann::ordered_json buildFaceTemplateContent(const QString& consentVersion, const QDateTime& createdAt,
    const QDateTime& expiresAt, const std::vector<FaceVector>& templates);
// The "im.vanu.face_withdrawn" content.
nlohmann::ordered_json buildFaceWithdrawnContent(const QDateTime& at);

// Folds the room's events into one entry per joined sender whose latest template (not withdrawn since) is
// valid and unexpired at now.
FaceDirectory buildFaceDirectory(const std::vector<FaceDirectoryEvent>& events, const std::set<QString>& members,
    const QDateTime& now);
// True when some colleague first published after the own latest template.
bool shouldRepublishFaceTemplate(const std::vector<FaceDirectoryEvent>& events, const QString& ownUserId);
// Scores are the calibrated similarity of face_geometry.h (faceSimilarity), not the bare cosine.
// The best entry when it scores at least 0.45 and beats the second by 0.05 (a negative second never blocks).
std::optional<FaceMatch> bestFaceMatch(const FaceVector& query, const FaceDirectory& directory);
// Every pair scores at least 0.4.
bool faceTemplatesConsistent(const std::vector<FaceVector>& templates);

// Epoch milliseconds of a date-time (floor of its microseconds / 1000) and back, as local time.
qint64 faceEpochMs(const QDateTime& at);
QDateTime faceLocalTime(qint64 epochMs);

} // namespace zv
