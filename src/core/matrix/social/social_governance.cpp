#include "core/matrix/social/social_governance.h"

#include "core/matrix/room_tool_json.h"
#include "core/matrix/social/extended_profile_fields.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_ids.h"
#include "core/vanu/record_json.h"
#include "platform/json/qt_json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::json::toQString;
using roomtools::utf8;

constexpr std::size_t kAuditLogCap = 150;
constexpr qsizetype kRoomProfileCap = 60;
constexpr std::size_t kReportCap = 100;

QString textOf(const json& object, const char* key)
{
    const json* value = vanujson::memberOrAlias(object, key, nullptr);
    return value ? vanujson::textForm(*value) : QString();
}

json sortedList(const QSet<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return platform::json::toJsonArray(list);
}

json objectOf(const QHash<QString, json>& map)
{
    json out = json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out[utf8(it.key())] = it.value();
    return out;
}

void addTexts(QSet<QString>& set, const json& list)
{
    for (const json& item : list)
        set.insert(vanujson::textForm(item));
}

bool listHolds(const json& object, const char* key, const QString& id)
{
    const json& list = platform::json::memberOrNull(object, key);
    if (!list.is_array())
        return false;
    return std::any_of(list.begin(), list.end(), [&id](const json& item) { return vanujson::textForm(item) == id; });
}

} // namespace

qint64 socialTextHash(const QString& text)
{
    quint32 hash = 0;
    for (const QChar unit : text)
        hash = hash * 31u + unit.unicode();
    return qint64(hash & 0x7FFFFFFFu);
}

SocialGovernanceStore::SocialGovernanceStore(QStringList configuredAdminIds)
    : configuredAdminIds_(std::move(configuredAdminIds))
    , policies_({{"allow_employee_create_page", true}, {"allow_stories_24h", true}, {"allow_feed_comments", true},
          {"blocked_keywords", ""}})
{
}

void SocialGovernanceStore::setOwnGovernanceReader(std::function<std::optional<json>()> reader)
{
    ownGovernance_ = std::move(reader);
}

void SocialGovernanceStore::setProfileActionListener(std::function<void(const QString&, const json&)> listener)
{
    onProfileAction_ = std::move(listener);
}

bool SocialGovernanceStore::isDefaultAdminIdentifier(const QString& userId) const
{
    const QString id = userId.trimmed();
    return !id.isEmpty() && configuredAdminIds_.contains(id);
}

bool SocialGovernanceStore::isRootAdminEmployee(const QString& userId, const std::optional<QString>&) const
{
    return isDefaultAdminIdentifier(userId);
}

bool SocialGovernanceStore::isAuthorizedSocialAdmin(const QString& userId) const
{
    const QString id = userId.trimmed();
    if (id.isEmpty() || revokedAdmins_.contains(id))
        return false;
    if (isRootAdminEmployee(id) || systemAdmins_.contains(id))
        return true;
    if (!ownGovernance_)
        return false;
    const std::optional<json> own = ownGovernance_();
    if (!own)
        return false;
    if (listHolds(*own, "revoked_admins", id))
        return false;
    return listHolds(*own, "system_admins", id);
}

