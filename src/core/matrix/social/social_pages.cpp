#include "core/matrix/social/social_pages.h"

#include "core/matrix/room_tool_json.h"
#include "core/vanu/record_json.h"
#include "platform/json/qt_json.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace zv::socialpages {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using roomtools::utf8;
using vanujson::textForm;

// A member as text; none when missing or null.
std::optional<QString> textOf(const json& object, const char* key)
{
    const json* value = vanujson::memberOrAlias(object, key, nullptr);
    return value ? std::optional<QString>(textForm(*value)) : std::nullopt;
}

// A power level written as a number or as numeric text; none otherwise.
std::optional<int> levelOf(const json& map, const char* key)
{
    const json* value = vanujson::memberOrAlias(map, key, nullptr);
    if (!value || value->is_object() || value->is_array())
        return std::nullopt;
    bool ok = false;
    const int level = textForm(*value).trimmed().toInt(&ok);
    return ok ? std::optional<int>(level) : std::nullopt;
}

const json& objectMember(const json& object, const char* key)
{
    static const json kEmpty = json::object();
    const json& value = platform::json::memberOrNull(object, key);
    return value.is_object() ? value : kEmpty;
}

QStringList distinctIds(const QStringList& ids, const QString& creatorId, QSet<QString>& seen)
{
    QStringList out;
    for (const QString& raw : ids) {
        const QString id = raw.trimmed();
        if (id.isEmpty() || id == creatorId || seen.contains(id))
            continue;
        seen.insert(id);
        out.append(id);
    }
    return out;
}

} // namespace

ordered_json SocialPageConfig::toJson() const
{
    ordered_json out = ordered_json::object();
    out["category"] = utf8(category);
    out["visibility_mode"] = utf8(visibilityMode);
    out["posting_mode"] = utf8(postingMode);
    out["allow_comments"] = allowComments;
    if (coverUrl && !coverUrl->isEmpty())
        out["cover_url"] = utf8(*coverUrl);
    out["is_standalone_page"] = isStandalonePage;
    return out;
}

SocialPageConfig defaultConfig()
{
    return {u"COMMUNITY"_s, u"PUBLIC"_s, u"ALL_MEMBERS"_s, true, std::nullopt, false};
}

SocialPageConfig directoryPageConfig()
{
    return {u"COMPANY"_s, u"PUBLIC"_s, u"ADMINS_ONLY"_s, true, std::nullopt, true};
}

QString categoryLabel(const QString& category)
{
    if (category == u"COMPANY")
        return u"🏢 Công ty / Phòng ban"_s;
    if (category == u"ANNOUNCEMENT")
        return u"📢 Kênh Thông báo"_s;
    if (category == u"PROJECT")
        return u"🎯 Dự án / Đội nhóm"_s;
    return u"💡 Cộng đồng & Chia sẻ"_s;
}

SocialPageConfig configFromIndexEntry(const json& entry)
{
    SocialPageConfig config;
    config.category = textOf(entry, "category").value_or(u"COMPANY"_s);
    config.visibilityMode = textOf(entry, "visibility_mode").value_or(u"PUBLIC"_s);
    config.postingMode = textOf(entry, "posting_mode").value_or(u"ADMINS_ONLY"_s);
    const json& comments = platform::json::memberOrNull(entry, "allow_comments");
    config.allowComments = !(comments.is_boolean() && !comments.get<bool>());
    config.coverUrl = textOf(entry, "cover_url");
    config.isStandalonePage = true;
    return config;
}

