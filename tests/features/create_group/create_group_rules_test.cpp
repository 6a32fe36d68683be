#include "features/create_group/create_group_rules.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

MatrixProfile person(const char* userId, const char* name = nullptr)
{
    MatrixProfile profile;
    profile.userId = QString::fromUtf8(userId);
    if (name)
        profile.displayName = QString::fromUtf8(name);
    return profile;
}

struct SuggestionCase
{
    const char* label;
    std::vector<const char*> names;
    const char* suggestion;
};

void PrintTo(const SuggestionCase& c, std::ostream* os)
{
    *os << c.label;
}

class SuggestedGroupName : public ::testing::TestWithParam<SuggestionCase>
{
};

TEST_P(SuggestedGroupName, NamesTheFirstThreeChosenAndCountsTheRest)
{
    QList<MatrixProfile> chosen;
    int i = 0;
    for (const char* name : GetParam().names)
        chosen.append(person(QStringLiteral("@p%1:srv").arg(++i).toUtf8().constData(), name));
    EXPECT_EQ(buildSuggestedGroupName(chosen), QString::fromUtf8(GetParam().suggestion));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuggestedGroupName,
    ::testing::Values(SuggestionCase{"Nobody", {}, "Nhóm làm việc mới"},
                      SuggestionCase{"One", {"Lan"}, "Nhóm: Lan"},
                      SuggestionCase{"ThreeNoSuffix", {"Lan", "Hà", "Tú"}, "Nhóm: Lan, Hà, Tú"},
                      SuggestionCase{"FourCutAtDash", {"Lan", "Minh - Kế toán", "Hà", "Tú"}, "Nhóm: Lan, Minh, Hà (+1)"},
                      SuggestionCase{"FiveCountsTwo", {"An", "Bình", "Chi", "Dũng", "Giang"}, "Nhóm: An, Bình, Chi (+2)"},
                      SuggestionCase{"NameEmptyBeforeDashIsDropped", {"- Kế toán", "Lan"}, "Nhóm: Lan"},
                      SuggestionCase{"OnlyUnusableNames", {"- Kế toán"}, "Nhóm làm việc mới"},
                      // The count covers every chosen member, even when a name among the first three dropped out.
                      SuggestionCase{"DroppedNameStillCounted", {"-x", "Lan", "Hà", "Tú"}, "Nhóm: Lan, Hà (+1)"}),
    [](const auto& info) { return std::string(info.param.label); });

QStringList ids(const QList<MatrixProfile>& profiles)
{
    QStringList list;
    for (const MatrixProfile& profile : profiles)
        list.append(profile.userId);
    return list;
}

TEST(DisplayedCandidates, WithoutQueryTheWholeDirectoryByFoldedNameWithoutTheOwnUser)
{
    const QList<MatrixProfile> directory = {person("@duc:srv", "Đức"), person("@me:srv", "Tôi"),
                                            person("@an:srv", "an"), person("@binh2:srv", "Bình"),
                                            person("@binh1:srv", "Bình")};
    const QList<MatrixProfile> search = {person("@zed:srv", "Zed")};
    EXPECT_EQ(ids(resolveDisplayedCandidates(directory, search, u"  "_s, u"@me:srv"_s)),
              (QStringList{u"@an:srv"_s, u"@binh1:srv"_s, u"@binh2:srv"_s, u"@duc:srv"_s}));
}

TEST(DisplayedCandidates, QueryMatchesNamesWithoutAccentsAndIdsWithoutAtSigns)
{
    const QList<MatrixProfile> directory = {person("@ngoc.tran:srv", "Ngọc"), person("@duc:srv", "Đức Anh"),
                                            person("@lan:srv", "Lan")};
    EXPECT_EQ(ids(resolveDisplayedCandidates(directory, {}, u"@tran"_s, u"@me:srv"_s)),
              QStringList{u"@ngoc.tran:srv"_s});
    EXPECT_EQ(ids(resolveDisplayedCandidates(directory, {}, u"duc anh"_s, u"@me:srv"_s)), QStringList{u"@duc:srv"_s});
    // A profile without a display name is matched by its id.
    const QList<MatrixProfile> unnamed = {person("@hoa.le:srv")};
    EXPECT_EQ(ids(resolveDisplayedCandidates(unnamed, {}, u"hoa"_s, u"@me:srv"_s)), QStringList{u"@hoa.le:srv"_s});
}

TEST(DisplayedCandidates, ServerResultsFollowTheDirectoryOnceEachAndNeverTheOwnUser)
{
    const QList<MatrixProfile> directory = {person("@lan:srv", "Lan Nguyễn")};
    const QList<MatrixProfile> search = {person("@lan:srv", "lan (server)"), person("@me:srv", "Lan tôi"),
                                         person("@lan2:srv", "Lan Trần"), person("@lan2:srv", "Lan Trần")};
    const QList<MatrixProfile> shown = resolveDisplayedCandidates(directory, search, u"lan"_s, u"@me:srv"_s);
    ASSERT_EQ(ids(shown), (QStringList{u"@lan:srv"_s, u"@lan2:srv"_s}));
    EXPECT_EQ(shown.first().displayName, u"Lan Nguyễn"_s); // the directory's data wins
}

QString writeImage(const QTemporaryDir& dir, const QString& name, QSize size, bool transparent = false)
{
    QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? Qt::transparent : QColor(0x33, 0x66, 0x99));
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(0xEE, 0x88, 0x22));
    painter.end();
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

struct AvatarCase
{
    const char* label;
    QSize source;
    QSize scaled;
};

void PrintTo(const AvatarCase& c, std::ostream* os)
{
    *os << c.label;
}

class GroupAvatarScaling : public ::testing::TestWithParam<AvatarCase>
{
};

TEST_P(GroupAvatarScaling, FitsIn800SquareAsJpeg)
{
    QTemporaryDir dir;
    const QString path = writeImage(dir, u"team photo.png"_s, GetParam().source);
    const GroupAvatarImage avatar = loadGroupAvatarImage(path);
    EXPECT_EQ(avatar.fileName, u"team photo.jpg"_s);
    QBuffer buffer(const_cast<QByteArray*>(&avatar.bytes));
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage decoded = reader.read();
    EXPECT_EQ(decoded.size(), GetParam().scaled);
}

INSTANTIATE_TEST_SUITE_P(Table, GroupAvatarScaling,
                         ::testing::Values(AvatarCase{"Landscape", QSize(2000, 1000), QSize(800, 400)},
                                           AvatarCase{"Portrait", QSize(900, 1800), QSize(400, 800)},
                                           AvatarCase{"SmallStaysAsItIs", QSize(600, 300), QSize(600, 300)},
                                           AvatarCase{"ExactlyTheLimit", QSize(800, 800), QSize(800, 800)}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GroupAvatarImageFile, TransparencyTurnsWhiteAndAnUnreadableFileFails)
{
    QTemporaryDir dir;
    const GroupAvatarImage avatar = loadGroupAvatarImage(writeImage(dir, u"logo.png"_s, QSize(100, 100), true));
    const QImage decoded = QImage::fromData(avatar.bytes);
    ASSERT_FALSE(decoded.isNull());
    // The untouched (transparent) corner comes out white, not black.
    EXPECT_GT(qGray(decoded.pixel(90, 90)), 240);

    QFile text(dir.filePath(u"notes.png"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image at all");
    text.close();
    EXPECT_THROW(loadGroupAvatarImage(text.fileName()), std::runtime_error);
    EXPECT_THROW(loadGroupAvatarImage(dir.filePath(u"missing.jpg"_s)), std::runtime_error);
}

} // namespace
} // namespace zv