void SocialGovernanceStore::applyAdminActionPayload(const json& record, bool trustActor, const MicroDateTime& now)
{
    ++revision_;
    if (!record.is_object())
        return;
    const QString actor = textOf(record, "actor_id");
    const QString action = textOf(record, "action");
    const QString target = textOf(record, "target_user_id").trimmed();
    if (!trustActor) {
        if (actor.isEmpty())
            return;
        const bool ownProfile = action == u"update_user_profile" && actor.trimmed() == target;
        if (!ownProfile && !isAuthorizedSocialAdmin(actor))
            return;
    }

    // Every kind but the profile update takes its target as written.
    const QString writtenUser = textOf(record, "target_user_id");
    const QString writtenItem = textOf(record, "target_id");
    if (action == u"update_user_profile") {
        if (!target.isEmpty()) {
            const json& given = platform::json::memberOrNull(record, "profile");
            const json profile = given.is_object() ? given : record;
            json layered = extendedProfiles_.value(target, json::object());
            for (const auto& [key, value] : profile.items())
                layered[key] = value;
            const QString stamp = textOf(record, "timestamp");
            layered["updated_at"] = utf8(stamp.isEmpty() ? now.toIso8601String() : stamp);
            if (!extendedProfiles_.contains(target))
                profileOrder_.append(target);
            extendedProfiles_.insert(target, normalizeExtendedProfileFields(layered));
            if (onProfileAction_)
                onProfileAction_(target, profile);
        }
    } else if (action == u"takedown") {
        if (!writtenItem.isEmpty()) {
            takenDownIds_.insert(writtenItem);
            takedownDetails_.insert(writtenItem, record);
        }
    } else if (action == u"restore") {
        takenDownIds_.remove(writtenItem);
        takedownDetails_.remove(writtenItem);
    } else if (action == u"ban_social_user") {
        if (!writtenUser.isEmpty())
            bannedSocialUsers_.insert(writtenUser);
    } else if (action == u"unban_social_user") {
        bannedSocialUsers_.remove(writtenUser);
    } else if (action == u"deactivate_user") {
        if (!writtenUser.isEmpty()) {
            deactivatedUsers_.insert(writtenUser);
            deactivationDetails_.insert(writtenUser, record);
        }
    } else if (action == u"reactivate_user") {
        deactivatedUsers_.remove(writtenUser);
        deactivationDetails_.remove(writtenUser);
    } else if (action == u"grant_admin") {
        if (!writtenUser.isEmpty()) {
            systemAdmins_.insert(writtenUser);
            revokedAdmins_.remove(writtenUser);
        }
    } else if (action == u"revoke_admin") {
        if (!writtenUser.isEmpty()) {
            systemAdmins_.remove(writtenUser);
            revokedAdmins_.insert(writtenUser);
        }
    } else if (action == u"update_policies") {
        const json& policies = platform::json::memberOrNull(record, "policies");
        if (policies.is_object()) {
            for (const auto& [key, value] : policies.items())
                policies_[key] = value;
        }
    } else if (action == u"resolve_report") {
        resolveReport(record);
    }
    log(record);
}

void SocialGovernanceStore::resolveReport(const json& record)
{
    const QString reportId = textOf(record, "report_id");
    const QString postId = textOf(record, "post_id");
    const QString status = textOf(record, "resolution");
    json resolution = json::object();
    resolution["status"] = utf8(status.isEmpty() ? u"RESOLVED"_s : status);
    if (!postId.isEmpty())
        resolution["post_id"] = utf8(postId);
    resolution["resolved_by"] = utf8(textOf(record, "actor_id"));
    resolution["resolved_at"] = utf8(textOf(record, "timestamp"));
    const auto layOver = [&resolution](json& report) {
        for (const auto& [key, value] : resolution.items())
            report[key] = value;
    };
    if (!reportId.isEmpty()) {
        resolvedReports_.insert(reportId, resolution);
        if (auto it = moderationReports_.find(reportId); it != moderationReports_.end())
            layOver(*it);
    }
    if (!postId.isEmpty()) {
        for (json& report : moderationReports_) {
            if (textOf(report, "post_id") == postId)
                layOver(report);
        }
    }
}

void SocialGovernanceStore::log(json record)
{
    QString id = textOf(record, "id");
    if (id.isEmpty())
        id = textOf(record, "action") + u'_' + textOf(record, "timestamp");
    const bool known = std::any_of(log_.begin(), log_.end(), [&id](const json& entry) { return textOf(entry, "id") == id; });
    if (known)
        return;
    record["id"] = utf8(id);
    log_.insert(log_.begin(), std::move(record));
}

void SocialGovernanceStore::applyAdminActionEvent(const json& content, const QString& senderId,
    const QString& serverTimeIso, const MicroDateTime& now)
{
    const json record = socialformats::readAdminAction(content, senderId, serverTimeIso);
    if (textOf(record, "actor_id") != senderId)
        return;
    applyAdminActionPayload(record, false, now);
}

