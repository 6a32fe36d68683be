#pragma once

#include "core/matrix/matrix_admin_session.h"
#include "core/matrix/server/contact_field_merger.h"
#include "core/matrix/server/extended_profile_slots.h"
#include "core/matrix/social_profile_service.h"
#include "platform/services/preferences_service.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv {

// Whether the signed-in user is treated as a system administrator inside the client.
struct AdminRoleStatus {
    bool isSystemAdmin = false;

    friend bool operator==(const AdminRoleStatus&, const AdminRoleStatus&) = default;
};

// What the administration service works with.
struct MatrixAdminServiceDependencies {
    std::shared_ptr<MatrixAdminSession> session;
    std::shared_ptr<SocialProfileService> social;
    std::shared_ptr<ContactFieldMerger> contacts;
    std::shared_ptr<platform::PreferencesService> preferences;
    // The organisation's default homeserver (a deployment setting); its host names users' servers when the
    // client has no homeserver.
    QUrl defaultHomeserverUrl;
    // Milliseconds since the epoch; the system clock when unset.
    std::function<qint64()> now;
};

// The company's profile data about its staff that the Matrix profile does not hold (full name, employee
// code, company, department, job title, birthday, contact details): user metadata records kept in memory, in
// the preferences store and in the account data "im.vanu.user_metadata" of the user who edits them; the
// extended profile the profile screens show, assembled from every source the client reaches; and the
// administrator role, which the server decides (Synapse's admin flag of the signed-in user).
// One per process; it must outlive its calls. Main thread only.
class MatrixAdminService
{
public:
    static constexpr const char* kCachePreferenceKey = "redevezu_user_metadata_cache";
    static constexpr const char* kUserMetadataType = "im.vanu.user_metadata";
    static constexpr std::chrono::seconds kRemoteLoadInterval{300};

    using Dependencies = MatrixAdminServiceDependencies;
    // A user's extended profile: "displayName", "fullName", "email", ... (see fetchUserExtendedProfile).
    using ExtendedProfile = std::map<QString, QString>;
    using RecordMap = std::map<QString, nlohmann::json>;

    explicit MatrixAdminService(Dependencies dependencies);
    ~MatrixAdminService();

    // The social service and the contact merges, for a service made before those subsystems were there. Until
    // both are given, every operation but checkCurrentUserAdminStatus throws std::logic_error.
    void attachNeighbours(std::shared_ptr<SocialProfileService> social, std::shared_ptr<ContactFieldMerger> contacts);
    MatrixAdminService(const MatrixAdminService&) = delete;
    MatrixAdminService& operator=(const MatrixAdminService&) = delete;

    // Every known user's record: the preference copy, the social service's profiles, the cached account data
    // and, at most every 300 s, the writer's account data from the server. Never fails for network reasons.
    QCoro::Task<RecordMap> loadAllUserMetadata();
    // Lays the fields over the user's record (with "updated_at" now), keeps the map in the preferences store,
    // writes it to the signed-in user's account data (failures ignored) and hands the profile to the social
    // service, whose failure reaches the caller. A blank id does nothing.
    QCoro::Task<void> saveUserMetadataRecord(QString userId, nlohmann::json fields);
    // The profile the profile screens show, from the records, the social cache, the profile API, the own
    // linked identifiers and account data, the server administration API and the user's public social wall.
    // Every request has a short limit; what fails is left out. An empty map for a blank id.
    QCoro::Task<ExtendedProfile> fetchUserExtendedProfile(QString userId, QString fallbackDisplayName = {});
    // The user's "im.vanu.profile" profile field, or none (also on any failure).
    QCoro::Task<std::optional<nlohmann::json>> fetchVanuProfile(QString userId);
    // True only when the server's administration API says the signed-in user is an administrator; the
    // developer mode switch plays no part. False signed out, on a refusal and on any failure.
    QCoro::Task<AdminRoleStatus> checkCurrentUserAdminStatus();

    // The record map as held in memory.
    const RecordMap& records() const { return records_; }

private:
    QCoro::Task<void> readOwnSources(std::shared_ptr<ExtendedProfileSlots> gathered, std::shared_ptr<matrix::Api> api,
        QString userId);
    QCoro::Task<void> readProfileApi(std::shared_ptr<ExtendedProfileSlots> gathered, std::shared_ptr<matrix::Api> api,
        QString userId);
    QCoro::Task<void> readAdminApi(std::shared_ptr<ExtendedProfileSlots> gathered, std::shared_ptr<matrix::Api> api,
        QString userId);
    QCoro::Task<void> readSocialWall(std::shared_ptr<ExtendedProfileSlots> gathered, std::shared_ptr<matrix::Api> api,
        QString userId);

    void requireNeighbours() const;
    void ensurePrefsLoaded();
    void storeRecords();
    void mergeRecords(const nlohmann::json& map);
    void mergeRecord(const QString& userId, const nlohmann::json& record);
    nlohmann::json normalize(const nlohmann::json& fields) const;
    ExtendedProfileSlots::Normalizer normalizer() const;
    qint64 now() const;
    QString baseAddress() const;
    bool adminApiRefused(const matrix::Api& api) const;
    void noteAdminRefusal(const QString& token, int status);

    Dependencies deps_;
    RecordMap records_;
    std::optional<qint64> lastRemoteLoadMs_;
    bool prefsLoaded_ = false;
    std::optional<QString> refusedAdminToken_;
};

} // namespace zv
