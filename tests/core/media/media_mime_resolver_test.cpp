#include "core/media/media_mime_resolver.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct ResolveCase
{
    const char* fileName;
    std::optional<QString> provided;
    const char* expected;
};

void PrintTo(const ResolveCase& c, std::ostream* out)
{
    *out << c.fileName << " / " << (c.provided ? c.provided->toStdString() : "none");
}

class MimeResolve : public ::testing::TestWithParam<ResolveCase>
{
};

TEST_P(MimeResolve, PrefersAUsableClaimExceptForConflictingImageTypes)
{
    EXPECT_EQ(MediaMimeResolver::resolve(QString::fromUtf8(GetParam().fileName), GetParam().provided),
        QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, MimeResolve,
    ::testing::Values(ResolveCase{"photo.PNG", u"image/jpeg"_s, "image/png"},
        ResolveCase{"report.pdf", u"application/x-custom"_s, "application/x-custom"},
        ResolveCase{"report.pdf", u"  Application/PDF "_s, "application/pdf"},
        ResolveCase{"report.pdf", u"application/octet-stream"_s, "application/pdf"},
        ResolveCase{"noextension", u"application/octet-stream"_s, "application/octet-stream"},
        ResolveCase{"voice.opus", std::nullopt, "audio/ogg"},
        ResolveCase{"sheet.xlsx", std::nullopt,
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        ResolveCase{"photo.png", u"video/mp4"_s, "video/mp4"},
        ResolveCase{"photo.png", u"image/png"_s, "image/png"},
        ResolveCase{"trailingdot.", u"text/plain"_s, "text/plain"},
        ResolveCase{"trailingdot.", std::nullopt, "application/octet-stream"},
        ResolveCase{"archive.unknown", std::nullopt, "application/octet-stream"}));

TEST(MediaMimeResolver, KindForIgnoresCaseAndCallsTheRestFiles)
{
    EXPECT_EQ(MediaMimeResolver::kindFor(u"IMAGE/PNG"_s), CanonicalMediaKind::image);
    EXPECT_EQ(MediaMimeResolver::kindFor(u"video/mp4"_s), CanonicalMediaKind::video);
    EXPECT_EQ(MediaMimeResolver::kindFor(u"Audio/ogg"_s), CanonicalMediaKind::audio);
    EXPECT_EQ(MediaMimeResolver::kindFor(u"application/pdf"_s), CanonicalMediaKind::file);
    EXPECT_EQ(MediaMimeResolver::kindFor(u"imagery"_s), CanonicalMediaKind::file);
}

struct AudioCase
{
    std::optional<QString> mimeType;
    std::optional<QString> fileName;
    const char* expected;
};

void PrintTo(const AudioCase& c, std::ostream* out)
{
    *out << (c.mimeType ? c.mimeType->toStdString() : "none") << " / "
         << (c.fileName ? c.fileName->toStdString() : "none");
}

class AudioExtension : public ::testing::TestWithParam<AudioCase>
{
};

TEST_P(AudioExtension, ComesFromTheTypeThenTheNameThenOgg)
{
    EXPECT_EQ(MediaMimeResolver::audioExtensionForMime(GetParam().mimeType, GetParam().fileName),
        QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, AudioExtension,
    ::testing::Values(AudioCase{u"audio/mp4; codecs=mp4a.40.2"_s, std::nullopt, "m4a"},
        AudioCase{u" AUDIO/X-WAV "_s, std::nullopt, "wav"}, AudioCase{std::nullopt, u"memo.WAV"_s, "wav"},
        AudioCase{std::nullopt, u"clip.webm"_s, "ogg"}, AudioCase{std::nullopt, std::nullopt, "ogg"},
        AudioCase{u"  "_s, u"song.mp3"_s, "mp3"}, AudioCase{u"audio/unknown"_s, u"song.flac"_s, "flac"},
        AudioCase{u"audio/amr-wb"_s, u"x.mp3"_s, "amr"}));

} // namespace
} // namespace zv