void SocialGovernanceStore::mergeExtendedUserProfile(const QString& userId, const json& profile)
{
    ++revision_;
    if (userId.isEmpty() || !profile.is_object())
        return;
    json layered = extendedProfiles_.value(userId, json::object());
    for (const auto& [key, value] : profile.items())
        layered[key] = value;
    if (!extendedProfiles_.contains(userId))
        profileOrder_.append(userId);
    extendedProfiles_.insert(userId, normalizeExtendedProfileFields(layered));
}

void SocialGovernanceStore::mergeSnapshot(const json& snapshot)
{
    ++revision_;
    if (!snapshot.is_object())
        return;
    const auto list = [&snapshot](const char* key) -> const json* {
        const json* value = platform::json::findMember(snapshot, key);
        return value && value->is_array() ? value : nullptr;
    };
    const auto map = [&snapshot](const char* key) -> const json* {
        const json* value = platform::json::findMember(snapshot, key);
        return value && value->is_object() ? value : nullptr;
    };
    const auto mergeRecords = [](QHash<QString, json>& into, const json* from) {
        if (!from)
            return;
        for (const auto& [key, value] : from->items()) {
            if (value.is_object())
                into.insert(toQString(key), value);
        }
    };
    if (const json* ids = list("takedown_ids"))
        addTexts(takenDownIds_, *ids);
    mergeRecords(takedownDetails_, map("takedown_details"));
    if (const json* ids = list("banned_social_users"))
        addTexts(bannedSocialUsers_, *ids);
    if (const json* ids = list("deactivated_users"))
        addTexts(deactivatedUsers_, *ids);
    mergeRecords(deactivationDetails_, map("deactivated_user_details"));
    if (const json* ids = list("system_admins"))
        addTexts(systemAdmins_, *ids);
    if (const json* ids = list("revoked_admins")) {
        addTexts(revokedAdmins_, *ids);
        for (const QString& revoked : std::as_const(revokedAdmins_))
            systemAdmins_.remove(revoked);
    }
    mergeRecords(resolvedReports_, map("resolved_reports"));
    if (const json* policies = map("enterprise_policies")) {
        for (const auto& [key, value] : policies->items())
            policies_[key] = value;
    }
    if (const json* profiles = map("user_profiles")) {
        for (const auto& [key, value] : profiles->items())
            mergeExtendedUserProfile(toQString(key), value);
    }
}

ordered_json SocialGovernanceStore::buildActionRecord(const QString& action, const json& payload,
    const QString& actorId, const QString& actorName, const QString& summary, const MicroDateTime& now)
{
    const qint64 millis = socialformats::integerTime(now);
    ordered_json record = ordered_json::object();
    record["id"] = utf8(u"adm_"_s + QString::number(millis) + u'_' + QString::number(socialTextHash(action)));
    record["action"] = utf8(action);
    record["actor_id"] = utf8(actorId);
    record["actor_name"] = utf8(actorName);
    record["summary"] = utf8(summary);
    record["timestamp"] = utf8(now.toIso8601String());
    if (payload.is_object()) {
        for (const auto& [key, value] : payload.items())
            record[key] = value;
    }
    return record;
}

void SocialGovernanceStore::writeGovernanceSets(json& snapshot) const
{
    snapshot["takedown_ids"] = sortedList(takenDownIds_);
    snapshot["takedown_details"] = objectOf(takedownDetails_);
    snapshot["banned_social_users"] = sortedList(bannedSocialUsers_);
    snapshot["deactivated_users"] = sortedList(deactivatedUsers_);
    snapshot["deactivated_user_details"] = objectOf(deactivationDetails_);
    snapshot["system_admins"] = sortedList(systemAdmins_);
    snapshot["revoked_admins"] = sortedList(revokedAdmins_);
    snapshot["resolved_reports"] = objectOf(resolvedReports_);
    snapshot["enterprise_policies"] = policies_;
}

json SocialGovernanceStore::accountSnapshot(const json& stored, const json& newRecord, const MicroDateTime& now) const
{
    json snapshot = stored.is_object() ? stored : json::object();
    json logs = json::array({newRecord});
    const json& storedLogs = platform::json::memberOrNull(stored, "audit_logs");
    if (storedLogs.is_array()) {
        for (const json& entry : storedLogs) {
            if (logs.size() >= kAuditLogCap)
                break;
            if (entry.is_object())
                logs.push_back(entry);
        }
    }
    writeGovernanceSets(snapshot);
    snapshot["user_profiles"] = objectOf(extendedProfiles_);
    snapshot["audit_logs"] = std::move(logs);
    snapshot["updated_at"] = utf8(now.toIso8601String());
    return snapshot;
}

