#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Push rules (what notifies) and pushers (where notifications go). Each call throws MatrixException or
// NetworkError.
namespace matrix {

enum class PushRuleKind { Override, Content, Room, Sender, Underride };

// "override", "content", "room", "sender", "underride".
QString toString(PushRuleKind kind);
std::optional<PushRuleKind> pushRuleKindFromString(const QString& text);

struct PushRule {
    QString ruleId;
    bool isDefault = false;
    bool enabled = true;
    nlohmann::json actions = nlohmann::json::array();     // as sent: "notify", {"set_tweak": ...}, ...
    nlohmann::json conditions = nlohmann::json::array();  // override and underride rules
    std::optional<QString> pattern;                       // content rules

    // nullopt for anything but an object with a string rule_id.
    static std::optional<PushRule> fromJson(const nlohmann::json& json);
};

// The global rule set, as GET /pushrules/ answers under "global" and as the m.push_rules account data holds
// it. Malformed rules are skipped; a missing kind is empty.
struct PushRuleSet {
    std::vector<PushRule> overrideRules;
    std::vector<PushRule> contentRules;
    std::vector<PushRule> roomRules;
    std::vector<PushRule> senderRules;
    std::vector<PushRule> underrideRules;

    // Reads {"global": {...}} or the inner {...}.
    static PushRuleSet fromJson(const nlohmann::json& json);
    const std::vector<PushRule>& rules(PushRuleKind kind) const;
    // The rule of that kind and id, if there is one.
    const PushRule* find(PushRuleKind kind, const QString& ruleId) const;
};

// Conditions of override and underride rules.
namespace push {
// {"kind": "event_match", "key": key, "pattern": pattern}
nlohmann::json eventMatch(const QString& key, const QString& pattern);
// {"kind": "event_property_is", "key": key, "value": value}; value is a string, integer, boolean or null.
nlohmann::json eventPropertyIs(const QString& key, const nlohmann::json& value);
// {"kind": "event_property_contains", "key": key, "value": value}
nlohmann::json eventPropertyContains(const QString& key, const nlohmann::json& value);
} // namespace push

// The body of PUT /pushrules/global/{kind}/{ruleId}.
struct PushRuleDefinition {
    nlohmann::json actions = nlohmann::json::array();
    nlohmann::json conditions;     // override and underride; null: left out
    std::optional<QString> pattern;  // content rules
    std::optional<QString> before;   // place it before this rule id
    std::optional<QString> after;    // or after this one
};

// GET /pushrules/.
QCoro::Task<PushRuleSet> getPushRules(Api& api, RequestOptions options = {});
// PUT /pushrules/global/{kind}/{ruleId}: adds or replaces a user rule (for a room rule the id is the room id).
QCoro::Task<void> setPushRule(Api& api, PushRuleKind kind, QString ruleId, PushRuleDefinition rule,
    RequestOptions options = {});
// DELETE /pushrules/global/{kind}/{ruleId}; M_NOT_FOUND when there is no such rule.
QCoro::Task<void> deletePushRule(Api& api, PushRuleKind kind, QString ruleId, RequestOptions options = {});
// PUT /pushrules/global/{kind}/{ruleId}/enabled {"enabled": enabled}; also for server-default rules such as
// ".m.rule.is_user_mention".
QCoro::Task<void> setPushRuleEnabled(Api& api, PushRuleKind kind, QString ruleId, bool enabled,
    RequestOptions options = {});
// PUT /pushrules/global/{kind}/{ruleId}/actions {"actions": actions}.
QCoro::Task<void> setPushRuleActions(Api& api, PushRuleKind kind, QString ruleId, nlohmann::json actions,
    RequestOptions options = {});

// A pusher as GET /pushers lists it and as POST /pushers/set takes it.
struct Pusher {
    QString appId;
    QString pushkey;
    QString kind = QStringLiteral("http");
    QString appDisplayName;
    QString deviceDisplayName;
    QString lang;
    std::optional<QString> profileTag;
    nlohmann::json data = nlohmann::json::object();  // for "http": {"url": ..., "format": "event_id_only"}

    // nullopt without a string app_id and pushkey.
    static std::optional<Pusher> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// GET /pushers.
QCoro::Task<std::vector<Pusher>> getPushers(Api& api, RequestOptions options = {});
// POST /pushers/set: creates or updates the pusher of (app id, pushkey). With append false, pushers of other
// users with the same app id and pushkey are removed.
QCoro::Task<void> setPusher(Api& api, Pusher pusher, bool append = false, RequestOptions options = {});
// POST /pushers/set with kind null: removes the pusher.
QCoro::Task<void> removePusher(Api& api, QString appId, QString pushkey, RequestOptions options = {});

} // namespace matrix
