#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zv {

// One saved account of the account vault: who, on which homeserver, with which session, and how the account
// switcher shows it.
struct MatrixAccountSession
{
    QString userId;
    QString homeserver; // the homeserver's base address
    QString accessToken;
    QString deviceId;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> refreshToken;
    QDateTime lastActive; // local time

    // "userId", "homeserver", "accessToken" and "deviceId" must be text (else std::invalid_argument); any other
    // non-null "displayName", "avatarUrl" or "refreshToken" is taken in its text form; a "lastActive" that is
    // missing, null or not a date-time text reads as the current time.
    static MatrixAccountSession fromJson(const nlohmann::json& json);
    // All eight keys, absent values as null, "lastActive" as local ISO-8601 text.
    nlohmann::ordered_json toJson() const;

    // A copy with each given value in place of the old one.
    MatrixAccountSession copyWith(std::optional<QString> newDisplayName = std::nullopt,
        std::optional<QString> newAvatarUrl = std::nullopt, std::optional<QDateTime> newLastActive = std::nullopt) const;

    // The homeserver without a leading "http://" or "https://" and without trailing slashes.
    QString cleanHomeserver() const;
    // The display name when it is not empty, else the user id's local part.
    QString shortName() const;

    // The text before the first colon of a user id, with every at sign removed ("@alice:home" -> "alice").
    static QString localPartOf(const QString& userId);

    bool operator==(const MatrixAccountSession&) const = default;
};

} // namespace zv
