// Which messages the room media viewer lists, and a repository without a room service.
#include "features/chat_media/room_media_repository.h"

#include "core/matrix/matrix_poll.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct MediaCase
{
    const char* name;
    MessageType type;
    QString body;
    std::optional<QString> filename;
    std::optional<QString> mimetype;
    bool voice = false;
    bool redacted = false;
    bool listed = false;
};

class RoomMediaRule : public ::testing::TestWithParam<MediaCase> {};

TEST_P(RoomMediaRule, ListsPicturesAndVideosOnly)
{
    const MediaCase& c = GetParam();
    TimelineMessage message;
    message.eventId = u"$m"_s;
    message.type = c.type;
    message.body = c.body;
    message.filename = c.filename;
    message.mimetype = c.mimetype;
    message.isVoiceMessage = c.voice;
    message.isRedacted = c.redacted;
    EXPECT_EQ(RoomMediaRepository::isMediaMessage(message), c.listed);
}

INSTANTIATE_TEST_SUITE_P(Messages, RoomMediaRule, ::testing::Values(
    MediaCase{"Image", MessageType::image, u"a"_s, std::nullopt, std::nullopt, false, false, true},
    MediaCase{"Video", MessageType::video, u"v"_s, std::nullopt, std::nullopt, false, false, true},
    MediaCase{"RedactedImage", MessageType::image, u"a"_s, std::nullopt, std::nullopt, false, true, false},
    MediaCase{"RedactedKind", MessageType::redacted, u"a.png"_s, std::nullopt, std::nullopt, false, false, false},
    MediaCase{"FileWithPictureType", MessageType::file, u"scan"_s, std::nullopt, u"IMAGE/PNG"_s, false, false, true},
    MediaCase{"FileWithVideoType", MessageType::file, u"clip"_s, std::nullopt, u"video/webm"_s, false, false, true},
    MediaCase{"FileNamedClipMP4WithoutType", MessageType::file, u"clip.MP4"_s, std::nullopt, std::nullopt, false, false, true},
    MediaCase{"FileNameWinsOverBody", MessageType::file, u"photo.jpg"_s, u"notes.pdf"_s, std::nullopt, false, false, false},
    MediaCase{"PdfFile", MessageType::file, u"notes.pdf"_s, std::nullopt, u"application/pdf"_s, false, false, false},
    MediaCase{"VoiceMessageNamedMp4", MessageType::audio, u"voice.mp4"_s, u"voice.mp4"_s, u"video/mp4"_s, true, false, false},
    MediaCase{"AudioFileNamedMov", MessageType::audio, u"song.mov"_s, std::nullopt, std::nullopt, false, false, false},
    MediaCase{"VoiceFlagOnAFile", MessageType::file, u"rec.mp4"_s, std::nullopt, std::nullopt, true, false, false},
    MediaCase{"PollNamedPng", MessageType::poll, u"a.png"_s, std::nullopt, std::nullopt, false, false, false},
    MediaCase{"LocationNamedJpg", MessageType::location, u"map.jpg"_s, std::nullopt, std::nullopt, false, false, false},
    MediaCase{"TextEndingInPng", MessageType::text, u"see a.png"_s, std::nullopt, std::nullopt, false, false, false},
    MediaCase{"NoticeEndingInGif", MessageType::notice, u"b.gif"_s, std::nullopt, std::nullopt, false, false, false},
    MediaCase{"EmoteEndingInWebm", MessageType::emote, u"c.webm"_s, std::nullopt, std::nullopt, false, false, false}),
    [](const ::testing::TestParamInfo<MediaCase>& info) { return std::string(info.param.name); });

TEST(RoomMediaRepositoryAlone, WithoutARoomServiceStaysEmptyAndNeverLoads)
{
    RoomMediaRepository repository(u"!r:hs"_s, nullptr);
    QSignalSpy changes(&repository, &RoomMediaRepository::changed);
    EXPECT_TRUE(repository.items().empty());
    EXPECT_EQ(repository.indexOfEvent(u"$x"_s), -1);
    repository.checkAndLoadMoreIfNeeded(0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(test::runTask(repository.loadMore()));
    EXPECT_FALSE(repository.isLoadingMore());
    repository.dispose();
    EXPECT_FALSE(test::runTask(repository.loadMore()));
}

} // namespace
} // namespace zv
