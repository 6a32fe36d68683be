#pragma once

#include "core/time/micro_date_time.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The moderation state of the company social network. There is no moderation server: administrators' actions
// are records every client applies to this store, read back from account data snapshots, the company feed
// room's state and its action events. The store lives as long as the process (account switches keep it).
namespace zv {

class SocialGovernanceStore
{
public:
    // `configuredAdminIds`: the social administrators by configuration.
    explicit SocialGovernanceStore(QStringList configuredAdminIds = {});
    // The deployment's settings arrived after the store was made.
    void setConfiguredAdminIds(QStringList configuredAdminIds)
    {
        configuredAdminIds_ = std::move(configuredAdminIds);
        ++revision_;
    }
    // Grows with every change of the store (actions, snapshots, reports, profiles, the configured
    // administrators): what was read from it holds while it is unchanged. The own governance account data is
    // the reader's to follow.
    quint64 revision() const { return revision_; }

    // The user's own governance account data ("im.vanu.social.admin_governance"), read by the administrator
    // test; none when there is none.
    void setOwnGovernanceReader(std::function<std::optional<nlohmann::json>()> reader);
    // Told of every applied profile action: the target and the profile layer laid over the target's entry, so
    // the social profile and name caches follow.
    void setProfileActionListener(std::function<void(const QString& userId, const nlohmann::json& profile)> listener);

    // Applies an action record. Untrusted actions need an administrator actor, except a user's update of their
    // own profile; an ignored action is not logged. `now` fills a missing timestamp of a profile update.
    void applyAdminActionPayload(const nlohmann::json& record, bool trustActor, const MicroDateTime& now);
    // An action event read from a room: the sender is the actor; a record naming another actor is ignored.
    void applyAdminActionEvent(const nlohmann::json& content, const QString& senderId, const QString& serverTimeIso,
        const MicroDateTime& now);
    // A governance snapshot (account data, or room state of an administrator) merged: it only adds and replaces,
    // except that revoked administrators leave the administrators. Keys of another type are ignored.
    void mergeSnapshot(const nlohmann::json& snapshot);

    bool isAuthorizedSocialAdmin(const QString& userId) const;
    // On the configured list (the display name plays no part).
    bool isDefaultAdminIdentifier(const QString& userId) const;
    bool isRootAdminEmployee(const QString& userId, const std::optional<QString>& displayName = std::nullopt) const;

    // The action record a publication sends: "id", "action", "actor_id", "actor_name", "summary", "timestamp",
    // then the payload's keys (which win).
    static nlohmann::ordered_json buildActionRecord(const QString& action, const nlohmann::json& payload,
        const QString& actorId, const QString& actorName, const QString& summary, const MicroDateTime& now);
    // The publisher's account-data snapshot: `stored` kept, the store laid over it, the new record first in at
    // most 150 "audit_logs".
    nlohmann::json accountSnapshot(const nlohmann::json& stored, const nlohmann::json& newRecord,
        const MicroDateTime& now) const;
    // The company feed room's state snapshot: at most 60 profiles, no log.
    nlohmann::json roomSnapshot(const QString& updatedBy, const MicroDateTime& now) const;

    const QSet<QString>& takenDownIds() const { return takenDownIds_; }
    const QSet<QString>& bannedSocialUsers() const { return bannedSocialUsers_; }
    const QSet<QString>& deactivatedUsers() const { return deactivatedUsers_; }
    const QSet<QString>& systemAdmins() const { return systemAdmins_; }
    const QSet<QString>& revokedAdmins() const { return revokedAdmins_; }
    std::optional<nlohmann::json> deactivatedUserDetails(const QString& userId) const;
    std::optional<nlohmann::json> takedownDetails(const QString& id) const;
    std::optional<nlohmann::json> extendedUserProfile(const QString& userId) const;
    // Every extended profile by user id.
    const QHash<QString, nlohmann::json>& extendedUserProfiles() const { return extendedProfiles_; }
    const nlohmann::json& enterprisePolicies() const { return policies_; }
    const QHash<QString, nlohmann::json>& resolvedReports() const { return resolvedReports_; }
    // Reports read from the rooms, by report id; resolutions are laid over them.
    void addModerationReport(const nlohmann::json& report);
    std::optional<nlohmann::json> moderationReport(const QString& reportId) const;
    // Newest first, each id once.
    const std::vector<nlohmann::json>& actionLog() const { return log_; }
    // Laid over the user's extended profile (the existing keys first), normalised.
    void mergeExtendedUserProfile(const QString& userId, const nlohmann::json& profile);

private:
    void log(nlohmann::json record);
    // The sets and maps both snapshots carry, "takedown_ids" to "enterprise_policies".
    void writeGovernanceSets(nlohmann::json& snapshot) const;
    void resolveReport(const nlohmann::json& record);

    QStringList configuredAdminIds_;
    std::function<std::optional<nlohmann::json>()> ownGovernance_;
    std::function<void(const QString&, const nlohmann::json&)> onProfileAction_;

    QSet<QString> takenDownIds_;
    QHash<QString, nlohmann::json> takedownDetails_;
    QSet<QString> bannedSocialUsers_;
    QSet<QString> deactivatedUsers_;
    QHash<QString, nlohmann::json> deactivationDetails_;
    QSet<QString> systemAdmins_;
    QSet<QString> revokedAdmins_;
    QHash<QString, nlohmann::json> moderationReports_;
    QHash<QString, nlohmann::json> resolvedReports_;
    nlohmann::json policies_;
    // Insertion order matters for the room snapshot's first 60 profiles.
    QStringList profileOrder_;
    QHash<QString, nlohmann::json> extendedProfiles_;
    std::vector<nlohmann::json> log_;
    quint64 revision_ = 0;
};

// A stable, non-negative hash of a text for record ids.
qint64 socialTextHash(const QString& text);

// A moderation report of a post: "rpt_<ms>_<hash of the untrimmed post id>". Throws SocialDeletionException
// (unknown, "Thiếu thông tin bài viết hoặc lý do báo cáo.") when the trimmed post id or reason is empty.
nlohmann::ordered_json buildModerationReport(const QString& postId, const QString& reason, const QString& reporterId,
    const QString& reporterName, const MicroDateTime& now);
// The reporter's "im.vanu.social.moderation_reports" after a report: the new one first unless the same post and
// reason is already reported, at most 100, with "updated_at"; nothing else kept.
nlohmann::json withModerationReport(const nlohmann::json& stored, const nlohmann::json& report, const MicroDateTime& now);

} // namespace zv
