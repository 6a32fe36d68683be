#pragma once

// Stand-ins for the Matrix service, the social service and the contact merges, which other subsystems build;
// the administration service is tested against them and the real homeserver.

#include "core/matrix/matrix_admin_session.h"
#include "core/matrix/server/contact_field_merger.h"
#include "core/matrix/social_profile_service.h"

#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace zv::test {

// The signed-in session of a test user over the real homeserver.
class ApiAdminSession final : public MatrixAdminSession
{
public:
    std::shared_ptr<matrix::Api> session;
    QString ownUserId;
    std::map<QString, nlohmann::json> accountData;
    int devices = 0;

    std::shared_ptr<matrix::Api> api() const override { return session; }
    QString userId() const override { return session ? ownUserId : QString(); }
    std::optional<nlohmann::json> cachedAccountData(const QString& type) const override
    {
        const auto found = accountData.find(type);
        return found == accountData.end() ? std::nullopt : std::optional<nlohmann::json>(found->second);
    }
    int trackedDeviceCount(const QString&) const override { return devices; }
};

// The social service's normaliser reduced to what the tests read: trimmed texts, empty values dropped, the
// camel-case aliases written under their canonical keys.
class SimpleSocialProfiles final : public SocialProfileService
{
public:
    std::map<QString, nlohmann::json> profiles;
    std::map<QString, nlohmann::json> cached;
    std::vector<AdminProfileUpdate> updates;

    std::map<QString, nlohmann::json> userProfiles() const override { return profiles; }

    nlohmann::json getSocialProfileData(const QString& userId) const override
    {
        const auto found = profiles.find(userId);
        return found == profiles.end() ? nlohmann::json::object() : found->second;
    }

    nlohmann::json normalizeExtendedProfileFields(const nlohmann::json& fields) const override
    {
        nlohmann::json normalized = nlohmann::json::object();
        if (!fields.is_object())
            return normalized;
        for (const auto& [rawKey, value] : fields.items()) {
            const std::string key = QString::fromStdString(rawKey).trimmed().toStdString();
            if (value.is_string()) {
                const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
                if (!text.isEmpty())
                    normalized[key] = text.toStdString();
            } else if (!value.is_null() && !(value.is_array() && value.empty())) {
                normalized[key] = value;
            }
        }
        for (const auto& [alias, canonical] : {std::pair{"fullName", "full_name"}, {"employeeCode", "employee_code"},
                 {"companyName", "company_name"}, {"jobTitle", "job_title"}}) {
            if (normalized.contains(alias) && !normalized.contains(canonical))
                normalized[canonical] = normalized[alias];
        }
        return normalized;
    }

    bool isPlaceholderBio(const QString& text) const override
    {
        return text.trimmed().isEmpty() || text.contains(u"Kết nối và chia sẻ giá trị tích cực mỗi ngày");
    }

    QString publicTimelineFullAlias(const QString& userId, const QString& fallbackDomain) const override
    {
        const auto colon = userId.indexOf(u':');
        const QString localpart = (colon < 0 ? userId : userId.left(colon)).mid(1);
        const QString server = colon < 0 ? fallbackDomain : userId.mid(colon + 1);
        return QStringLiteral("#social_timeline_") + localpart + u':' + server;
    }

    QString extractDomain(const QString& userId, const QString& defaultDomain) const override
    {
        const auto colon = userId.indexOf(u':');
        const QString server = colon < 0 ? QString() : userId.mid(colon + 1).trimmed();
        return server.isEmpty() ? defaultDomain : server;
    }

    void cacheExternalUserProfile(const QString& userId, const nlohmann::json& fields) override
    {
        cached[userId] = normalizeExtendedProfileFields(fields);
    }

    QCoro::Task<void> syncAdminUpdatedUserProfile(AdminProfileUpdate update) override
    {
        updates.push_back(std::move(update));
        co_return;
    }

    EmployeeDisplayParts parseEmployeeDisplayParts(const QString& displayName, const QString& fallbackUserId) const override
    {
        QStringList parts;
        for (const QString& part : displayName.split(u'-')) {
            if (!part.trimmed().isEmpty())
                parts.append(part.trimmed());
        }
        if (parts.isEmpty())
            return {fallbackUserId, {}, {}};
        if (parts.size() == 1)
            return {displayName.trimmed(), {}, {}};
        return {parts[0], parts[1], parts.mid(2).join(u" - ")};
    }
};

// Merges without repeats (case-insensitive), joined with ", " (addresses with "; ").
class SimpleContactMerger final : public ContactFieldMerger
{
public:
    QString mergeMultiEmails(const QList<std::optional<QString>>& values) const override
    {
        return merge(values, QRegularExpression(QStringLiteral("[,;\\n|/]")), QStringLiteral(", "));
    }
    QString mergeMultiPhones(const QList<std::optional<QString>>& values) const override
    {
        return merge(values, QRegularExpression(QStringLiteral("[,;\\n|/]")), QStringLiteral(", "));
    }
    QString mergeMultiAddresses(const QList<std::optional<QString>>& values) const override
    {
        return merge(values, QRegularExpression(QStringLiteral("[;\\n|]")), QStringLiteral("; "));
    }

private:
    static QString merge(const QList<std::optional<QString>>& values, const QRegularExpression& separators,
        const QString& joiner)
    {
        QStringList kept;
        QStringList seen;
        for (const auto& value : values) {
            if (!value)
                continue;
            for (const QString& part : value->split(separators)) {
                const QString trimmed = part.trimmed();
                if (trimmed.isEmpty() || seen.contains(trimmed.toLower()))
                    continue;
                seen.append(trimmed.toLower());
                kept.append(trimmed);
            }
        }
        return kept.join(joiner);
    }
};

} // namespace zv::test
