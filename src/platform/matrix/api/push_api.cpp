#include "platform/matrix/api/push_api.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/api_detail.h"

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::findMember;
using zv::platform::json::optBool;
using zv::platform::json::optString;
using zv::platform::json::readString;
using zv::platform::json::toStdString;

namespace matrix {

namespace {

constexpr PushRuleKind kKinds[] = {
    PushRuleKind::Override, PushRuleKind::Content, PushRuleKind::Room, PushRuleKind::Sender, PushRuleKind::Underride};

std::vector<PushRule> readRules(const json& set, const QString& kind)
{
    std::vector<PushRule> rules;
    for (const json& entry : detail::objectArray(set, toStdString(kind).c_str())) {
        if (auto rule = PushRule::fromJson(entry))
            rules.push_back(std::move(*rule));
    }
    return rules;
}

QString rulePath(PushRuleKind kind, const QString& ruleId, const QString& attribute = {})
{
    if (attribute.isEmpty())
        return Api::clientPath({u"pushrules"_s, u"global"_s, toString(kind), ruleId});
    return Api::clientPath({u"pushrules"_s, u"global"_s, toString(kind), ruleId, attribute});
}

json condition(const char* kind, const QString& key, const char* valueName, const json& value)
{
    json result = json::object();
    result["kind"] = kind;
    result["key"] = toStdString(key);
    result[valueName] = value;
    return result;
}

} // namespace

QString toString(PushRuleKind kind)
{
    switch (kind) {
    case PushRuleKind::Override: return u"override"_s;
    case PushRuleKind::Content: return u"content"_s;
    case PushRuleKind::Room: return u"room"_s;
    case PushRuleKind::Sender: return u"sender"_s;
    case PushRuleKind::Underride: return u"underride"_s;
    }
    return {};
}

std::optional<PushRuleKind> pushRuleKindFromString(const QString& text)
{
    for (PushRuleKind kind : kKinds) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}

std::optional<PushRule> PushRule::fromJson(const json& json)
{
    const auto ruleId = optString(json, "rule_id");
    if (!ruleId)
        return std::nullopt;
    PushRule rule;
    rule.ruleId = *ruleId;
    rule.isDefault = optBool(json, "default").value_or(false);
    rule.enabled = optBool(json, "enabled").value_or(true);
    if (const auto* actions = findMember(json, "actions"); actions && actions->is_array())
        rule.actions = *actions;
    if (const auto* conditions = findMember(json, "conditions"); conditions && conditions->is_array())
        rule.conditions = *conditions;
    rule.pattern = optString(json, "pattern");
    return rule;
}

PushRuleSet PushRuleSet::fromJson(const json& json)
{
    const nlohmann::json* global = findMember(json, "global");
    const nlohmann::json& set = global ? *global : json;
    PushRuleSet rules;
    rules.overrideRules = readRules(set, toString(PushRuleKind::Override));
    rules.contentRules = readRules(set, toString(PushRuleKind::Content));
    rules.roomRules = readRules(set, toString(PushRuleKind::Room));
    rules.senderRules = readRules(set, toString(PushRuleKind::Sender));
    rules.underrideRules = readRules(set, toString(PushRuleKind::Underride));
    return rules;
}

const std::vector<PushRule>& PushRuleSet::rules(PushRuleKind kind) const
{
    switch (kind) {
    case PushRuleKind::Override: return overrideRules;
    case PushRuleKind::Content: return contentRules;
    case PushRuleKind::Room: return roomRules;
    case PushRuleKind::Sender: return senderRules;
    case PushRuleKind::Underride: return underrideRules;
    }
    return overrideRules;
}

const PushRule* PushRuleSet::find(PushRuleKind kind, const QString& ruleId) const
{
    for (const PushRule& rule : rules(kind)) {
        if (rule.ruleId == ruleId)
            return &rule;
    }
    return nullptr;
}

json push::eventMatch(const QString& key, const QString& pattern)
{
    return condition("event_match", key, "pattern", toStdString(pattern));
}

json push::eventPropertyIs(const QString& key, const json& value)
{
    return condition("event_property_is", key, "value", value);
}

json push::eventPropertyContains(const QString& key, const json& value)
{
    return condition("event_property_contains", key, "value", value);
}

QCoro::Task<PushRuleSet> getPushRules(Api& api, RequestOptions options)
{
    // The trailing slash belongs to the path.
    const QString path = Api::clientPath({u"pushrules"_s, QString()});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const json answer = co_await call;
    co_return PushRuleSet::fromJson(answer);
}

QCoro::Task<void> setPushRule(Api& api, PushRuleKind kind, QString ruleId, PushRuleDefinition rule,
    RequestOptions options)
{
    json body = json::object();
    if (rule.actions.is_array())
        body["actions"] = rule.actions;
    else
        body["actions"] = json::array();
    if (!rule.conditions.is_null())
        body["conditions"] = rule.conditions;
    if (rule.pattern)
        body["pattern"] = toStdString(*rule.pattern);
    Query query;
    if (rule.before)
        query.emplace_back(u"before"_s, *rule.before);
    if (rule.after)
        query.emplace_back(u"after"_s, *rule.after);
    const QString path = rulePath(kind, ruleId);
    auto call = api.request("PUT", path, std::move(query), std::move(body), std::move(options));
    co_await call;
}

QCoro::Task<void> deletePushRule(Api& api, PushRuleKind kind, QString ruleId, RequestOptions options)
{
    const QString path = rulePath(kind, ruleId);
    auto call = api.request("DELETE", path, {}, std::nullopt, std::move(options));
    co_await call;
}

QCoro::Task<void> setPushRuleEnabled(Api& api, PushRuleKind kind, QString ruleId, bool enabled,
    RequestOptions options)
{
    json body = json::object();
    body["enabled"] = enabled;
    const QString path = rulePath(kind, ruleId, u"enabled"_s);
    auto call = api.request("PUT", path, {}, std::move(body), std::move(options));
    co_await call;
}

QCoro::Task<void> setPushRuleActions(Api& api, PushRuleKind kind, QString ruleId, json actions,
    RequestOptions options)
{
    json body = json::object();
    if (actions.is_array())
        body["actions"] = std::move(actions);
    else
        body["actions"] = json::array();
    const QString path = rulePath(kind, ruleId, u"actions"_s);
    auto call = api.request("PUT", path, {}, std::move(body), std::move(options));
    co_await call;
}

std::optional<Pusher> Pusher::fromJson(const json& json)
{
    const auto appId = optString(json, "app_id");
    const auto pushkey = optString(json, "pushkey");
    if (!appId || !pushkey)
        return std::nullopt;
    Pusher pusher;
    pusher.appId = *appId;
    pusher.pushkey = *pushkey;
    pusher.kind = readString(json, "kind");
    pusher.appDisplayName = readString(json, "app_display_name");
    pusher.deviceDisplayName = readString(json, "device_display_name");
    pusher.lang = readString(json, "lang");
    pusher.profileTag = optString(json, "profile_tag");
    if (const auto* data = findMember(json, "data"); data && data->is_object())
        pusher.data = *data;
    return pusher;
}

json Pusher::toJson() const
{
    json body = json::object();
    body["app_id"] = toStdString(appId);
    body["pushkey"] = toStdString(pushkey);
    body["kind"] = toStdString(kind);
    body["app_display_name"] = toStdString(appDisplayName);
    body["device_display_name"] = toStdString(deviceDisplayName);
    body["lang"] = toStdString(lang);
    if (profileTag)
        body["profile_tag"] = toStdString(*profileTag);
    body["data"] = data.is_object() ? data : json::object();
    return body;
}

QCoro::Task<std::vector<Pusher>> getPushers(Api& api, RequestOptions options)
{
    const QString path = Api::clientPath({u"pushers"_s});
    auto call = api.request("GET", path, {}, std::nullopt, std::move(options));
    const json answer = co_await call;
    std::vector<Pusher> pushers;
    for (const json& entry : detail::objectArray(answer, "pushers")) {
        if (auto pusher = Pusher::fromJson(entry))
            pushers.push_back(std::move(*pusher));
    }
    co_return pushers;
}

QCoro::Task<void> setPusher(Api& api, Pusher pusher, bool append, RequestOptions options)
{
    json body = pusher.toJson();
    body["append"] = append;
    const QString path = Api::clientPath({u"pushers"_s, u"set"_s});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    co_await call;
}

QCoro::Task<void> removePusher(Api& api, QString appId, QString pushkey, RequestOptions options)
{
    json body = json::object();
    body["app_id"] = toStdString(appId);
    body["pushkey"] = toStdString(pushkey);
    body["kind"] = nullptr;
    const QString path = Api::clientPath({u"pushers"_s, u"set"_s});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    co_await call;
}

} // namespace matrix
