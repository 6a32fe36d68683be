#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/vanu/social_records.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zv {

// The words of a wall that differ between a page and a group wall.
struct GroupWallTexts
{
    QString fallbackName;
    QString titlePrefix;
    QString memberWord;
    QString settingsTooltip;
    QString settingsButton;
    QString floatingPost;
    QString composerPrompt;
    QString emptyTitle;
    QString emptyText;
    QString emptyButton;
};
const GroupWallTexts& groupWallTexts(bool isPage);

// The members heading of the wall's strip for N members.
QString groupWallMembersHeading(bool isPage, int members);

// The name a wall shows: the opener's name unless blank, else the room record's, else the room's own, else the
// fallback of the kind.
QString groupWallName(const QString& given, const std::optional<QString>& recordName,
    const std::optional<QString>& roomName, bool isPage);

// The member count: the room record's, else the room summary's joined count, else 0; raised to the loaded
// members and at least 1.
int groupWallMemberCount(std::optional<int> recordCount, std::optional<qint64> summaryCount, int loadedMembers);

// The topic without "[PAGE]", trimmed.
QString groupWallDescription(const QString& topic);
// The description as the cover's box shows it: every line break (with the blanks around it) one blank.
QString groupWallDescriptionLine(const QString& description);
// The description as the about sheet shows it: CR LF to LF, three or more LF to two, trimmed.
QString groupWallAboutText(const QString& description);

// The feed's posts of the wall (by room or group id), in the feed's order.
QList<PostDto> groupWallPosts(const QList<PostDto>& posts, const QString& groupId);

// The role of a level: "👑 Chủ trang"/"👑 Trưởng nhóm" from 100, "🛡️ Biên tập viên"/"🛡️ Phó nhóm" from 50, none
// below; amber for owners, blue for editors.
struct SocialRoleBadge
{
    QString label;
    QColor color;
};
std::optional<SocialRoleBadge> socialRoleBadge(int level, bool isPage);

// The people a search keeps: everyone for a blank query, else those whose lower-cased display name or id
// contains the trimmed, lower-cased query.
std::vector<MatrixProfile> filterSocialPeople(const std::vector<MatrixProfile>& people, const QString& query);

// The name a person is listed under: the display name, else the id, through the sanitiser, else the fallback.
QString socialPersonName(const MatrixProfile& person, const QString& fallback);

} // namespace zv
