#include "core/matrix/social_service/matrix_social_service.h"

#include "core/matrix/social/extended_profile_fields.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_people.h"
#include "core/utils/display_name_sanitizer.h"
#include "core/matrix/social_service/social_service_util.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace pj = platform::json;
using socialservice::errorText;
using socialservice::orderedObject;
using socialservice::storedObject;

namespace {

constexpr auto kGovernanceType = "im.vanu.social.admin_governance";
constexpr auto kReportsType = "im.vanu.social.moderation_reports";
constexpr auto kAdminConfigType = "app.social.admin.config";

// The report's announcement; it runs after submitModerationReport returned. The client may go away meanwhile.
QCoro::Task<void> announceReport(QPointer<matrix::Client> client, QString roomId, nlohmann::ordered_json content)
{
    try {
        if (!client)
            co_return;
        const QString eventType = QString::fromLatin1(socialformats::kModerationReportEventType);
        auto sending = client->sender().sendWithoutEcho(roomId, eventType, std::move(content));
        co_await std::move(sending);
    } catch (...) {
        qDebug().noquote() << "ℹ️ submitModerationReport shared sync note:" << errorText(std::current_exception());
    }
}

} // namespace

std::map<QString, nlohmann::json> MatrixSocialService::globalUserExtendedProfiles() const
{
    std::map<QString, nlohmann::json> copy;
    const auto& profiles = governance_.extendedUserProfiles();
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it)
        copy.emplace(it.key(), it.value());
    return copy;
}

void MatrixSocialService::followProfileAction(const QString& userId, const nlohmann::json& profile)
{
    nlohmann::json layered = nlohmann::json::object();
    if (auto old = socialProfileCache_.get(userId); old && old->is_object())
        layered = std::move(*old);
    if (profile.is_object()) {
        for (const auto& [key, value] : profile.items())
            layered[key] = value;
    }
    storeSocialProfile(userId, normalizeExtendedProfileFields(layered));

    const auto* name = pj::findMember(profile, "displayname");
    if (!name || !name->is_string())
        return;
    const QString displayName = pj::toQString(name->get<std::string>()).trimmed();
    if (displayName.isEmpty() || DisplayNameSanitizer::isRawOrInvalid(displayName))
        return;
    CachedProfile cached = profileCache_.value(userId);
    cached.displayName = displayName;
    profileCache_.insert(userId, std::move(cached));
}

void MatrixSocialService::applyAdminActionEvent(const nlohmann::json& content, const QString& senderId,
    const QString& serverTimeIso)
{
    governance_.applyAdminActionEvent(content, senderId, serverTimeIso, clock_());
}

QCoro::Task<void> MatrixSocialService::publishAdminGovernanceAction(QString action, nlohmann::json payload,
    QString summary)
{
    matrix::Client* current = signedInClient();
    if (!current)
        co_return;
    const QString actorId = current->userId();
    const MicroDateTime now = clock_();
    const nlohmann::ordered_json record = SocialGovernanceStore::buildActionRecord(action, payload, actorId,
        resolveUserDisplayName(actorId), summary, now);
    const nlohmann::json plainRecord = nlohmann::json::parse(record.dump());
    governance_.applyAdminActionPayload(plainRecord, true, now);

    auto update = [this, plainRecord, now](const std::optional<nlohmann::json>& stored) {
        return orderedObject(governance_.accountSnapshot(storedObject(stored), plainRecord, now));
    };
    auto writing = mutateAccountData(QString::fromLatin1(kGovernanceType), std::move(update));
    co_await std::move(writing);

    QPointer<matrix::Client> client = current;
    try {
        const auto room = joinedLegacyFeedRoom();
        if (!room)
            co_return;
        const QString roomId = room->id();
        const bool maySetConfig = room->canSendState(QString::fromLatin1(kAdminConfigType));
        const QString eventType = QString::fromLatin1(socialformats::kAdminActionEventType);
        nlohmann::ordered_json content = socialformats::buildAdminActionContent(record, summary);
        auto sending = current->sender().sendWithoutEcho(roomId, eventType, std::move(content));
        co_await std::move(sending);
        if (maySetConfig && client) {
            const QString configType = QString::fromLatin1(kAdminConfigType);
            nlohmann::ordered_json config = orderedObject(governance_.roomSnapshot(actorId, now));
            auto putting = matrix::putStateEvent(client->api(), roomId, configType, QString(), std::move(config));
            co_await std::move(putting);
        }
    } catch (...) {
        qDebug().noquote() << "ℹ️ publishAdminGovernanceAction room sync note:" << errorText(std::current_exception());
    }
}

