#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace zv {

// The client base address of a homeserver, as its well-known document or the typed address gives it.
struct HomeserverInfo
{
    QString baseUrl;

    // The "base_url" text of the "m.homeserver" object (trimmed); `fallbackBaseUrl` (the address the document
    // was asked for) when that object or key is missing, not text or blank, so that a document without a
    // homeserver entry leaves the typed address in use. The identity server entry is not kept.
    static HomeserverInfo fromWellKnown(const nlohmann::json& json, const QString& fallbackBaseUrl);

    bool operator==(const HomeserverInfo&) const = default;
};

} // namespace zv