json SocialGovernanceStore::roomSnapshot(const QString& updatedBy, const MicroDateTime& now) const
{
    json profiles = json::object();
    for (const QString& userId : profileOrder_.mid(0, kRoomProfileCap))
        profiles[utf8(userId)] = extendedProfiles_.value(userId);
    json snapshot = json::object();
    writeGovernanceSets(snapshot);
    snapshot["user_profiles"] = std::move(profiles);
    snapshot["updated_by"] = utf8(updatedBy);
    snapshot["updated_at"] = utf8(now.toIso8601String());
    return snapshot;
}

std::optional<json> SocialGovernanceStore::deactivatedUserDetails(const QString& userId) const
{
    auto it = deactivationDetails_.find(userId);
    return it == deactivationDetails_.end() ? std::nullopt : std::optional<json>(*it);
}

std::optional<json> SocialGovernanceStore::takedownDetails(const QString& id) const
{
    auto it = takedownDetails_.find(id);
    return it == takedownDetails_.end() ? std::nullopt : std::optional<json>(*it);
}

std::optional<json> SocialGovernanceStore::extendedUserProfile(const QString& userId) const
{
    auto it = extendedProfiles_.find(userId);
    return it == extendedProfiles_.end() ? std::nullopt : std::optional<json>(*it);
}

void SocialGovernanceStore::addModerationReport(const json& report)
{
    ++revision_;
    const QString id = textOf(report, "id");
    if (id.isEmpty())
        return;
    json kept = report;
    if (auto resolution = resolvedReports_.find(id); resolution != resolvedReports_.end()) {
        for (const auto& [key, value] : resolution->items())
            kept[key] = value;
    }
    moderationReports_.insert(id, std::move(kept));
}

std::optional<json> SocialGovernanceStore::moderationReport(const QString& reportId) const
{
    auto it = moderationReports_.find(reportId);
    return it == moderationReports_.end() ? std::nullopt : std::optional<json>(*it);
}

ordered_json buildModerationReport(const QString& postId, const QString& reason, const QString& reporterId,
    const QString& reporterName, const MicroDateTime& now)
{
    const QString post = postId.trimmed();
    const QString why = reason.trimmed();
    if (post.isEmpty() || why.isEmpty())
        throw SocialDeletionException(SocialDeletionErrorCode::unknown, u"Thiếu thông tin bài viết hoặc lý do báo cáo."_s);
    ordered_json report = ordered_json::object();
    report["id"] = utf8(u"rpt_"_s + QString::number(socialformats::integerTime(now)) + u'_'
        + QString::number(socialTextHash(postId)));
    report["type"] = socialformats::kModerationReportEventType;
    report["post_id"] = utf8(post);
    report["reason"] = utf8(why);
    report["reporter_id"] = utf8(reporterId);
    report["reporter_name"] = utf8(reporterName);
    report["status"] = "PENDING";
    report["created_at"] = utf8(now.toIso8601String());
    return report;
}

json withModerationReport(const json& stored, const json& report, const MicroDateTime& now)
{
    json reports = json::array();
    const json& storedReports = platform::json::memberOrNull(stored, "reports");
    if (storedReports.is_array()) {
        for (const json& entry : storedReports) {
            if (entry.is_object())
                reports.push_back(entry);
        }
    }
    const QString postId = textOf(report, "post_id");
    const QString reason = textOf(report, "reason");
    const bool already = std::any_of(reports.begin(), reports.end(), [&](const json& entry) {
        return textOf(entry, "post_id") == postId && textOf(entry, "reason") == reason;
    });
    if (!already)
        reports.insert(reports.begin(), report);
    if (reports.size() > kReportCap)
        reports.erase(reports.begin() + kReportCap, reports.end());
    return json{{"reports", std::move(reports)}, {"updated_at", utf8(now.toIso8601String())}};
}

} // namespace zv