QCoro::Task<void> MatrixSocialService::syncAdminUpdatedUserProfile(AdminProfileUpdate update)
{
    const QString userId = update.userId.trimmed();
    if (userId.isEmpty())
        co_return;

    nlohmann::json profile = governance_.extendedUserProfile(userId).value_or(nlohmann::json::object());
    if (!profile.is_object())
        profile = nlohmann::json::object();
    if (const auto cached = socialProfileCache_.get(userId); cached && cached->is_object()) {
        for (const auto& [key, value] : cached->items())
            profile[key] = value;
    }
    const auto text = [](const QString& value) { return pj::toStdString(value.trimmed()); };
    profile["full_name"] = text(update.fullName);
    profile["displayname"] = text(update.displayName);
    profile["employee_code"] = text(update.employeeCode);
    profile["email"] = text(update.email);
    profile["phone"] = text(update.phone);
    profile["address"] = text(update.address);
    profile["organization"] = text(update.department);
    profile["department"] = text(update.department);
    if (!update.companyName.trimmed().isEmpty())
        profile["company_name"] = text(update.companyName);
    const QString jobTitle = update.jobTitle.trimmed().isEmpty() ? update.notes.trimmed() : update.jobTitle.trimmed();
    if (!jobTitle.isEmpty())
        profile["job_title"] = pj::toStdString(jobTitle);
    profile["notes"] = pj::toStdString(update.notes.trimmed().isEmpty() ? jobTitle : update.notes.trimmed());
    if (!update.birthday.trimmed().isEmpty())
        profile["birthday"] = text(update.birthday);
    if (!update.website.trimmed().isEmpty())
        profile["website"] = text(update.website);
    profile["updated_at"] = pj::toStdString(isoNow());

    const nlohmann::json normalized = normalizeExtendedProfileFields(profile);
    governance_.mergeExtendedUserProfile(userId, normalized);
    storeSocialProfile(userId, normalized);
    const QString displayName = update.displayName.trimmed();
    if (!displayName.isEmpty() && !DisplayNameSanitizer::isRawOrInvalid(displayName)) {
        CachedProfile cached = profileCache_.value(userId);
        cached.displayName = displayName;
        profileCache_.insert(userId, std::move(cached));
    }

    nlohmann::json payload = nlohmann::json::object();
    payload["target_user_id"] = pj::toStdString(userId);
    payload["profile"] = normalized;
    const QString summary = u"Cập nhật hồ sơ "_s + update.displayName + u" ("_s + userId + u")"_s;
    auto publishing = publishAdminGovernanceAction(u"update_user_profile"_s, std::move(payload), summary);
    co_await std::move(publishing);
}

QCoro::Task<void> MatrixSocialService::submitModerationReport(QString postId, QString reason)
{
    matrix::Client* current = signedInClient();
    const QString reporterId = current ? current->userId() : QString();
    const MicroDateTime now = clock_();
    // Throws for a missing post id or reason before anything is written.
    const nlohmann::ordered_json report = buildModerationReport(postId, reason, reporterId,
        reporterId.isEmpty() ? QString() : resolveUserDisplayName(reporterId), now);
    const nlohmann::json plainReport = nlohmann::json::parse(report.dump());

    auto update = [plainReport, now](const std::optional<nlohmann::json>& stored) {
        return orderedObject(withModerationReport(storedObject(stored), plainReport, now));
    };
    auto writing = mutateAccountData(QString::fromLatin1(kReportsType), std::move(update));
    co_await std::move(writing);

    try {
        const auto room = joinedLegacyFeedRoom();
        if (!room || !current)
            co_return;
        announceReport(QPointer<matrix::Client>(current), room->id(),
            socialformats::buildModerationReportContent(report, postId.trimmed(), reason.trimmed()));
    } catch (...) {
        qDebug().noquote() << "ℹ️ submitModerationReport shared sync note:" << errorText(std::current_exception());
    }
}

} // namespace zv
