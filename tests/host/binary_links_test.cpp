// What the host and the application library link: read from their ELF dynamic sections (DT_NEEDED), so a
// heavy engine that creeps into either link line fails here before anyone measures a start. The engine
// plugins, for contrast, link their engines: that is where those went.
#include "tests/support/engine_libraries.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// The DT_NEEDED entries of a 64-bit ELF executable or shared object of this machine's byte order, in order.
// Throws std::runtime_error when the file is not one or is cut short.
QStringList neededLibraries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray data = file.readAll();
    const auto read = [&](qint64 offset, auto& into) {
        if (offset < 0 || offset + qint64(sizeof into) > data.size())
            throw std::runtime_error(path.toStdString() + " is cut short");
        std::memcpy(&into, data.constData() + offset, sizeof into);
    };
    Elf64_Ehdr header;
    read(0, header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path.toStdString() + " is no 64-bit ELF file");

    std::vector<Elf64_Phdr> loads;
    std::optional<Elf64_Phdr> dynamic;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        read(qint64(header.e_phoff) + qint64(i) * header.e_phentsize, segment);
        if (segment.p_type == PT_LOAD)
            loads.push_back(segment);
        else if (segment.p_type == PT_DYNAMIC)
            dynamic = segment;
    }
    if (!dynamic)
        return {}; // statically linked
    // The string table is named by its address once loaded; the loadable segments say where that is in the file.
    const auto fileOffset = [&](Elf64_Addr address) -> qint64 {
        for (const Elf64_Phdr& segment : loads)
            if (address >= segment.p_vaddr && address < segment.p_vaddr + segment.p_filesz)
                return qint64(segment.p_offset + (address - segment.p_vaddr));
        throw std::runtime_error(path.toStdString() + ": address outside the file");
    };

    std::vector<Elf64_Xword> needed;
    std::optional<Elf64_Addr> strings;
    for (qint64 at = qint64(dynamic->p_offset); at < qint64(dynamic->p_offset + dynamic->p_filesz); at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        read(at, entry);
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_NEEDED)
            needed.push_back(entry.d_un.d_val);
        else if (entry.d_tag == DT_STRTAB)
            strings = entry.d_un.d_ptr;
    }
    if (needed.empty())
        return {};
    if (!strings)
        throw std::runtime_error(path.toStdString() + " has no string table");
    const qint64 table = fileOffset(*strings);
    QStringList names;
    for (const Elf64_Xword name : needed) {
        const qint64 at = table + qint64(name);
        const qsizetype end = at < data.size() ? data.indexOf('\0', at) : -1;
        if (end < 0)
            throw std::runtime_error(path.toStdString() + ": a library name runs off the file");
        names.append(QString::fromLatin1(data.constData() + at, end - at));
    }
    return names;
}

bool needsLibraryStartingWith(const QStringList& needed, const QString& prefix)
{
    return std::any_of(needed.begin(), needed.end(), [&](const QString& name) { return name.startsWith(prefix); });
}

struct LinkCase {
    const char* name;
    const char* path;
    // Libraries it must need (name prefixes), and whether engines may be among them.
    std::vector<const char*> needs;
    bool enginesAllowed;
};

void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class BinaryLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(BinaryLinks, NeedOnlyWhatTheyShould)
{
    const QString path = QString::fromUtf8(GetParam().path);
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    const QStringList needed = neededLibraries(path);
    for (const char* prefix : GetParam().needs) {
        EXPECT_TRUE(needsLibraryStartingWith(needed, QString::fromLatin1(prefix)))
            << prefix << " missing from " << needed.join(u", "_s).toStdString();
    }
    if (!GetParam().enginesAllowed) {
        EXPECT_EQ(engineLibrariesIn(needed).join(u' ').toStdString(), "");
    }
    // The host loads the application library at run time and never links it.
    EXPECT_FALSE(needsLibraryStartingWith(needed, u"libApp"_s));
}

INSTANTIATE_TEST_SUITE_P(Table, BinaryLinks, ::testing::Values(
    LinkCase{"host", ZV_HOST_PATH, {"libQt6Widgets", "libQt6Core"}, false},
    LinkCase{"application_library", ZV_APP_LIBRARY_PATH, {"libQt6Widgets", "libQt6Network", "libcrypto", "libolm"}, false},
    LinkCase{"web_engine_plugin", ZV_WEB_ENGINE_PLUGIN_PATH, {"libQt6WebEngineWidgets", "libQt6WebEngineCore"}, true},
    LinkCase{"qr_engine_plugin", ZV_QR_ENGINE_PLUGIN_PATH, {"libQt6Multimedia", "libZXing"}, true},
    LinkCase{"audio_recorder_plugin", ZV_AUDIO_RECORDER_PLUGIN_PATH, {"libgstreamer-1.0"}, true},
    LinkCase{"video_player_plugin", ZV_VIDEO_PLAYER_PLUGIN_PATH, {"libQt6Multimedia"}, true},
    LinkCase{"audio_player_plugin", ZV_AUDIO_PLAYER_PLUGIN_PATH, {"libQt6Multimedia"}, true},
    LinkCase{"geolocation_plugin", ZV_GEOLOCATION_PLUGIN_PATH, {"libQt6Positioning"}, true},
    LinkCase{"camera_plugin", ZV_CAMERA_PLUGIN_PATH, {"libQt6Multimedia"}, true},
    LinkCase{"webrtc_plugin", ZV_WEBRTC_PLUGIN_PATH, {"libgstwebrtc-1.0", "libgstreamer-1.0"}, true},
    LinkCase{"speech_plugin", ZV_SPEECH_PLUGIN_PATH, {"libQt6TextToSpeech"}, true},
    LinkCase{"face_engine_plugin", ZV_FACE_ENGINE_PLUGIN_PATH, {"libdlib"}, true}));

TEST(ElfReader, RefusesWhatIsNoElfFile)
{
    EXPECT_THROW(neededLibraries(qEnvironmentVariable("ZV_SOURCE_DIR") + u"/README.md"_s), std::runtime_error);
    EXPECT_THROW(neededLibraries(u"/nonexistent/libApp.so"_s), std::runtime_error);
}

} // namespace
} // namespace zv::test
