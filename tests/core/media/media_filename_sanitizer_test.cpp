#include "core/media/media_filename_sanitizer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct SanitizeCase
{
    QString fileName;
    const char* mimeType;
    QString expected;
};

void PrintTo(const SanitizeCase& c, std::ostream* out)
{
    *out << c.fileName.toStdString() << " / " << c.mimeType;
}

class FilenameSanitize : public ::testing::TestWithParam<SanitizeCase>
{
};

TEST_P(FilenameSanitize, GivesOneSafePathComponent)
{
    EXPECT_EQ(MediaFilenameSanitizer::sanitize(GetParam().fileName, QString::fromUtf8(GetParam().mimeType)),
        GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FilenameSanitize,
    ::testing::Values(SanitizeCase{u"../../etc/passwd"_s, "", u"passwd"_s},
        SanitizeCase{u"..\\..\\Windows\\win.ini"_s, "", u"win.ini"_s},
        SanitizeCase{u"   "_s, "image/png", u"media_file.png"_s},
        SanitizeCase{u""_s, "", u"media_file"_s},
        SanitizeCase{u"a:b*c?.jpg"_s, "image/jpeg", u"a_b_c_.jpg"_s},
        SanitizeCase{u"photo"_s, "image/jpeg; charset=binary", u"photo.jpg"_s},
        SanitizeCase{u"document"_s, "application/x-unknown", u"document"_s},
        SanitizeCase{u"...."_s, "", u"media_file"_s},
        SanitizeCase{u" .hidden. "_s, "", u"hidden"_s},
        SanitizeCase{u"tab\there\x01.txt"_s, "", u"tab_here_.txt"_s},
        SanitizeCase{u"a..b.pdf"_s, "", u"ab.pdf"_s},
        SanitizeCase{u"ảnh chụp màn hình.png"_s, "image/png", u"ảnh chụp màn hình.png"_s},
        SanitizeCase{QString(195, u'n') + u".jpeg"_s, "", QString(115, u'n') + u".jpeg"_s},
        SanitizeCase{QString(200, u'n'), "", QString(120, u'n')},
        SanitizeCase{u"x."_s + QString(130, u'e'), "", u"x."_s + QString(118, u'e')}));

class CollisionSafeFile : public ::testing::Test
{
protected:
    void touch(const QString& name)
    {
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString resolve(const QString& name) { return MediaFilenameSanitizer::resolveCollisionSafeFile(folder_.path(), name); }

    QTemporaryDir folder_;
};

TEST_F(CollisionSafeFile, NumbersTheNameBeforeItsExtensionUntilItIsFree)
{
    EXPECT_EQ(resolve(u"a.jpg"_s), folder_.filePath(u"a.jpg"_s));
    touch(u"a.jpg"_s);
    touch(u"a_1.jpg"_s);
    EXPECT_EQ(resolve(u"a.jpg"_s), folder_.filePath(u"a_2.jpg"_s));
    EXPECT_FALSE(QFile::exists(folder_.filePath(u"a_2.jpg"_s))) << "nothing is created";
}

TEST_F(CollisionSafeFile, NameWithoutExtensionOrWithALeadingDotGetsTheNumberAtTheEnd)
{
    touch(u".env"_s);
    touch(u"README"_s);
    EXPECT_EQ(resolve(u".env"_s), folder_.filePath(u".env_1"_s));
    EXPECT_EQ(resolve(u"README"_s), folder_.filePath(u"README_1"_s));
}

TEST_F(CollisionSafeFile, RefusesNamesThatWouldLeaveTheFolder)
{
    for (const QString& name : {u"../escape.jpg"_s, u"sub/dir.jpg"_s, u"..\\x"_s, u".."_s, u"."_s, u""_s})
        EXPECT_THROW(resolve(name), std::invalid_argument) << name.toStdString();
}

} // namespace
} // namespace zv
