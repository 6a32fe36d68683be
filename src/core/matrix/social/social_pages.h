#pragma once

#include "core/time/micro_date_time.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Pages and group walls: the settings a shared wall carries, how they are read from room state (or the user's
// page index when the room is not held), the posting and commenting rights they give, and the state a new page
// is created with. Power level 100 is the owner, 50 an administrator or editor; no other threshold is tested.
namespace zv::socialpages {

inline constexpr int kOwnerLevel = 100;
inline constexpr int kEditorLevel = 50;

inline constexpr const char* kPageConfigStateType = "app.social.page.config";
inline constexpr const char* kPartitionStateType = "app.social.partition";
inline constexpr const char* kPageIndexType = "app.social.pages";
inline constexpr const char* kPageCreationType = "app.social.page";

struct SocialPageConfig
{
    // "COMPANY", "ANNOUNCEMENT", "PROJECT" or "COMMUNITY".
    QString category;
    // "PUBLIC" or "PRIVATE".
    QString visibilityMode;
    // "ADMINS_ONLY" or "ALL_MEMBERS".
    QString postingMode;
    bool allowComments = true;
    std::optional<QString> coverUrl;
    bool isStandalonePage = false;

    // "category", "visibility_mode", "posting_mode", "allow_comments", "cover_url" (only when not empty),
    // "is_standalone_page".
    nlohmann::ordered_json toJson() const;

    bool operator==(const SocialPageConfig&) const = default;
};

// COMMUNITY, PUBLIC, ALL_MEMBERS, comments, no cover, no page.
SocialPageConfig defaultConfig();
// COMPANY, PUBLIC, ADMINS_ONLY, comments, no cover, a page: what a page found in the room directory shows.
SocialPageConfig directoryPageConfig();

// The label a search term is matched against: "🏢 Công ty / Phòng ban", "📢 Kênh Thông báo", "🎯 Dự án / Đội
// nhóm", anything else "💡 Cộng đồng & Chia sẻ".
QString categoryLabel(const QString& category);

// A page the user's page index keeps (the room is not held): COMPANY, PUBLIC, ADMINS_ONLY unless the entry says
// otherwise; comments unless "allow_comments" is false; always a page.
SocialPageConfig configFromIndexEntry(const nlohmann::json& entry);

// What a held room's state says: `pageConfig` the content of its page config state (none when absent),
// `powerLevels` its power-levels content, `joinRulePublic` its join rule. Levels fill what the config state
// leaves out; `mxcToHttp` turns an mxc cover into its download address (none keeps the text).
struct RoomConfigState
{
    std::optional<nlohmann::json> pageConfig;
    nlohmann::json powerLevels;
    bool joinRulePublic = false;
    bool isPage = false;
};
SocialPageConfig configFromRoomState(const RoomConfigState& state,
    const std::function<std::optional<QString>(const QString&)>& mxcToHttp);

// Posting: with ADMINS_ONLY only from level 50; otherwise refused only to a held room the user has not joined.
bool canPost(const SocialPageConfig& config, int ownLevel, bool heldButNotJoined);
// Commenting: when comments are allowed, or from level 50.
bool canComment(const SocialPageConfig& config, int ownLevel);

struct SocialPageSummary
{
    QString roomId;
    QString name;
    std::optional<QString> topic;
    std::optional<QString> avatarUrl;
    int memberCount = 0;
    bool isJoined = false;
    SocialPageConfig config;
    int myPowerLevel = 0;

    // Joined, and open to all members or managed by the user.
    bool canPost() const;
    // Joined and at least an editor.
    bool isManaged() const { return isJoined && myPowerLevel >= kEditorLevel; }

    bool operator==(const SocialPageSummary&) const = default;
};

// The query (trimmed, lower-cased; empty keeps everything) in the lower-cased name, topic or category label.
bool matchesQuery(const SocialPageSummary& page, const QString& query);

// A room of the public directory that is a page: its alias starts "#social_page_", its topic holds "[PAGE]" or
// its room type is a page.
bool isDirectoryPage(const std::optional<QString>& canonicalAlias, const std::optional<QString>& topic,
    const std::optional<QString>& roomType);
// The directory topic without its "[PAGE]" marks; none when nothing is left.
std::optional<QString> directoryTopic(const std::optional<QString>& topic);

// The page name lower-cased, every run of characters other than a-z and 0-9 as "_", no "_" at either end;
// "qvr" when nothing is left.
QString pageSlug(const QString& name);
// "social_page_<slug>_<milliseconds since the epoch modulo 100000>".
QString pageAliasLocalpart(const QString& name, const MicroDateTime& now);

// The power levels a new page is created with. `creatorsImplicit`: the room version makes its creators owners
// by itself (version 12 on) and refuses them in "users".
struct NewPageLevels
{
    QString creatorId;
    QStringList editorIds;
    QString postingMode;
    bool allowComments = true;
    bool isPublic = true;
    bool creatorsImplicit = false;
};
nlohmann::ordered_json pagePowerLevels(const NewPageLevels& page);

// The partition state of a page: {"partition": "page", "owner", "created_at"}.
nlohmann::ordered_json pagePartitionContent(const QString& ownerId, const MicroDateTime& createdAt);

// The power-levels content with the post and comment levels of a settings change; every other key kept.
nlohmann::json withPostingLevels(nlohmann::json powerLevels, const QString& postingMode, bool allowComments);

// The invitees of a new page: members then editors, trimmed, empty and repeated ids dropped, without the
// creator. The editors at level 50: trimmed, not empty, not the creator, each once.
QStringList pageInvitees(const QStringList& memberIds, const QStringList& editorIds, const QString& creatorId);
QStringList pageEditors(const QStringList& editorIds, const QString& creatorId);

// What a new page is made of. Ids and texts as the user gave them; `now` names the alias and stamps the partition.
struct NewPageRequest
{
    QString creatorId;
    QString name;
    QString topic;
    QString category;
    QString visibilityMode;
    QString postingMode;
    bool allowComments = true;
    QStringList editorIds;
    QStringList memberIds;
    MicroDateTime now;
    bool creatorsImplicit = false;

    bool isPublic() const { return visibilityMode == u"PUBLIC"; }
    // The given category, visibility, posting mode and comment flag; no cover; a page.
    SocialPageConfig config() const;
};

// The /createRoom body of a page: public chat and listed in the directory for a public page, private otherwise;
// creation type app.social.page; the trimmed name; the trimmed topic or "[PAGE]"; the alias only for a public
// page; the invitees; the page's levels; its partition and config state.
nlohmann::ordered_json pageCreateRoomRequest(const NewPageRequest& page);

// The page index with the entry of `roomId` replaced by {name, topic (both trimmed), the config's keys, and
// `timeKey` ("created_at" or "updated_at") = `isoNow`}, and "updated_at" = `isoNow`; other entries kept and
// nothing else.
nlohmann::ordered_json withPageIndexEntry(const std::optional<nlohmann::json>& index, const QString& roomId,
    const QString& name, const QString& topic, const SocialPageConfig& config, const char* timeKey,
    const QString& isoNow);

} // namespace zv::socialpages
