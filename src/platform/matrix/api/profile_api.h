#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// User profiles: display name, avatar and custom profile fields (such as "im.vanu.profile").
namespace matrix {

struct Profile {
    QString displayName;
    QString avatarUrl;
    // Every field the server returned, custom ones included.
    nlohmann::json fields = nlohmann::json::object();

    static Profile fromJson(const nlohmann::json& json);
};

// GET /profile/{userId}. M_NOT_FOUND for an unknown user, M_FORBIDDEN where lookups are off.
QCoro::Task<Profile> getProfile(Api& api, QString userId, RequestOptions options = {});
QCoro::Task<void> setDisplayName(Api& api, QString userId, QString displayName, RequestOptions options = {});
// avatarUrl is an mxc URI, or empty to remove the avatar.
QCoro::Task<void> setAvatarUrl(Api& api, QString userId, QString avatarUrl, RequestOptions options = {});

// GET /profile/{userId}/{key}: the field's value, nullopt when the user has no such field (404). Uses the
// stable path unless /versions (when known) advertises only the unstable custom-fields feature.
QCoro::Task<std::optional<nlohmann::json>> getProfileField(Api& api, QString userId, QString key,
    RequestOptions options = {});
// PUT /profile/{userId}/{key} {key: value}.
QCoro::Task<void> setProfileField(Api& api, QString userId, QString key, nlohmann::json value,
    RequestOptions options = {});

} // namespace matrix
