// The voice message page as its route opens it over a real account: a finished recording lands in that room as a
// voice message named after its recording time, and a refused send keeps the page and says why.
#include "features/room_tools/voice_message_screen.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/shell_over_account.h"

#include <QTimeZone>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class VoiceMessageOverAccount : public test::ShellOverAccountFixture
{
protected:
    VoiceMessageScreen* screen() const { return shown<VoiceMessageScreen>(); }

    void openVoice(const QString& roomId)
    {
        router().push(u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(roomId)) + u"/voice-message"_s);
        settle();
    }

    static VoiceMessageInfo cannedRecording()
    {
        VoiceMessageInfo info;
        info.bytes = QByteArray("\x00\x00\x00\x18" "ftypM4A canned voice clip", 29);
        info.durationMs = 2300;
        info.waveform.assign(64, 0.4);
        info.recordedAt = QDateTime::fromMSecsSinceEpoch(1797500000123LL, QTimeZone::utc());
        return info;
    }

    // The content of the newest message event of the room as `user` reads it from the server.
    static nlohmann::json newestMessage(const test::TestUser& user, const QString& roomId)
    {
        auto api = apiFor(user);
        const nlohmann::json page = test::runTask(api->request(
            "GET", matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}),
            {{u"dir"_s, u"b"_s}, {u"limit"_s, u"10"_s}}));
        for (const auto& event : page.value("chunk", nlohmann::json::array()))
            if (event.value("type", "") == "m.room.message")
                return event["content"];
        return nullptr;
    }
};

TEST_F(VoiceMessageOverAccount, SendsTheRecordingToTheRoomOfThePathAndKeepsThePageWhenRefused)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"voice-alice"_s), 60s);
    const QString room = createRoomAs(alice, {{"name", "Ghi âm"}});
    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] { return roomService().getRoomInfoById(room).has_value(); }, 60s));
    show(u"/"_s, QSize(700, 900));

    openVoice(room);
    VoiceMessageScreen* voice = screen();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->chatId(), room);
    EXPECT_EQ(VoiceMessageScreen::fileNameFor(cannedRecording()), u"voice_1797500000123.m4a"_s);
    test::runTask(voice->sendRecording(cannedRecording()), 60s);
    nlohmann::json content;
    ASSERT_TRUE(test::waitUntil([&] {
        content = newestMessage(alice, room);
        return content.is_object() && content.value("msgtype", "") == "m.audio";
    }, 60s)) << content.dump();
    EXPECT_EQ(content.value("body", ""), "voice_1797500000123.m4a");
    EXPECT_EQ(content["info"].value("mimetype", ""), "audio/mp4");
    EXPECT_TRUE(content.contains("org.matrix.msc3245.voice")) << content.dump();

    // A room the client does not hold: the send fails, the page stays and tells why.
    router().go(u"/"_s);
    settle();
    openVoice(u"!not-held:localhost"_s);
    voice = screen();
    ASSERT_NE(voice, nullptr);
    EXPECT_THROW(test::runTask(voice->sendRecording(cannedRecording()), 60s), std::exception);
    settle();
    EXPECT_EQ(screen(), voice);
    SnackBarOverlay* snack = SnackBarOverlay::current(voice);
    ASSERT_NE(snack, nullptr);
    EXPECT_TRUE(snack->text().startsWith(u"Lỗi: "_s)) << snack->text().toStdString();
    EXPECT_TRUE(snack->text().contains(u"ROOM_NOT_FOUND"_s)) << snack->text().toStdString();

    for (const auto& [mode, suffix] : {std::pair{ThemeMode::dark, u"dark"_s}, std::pair{ThemeMode::light, u"light"_s}}) {
        setMode(mode);
        router().go(u"/"_s);
        settle();
        openVoice(room);
        ASSERT_NE(screen(), nullptr);
        EXPECT_TRUE(shoot(u"voice-message-"_s + suffix));
    }
}

} // namespace
} // namespace zv