SocialPageConfig configFromRoomState(const RoomConfigState& state,
    const std::function<std::optional<QString>(const QString&)>& mxcToHttp)
{
    static const json kNoConfig = json::object();
    const json& cfg = state.pageConfig && state.pageConfig->is_object() ? *state.pageConfig : kNoConfig;
    const json& events = objectMember(state.powerLevels, "events");
    const std::optional<QString> cfgPosting = textOf(cfg, "posting_mode");
    const json& cfgComments = platform::json::memberOrNull(cfg, "allow_comments");

    const int postLevel = levelOf(events, "app.social.post").value_or(cfgPosting == u"ADMINS_ONLY" ? 50 : 0);
    const int commentLevel = levelOf(events, "app.social.comment")
                                 .value_or(cfgComments.is_boolean() && !cfgComments.get<bool>() ? 50 : 0);

    SocialPageConfig config;
    config.visibilityMode = textOf(cfg, "visibility_mode").value_or(state.joinRulePublic ? u"PUBLIC"_s : u"PRIVATE"_s);
    config.postingMode = cfgPosting.value_or(postLevel < kEditorLevel ? u"ALL_MEMBERS"_s : u"ADMINS_ONLY"_s);
    config.allowComments = cfgComments.is_boolean() ? cfgComments.get<bool>() : commentLevel < kEditorLevel;
    config.category = textOf(cfg, "category").value_or(state.isPage ? u"COMPANY"_s : u"COMMUNITY"_s);
    if (const std::optional<QString> cover = textOf(cfg, "cover_url")) {
        config.coverUrl = cover;
        if (cover->startsWith(u"mxc://") && mxcToHttp) {
            if (std::optional<QString> http = mxcToHttp(*cover))
                config.coverUrl = std::move(http);
        }
    }
    config.isStandalonePage = state.isPage;
    return config;
}

bool canPost(const SocialPageConfig& config, int ownLevel, bool heldButNotJoined)
{
    if (config.postingMode == u"ADMINS_ONLY")
        return ownLevel >= kEditorLevel;
    return !heldButNotJoined;
}

bool canComment(const SocialPageConfig& config, int ownLevel)
{
    return config.allowComments || ownLevel >= kEditorLevel;
}

bool SocialPageSummary::canPost() const
{
    return isJoined && (config.postingMode == u"ALL_MEMBERS" || myPowerLevel >= kEditorLevel);
}

bool matchesQuery(const SocialPageSummary& page, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    return page.name.toLower().contains(needle) || page.topic.value_or(QString()).toLower().contains(needle)
        || categoryLabel(page.config.category).toLower().contains(needle);
}

bool isDirectoryPage(const std::optional<QString>& canonicalAlias, const std::optional<QString>& topic,
    const std::optional<QString>& roomType)
{
    return canonicalAlias.value_or(QString()).toLower().startsWith(u"#social_page_")
        || topic.value_or(QString()).contains(u"[PAGE]") || roomType == QLatin1StringView(kPageCreationType);
}

std::optional<QString> directoryTopic(const std::optional<QString>& topic)
{
    if (!topic)
        return std::nullopt;
    const QString cleaned = QString(*topic).remove(u"[PAGE]"_s).trimmed();
    return cleaned.isEmpty() ? std::nullopt : std::optional<QString>(cleaned);
}

QString pageSlug(const QString& name)
{
    QString slug;
    bool inRun = false;
    for (const QChar c : name.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            slug.append(c);
            inRun = false;
        } else if (!inRun) {
            slug.append(u'_');
            inRun = true;
        }
    }
    while (slug.startsWith(u'_'))
        slug.remove(0, 1);
    while (slug.endsWith(u'_'))
        slug.chop(1);
    return slug.isEmpty() ? u"qvr"_s : slug;
}

QString pageAliasLocalpart(const QString& name, const MicroDateTime& now)
{
    const qint64 millis = now.microsecondsSinceEpoch() / 1000;
    return u"social_page_"_s + pageSlug(name) + u'_' + QString::number(millis % 100000);
}

ordered_json pagePowerLevels(const NewPageLevels& page)
{
    ordered_json users = ordered_json::object();
    if (!page.creatorsImplicit)
        users[utf8(page.creatorId)] = kOwnerLevel;
    for (const QString& editor : pageEditors(page.editorIds, page.creatorId))
        users[utf8(editor)] = kEditorLevel;

    const bool adminsOnly = page.postingMode == u"ADMINS_ONLY";
    ordered_json events = ordered_json::object();
    events["app.social.post"] = adminsOnly ? kEditorLevel : 0;
    events["app.social.comment"] = page.allowComments ? 0 : kEditorLevel;
    events["m.reaction"] = 0;
    // Taking back an own emotion, vote or answer is a redaction event: at the default level only editors could.
    events["m.room.redaction"] = 0;
    events["m.room.message"] = kOwnerLevel;
    events["m.room.name"] = kEditorLevel;
    events["m.room.avatar"] = kEditorLevel;
    events["m.room.topic"] = kEditorLevel;
    events[kPageConfigStateType] = kEditorLevel;
    events[kPartitionStateType] = kOwnerLevel;

    ordered_json levels = ordered_json::object();
    levels["users"] = std::move(users);
    levels["users_default"] = 0;
    levels["events"] = std::move(events);
    levels["events_default"] = kEditorLevel;
    levels["state_default"] = kEditorLevel;
    levels["invite"] = page.isPublic ? 0 : kEditorLevel;
    levels["kick"] = kEditorLevel;
    levels["ban"] = kEditorLevel;
    levels["redact"] = kEditorLevel;
    return levels;
}

