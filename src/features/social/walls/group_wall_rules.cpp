#include "features/social/walls/group_wall_rules.h"

#include "core/utils/display_name_sanitizer.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

const GroupWallTexts& groupWallTexts(bool isPage)
{
    static const GroupWallTexts page{
        .fallbackName = u"Trang thông tin"_s,
        .titlePrefix = u"Trang • "_s,
        .memberWord = u"người theo dõi"_s,
        .settingsTooltip = u"Cài đặt chế độ Trang"_s,
        .settingsButton = u"Cài đặt chế độ Trang"_s,
        .floatingPost = u"Đăng bài lên Trang"_s,
        .composerPrompt = u"Đăng thông báo, bài mới lên Trang... (hỗ trợ kéo thả tệp)"_s,
        .emptyTitle = u"Chưa có bài đăng nào trên Trang"_s,
        .emptyText = u"Các thông báo, bài viết chính thức của Trang sẽ hiển thị tại đây."_s,
        .emptyButton = u"Đăng bài đầu tiên lên Trang"_s,
    };
    static const GroupWallTexts group{
        .fallbackName = u"Nhóm trò chuyện"_s,
        .titlePrefix = u"Dadu vu • "_s,
        .memberWord = u"thành viên"_s,
        .settingsTooltip = u"Cài đặt chế độ Tường nhóm"_s,
        .settingsButton = u"Cài đặt chế độ Tường"_s,
        .floatingPost = u"Đăng bài nhóm"_s,
        .composerPrompt = u"Chia sẻ điều gì đó với nhóm... (hỗ trợ kéo thả tệp)"_s,
        .emptyTitle = u"Chưa có bài đăng nào trên tường nhóm"_s,
        .emptyText = u"Các bài viết đăng tại đây sẽ hiển thị riêng trên Tường Dadu vu của nhóm mà không làm trôi tin "
                     u"nhắn trong phòng chat."_s,
        .emptyButton = u"Đăng bài đầu tiên cho nhóm"_s,
    };
    return isPage ? page : group;
}

QString groupWallMembersHeading(bool isPage, int members)
{
    return isPage ? u"Ban quản trị & Người theo dõi (%1):"_s.arg(members)
                  : u"Thành viên trong nhóm (%1 • chạm xem tường):"_s.arg(members);
}

QString groupWallName(const QString& given, const std::optional<QString>& recordName,
    const std::optional<QString>& roomName, bool isPage)
{
    if (!given.trimmed().isEmpty())
        return given.trimmed();
    if (recordName)
        return *recordName;
    if (roomName)
        return *roomName;
    return groupWallTexts(isPage).fallbackName;
}

int groupWallMemberCount(std::optional<int> recordCount, std::optional<qint64> summaryCount, int loadedMembers)
{
    int count = 0;
    if (recordCount)
        count = *recordCount;
    else if (summaryCount)
        count = int(*summaryCount);
    return std::max({count, loadedMembers, 1});
}

QString groupWallDescription(const QString& topic)
{
    QString text = topic;
    text.remove(u"[PAGE]"_s);
    return text.trimmed();
}

QString groupWallDescriptionLine(const QString& description)
{
    static const QRegularExpression breaks(u"\\s*\\n+\\s*"_s);
    QString text = description;
    text.replace(breaks, u" "_s);
    return text.trimmed();
}

QString groupWallAboutText(const QString& description)
{
    static const QRegularExpression blankRuns(u"\\n{3,}"_s);
    QString text = description;
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(blankRuns, u"\n\n"_s);
    return text.trimmed();
}

QList<PostDto> groupWallPosts(const QList<PostDto>& posts, const QString& groupId)
{
    QList<PostDto> shown;
    for (const PostDto& post : posts)
        if ((post.groupId && *post.groupId == groupId) || post.roomId == groupId)
            shown.append(post);
    return shown;
}

std::optional<SocialRoleBadge> socialRoleBadge(int level, bool isPage)
{
    if (level >= 100)
        return SocialRoleBadge{isPage ? u"👑 Chủ trang"_s : u"👑 Trưởng nhóm"_s, QColor(0xF5, 0x9E, 0x0B)};
    if (level >= 50)
        return SocialRoleBadge{isPage ? u"🛡️ Biên tập viên"_s : u"🛡️ Phó nhóm"_s, QColor(0x3B, 0x82, 0xF6)};
    return std::nullopt;
}

std::vector<MatrixProfile> filterSocialPeople(const std::vector<MatrixProfile>& people, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return people;
    std::vector<MatrixProfile> kept;
    for (const MatrixProfile& person : people)
        if (person.displayName.value_or(QString()).toLower().contains(needle) || person.userId.toLower().contains(needle))
            kept.push_back(person);
    return kept;
}

QString socialPersonName(const MatrixProfile& person, const QString& fallback)
{
    const QString name = person.displayName.value_or(QString()).trimmed();
    return DisplayNameSanitizer::cleanMatrixId(name.isEmpty() ? person.userId : name, fallback);
}

} // namespace zv
