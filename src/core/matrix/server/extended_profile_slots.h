#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace zv {

// The fields of one user's extended profile as they are gathered from several sources (profile API, account
// data, the server administration API, the social wall). A slot, once filled, keeps its value: later sources
// fill only empty slots; lists grow.
struct ExtendedProfileSlots {
    QString displayName;
    QString avatarUrl;
    QString fullName;
    QString employeeCode;
    QString companyName;
    QString organization;
    QString jobTitle;
    QString birthday;
    QString notes;
    QString bio;
    QString workStatus;
    QString timezone;
    QString website;
    QString serverRole;
    QString userType;
    QString accountStatus;
    QString createdAt;
    QStringList emails;
    QStringList phones;
    QStringList addresses;
    QStringList externalIds;
    QStringList extraServerFields;
    // Fields for the social service's profile cache.
    nlohmann::json socialCacheFields = nlohmann::json::object();

    // The social service's normaliser, applied to objects laid over the social cache fields.
    using Normalizer = std::function<nlohmann::json(const nlohmann::json&)>;

    struct ReadOptions {
        // Unrecognised top-level keys become "<key>: <value>" lines of extraServerFields.
        bool recordUnknown = false;
        // The normalised object is laid over socialCacheFields.
        bool cacheToSocial = false;
    };

    // Reads a profile object: each empty slot takes the first of its keys with a non-empty value, the
    // address lists grow, and objects under "im.vanu.profile", "m.profile", "profile" and "fields" are read
    // the same way (for the social cache, not recording unknown keys).
    void readProfile(const nlohmann::json& object, ReadOptions options, const Normalizer& normalize);
    // Reads an answer of GET /_synapse/admin/v2/users/<id>: name, avatar, linked identifiers, external ids,
    // role, user type, account status and creation time (local "dd/MM/yyyy HH:mm").
    void readAdminAnswer(const nlohmann::json& answer);
    // Adds the e-mail addresses and phone numbers of a list of {medium, address} objects.
    void collectThreepids(const nlohmann::json& list);

    // A JSON value as trimmed text: strings as they are, numbers and booleans written out, objects and lists
    // as JSON, null as "".
    static QString textOf(const nlohmann::json& value);
    // Texts of a value: a text itself; for a list, each element's "address", "value" or "url" (objects) or
    // the element as text. Trimmed, empty ones left out.
    static QStringList collectTexts(const nlohmann::json& value);
};

} // namespace zv