ordered_json pagePartitionContent(const QString& ownerId, const MicroDateTime& createdAt)
{
    ordered_json content = ordered_json::object();
    content["partition"] = "page";
    content["owner"] = utf8(ownerId);
    content["created_at"] = utf8(createdAt.toIso8601String());
    return content;
}

json withPostingLevels(json powerLevels, const QString& postingMode, bool allowComments)
{
    if (!powerLevels.is_object())
        powerLevels = json::object();
    json& events = powerLevels["events"];
    if (!events.is_object())
        events = json::object();
    events["app.social.post"] = postingMode == u"ADMINS_ONLY" ? kEditorLevel : 0;
    events["app.social.comment"] = allowComments ? 0 : kEditorLevel;
    return powerLevels;
}

QStringList pageInvitees(const QStringList& memberIds, const QStringList& editorIds, const QString& creatorId)
{
    QSet<QString> seen;
    QStringList invitees = distinctIds(memberIds, creatorId.trimmed(), seen);
    invitees.append(distinctIds(editorIds, creatorId.trimmed(), seen));
    return invitees;
}

QStringList pageEditors(const QStringList& editorIds, const QString& creatorId)
{
    QSet<QString> seen;
    return distinctIds(editorIds, creatorId.trimmed(), seen);
}

SocialPageConfig NewPageRequest::config() const
{
    return {category, visibilityMode, postingMode, allowComments, std::nullopt, true};
}

ordered_json pageCreateRoomRequest(const NewPageRequest& page)
{
    const bool isPublic = page.isPublic();
    const QString topic = page.topic.trimmed();

    ordered_json creation = ordered_json::object();
    creation["type"] = kPageCreationType;
    creation["m.federate"] = true;

    ordered_json invite = ordered_json::array();
    for (const QString& id : pageInvitees(page.memberIds, page.editorIds, page.creatorId))
        invite.push_back(utf8(id));

    ordered_json initialState = ordered_json::array();
    const std::pair<const char*, ordered_json> states[] = {
        {kPartitionStateType, pagePartitionContent(page.creatorId, page.now)},
        {kPageConfigStateType, page.config().toJson()},
    };
    for (const auto& [type, content] : states)
        initialState.push_back(ordered_json{{"type", type}, {"state_key", ""}, {"content", content}});

    ordered_json request = ordered_json::object();
    request["preset"] = isPublic ? "public_chat" : "private_chat";
    request["visibility"] = isPublic ? "public" : "private";
    request["name"] = utf8(page.name.trimmed());
    request["topic"] = topic.isEmpty() ? "[PAGE]" : utf8(topic);
    if (isPublic)
        request["room_alias_name"] = utf8(pageAliasLocalpart(page.name, page.now));
    request["invite"] = std::move(invite);
    request["creation_content"] = std::move(creation);
    request["power_level_content_override"] = pagePowerLevels({page.creatorId, page.editorIds, page.postingMode,
        page.allowComments, isPublic, page.creatorsImplicit});
    request["initial_state"] = std::move(initialState);
    return request;
}

ordered_json withPageIndexEntry(const std::optional<json>& index, const QString& roomId, const QString& name,
    const QString& topic, const SocialPageConfig& config, const char* timeKey, const QString& isoNow)
{
    ordered_json pages = ordered_json::object();
    if (index && index->is_object()) {
        const json& stored = platform::json::memberOrNull(*index, "pages");
        if (stored.is_object()) {
            for (const auto& [id, entry] : stored.items())
                pages[id] = entry;
        }
    }
    ordered_json entry = ordered_json::object();
    entry["name"] = utf8(name.trimmed());
    entry["topic"] = utf8(topic.trimmed());
    const ordered_json settings = config.toJson();
    for (const auto& [key, value] : settings.items())
        entry[key] = value;
    entry[timeKey] = utf8(isoNow);
    pages[utf8(roomId)] = std::move(entry);

    ordered_json next = ordered_json::object();
    next["pages"] = std::move(pages);
    next["updated_at"] = utf8(isoNow);
    return next;
}

} // namespace zv::socialpages
