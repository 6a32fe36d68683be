#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QUrl>

#include <optional>

namespace zv {

// Download addresses of Matrix content URIs. Only an mxc URI that names a valid server and media id becomes
// an address: anything else written as mxc (extra path segments, "..", escapes, a missing media id) gives
// none, so a crafted URI never reaches another path of the homeserver.

// The address of a message's or avatar's media: `homeserver` (one trailing slash dropped; empty when there is
// none), "/_matrix/media/r0/download/", server name (with its port) and media id. Another http(s) or plain
// text comes back trimmed as it was; empty text, "null" and "Instance of…" texts give none.
std::optional<QString> mxcToHttpUrl(const QString& value, const QString& homeserver);
// The same for any JSON value: null gives none, a string is read as above, other values by their JSON text.
std::optional<QString> mxcToHttpUrl(const nlohmann::json& value, const QString& homeserver);

// The address of a room avatar: the homeserver resolved against "_matrix/media/v3/download/<server>/<id>"
// (the server keeps its port). Another URI stays as it is; an empty candidate or an unparsable one gives
// none. Without a homeserver a valid mxc URI stays an mxc URI.
std::optional<QString> roomAvatarDownloadUrl(const QString& candidate, const std::optional<QUrl>& homeserver);

} // namespace zv
