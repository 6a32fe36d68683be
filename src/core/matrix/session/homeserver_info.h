#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace zv {

// The client base address of a homeserver, as its well-known document or the typed address gives it.
struct HomeserverInfo
{
    QString baseUrl;

    // The "base_url" text of the "m.homeserver" object; empty when that object or key is missing or not
    // text. The identity server entry is not kept.
    static HomeserverInfo fromWellKnown(const nlohmann::json& json);

    bool operator==(const HomeserverInfo&) const = default;
};

} // namespace zv
