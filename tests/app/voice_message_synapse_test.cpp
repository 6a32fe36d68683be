// A voice message as a user records and sends it from the conversation screen's recorder, over the application's
// room service access, into an encrypted room of the local homeserver: the other account's client reads it as a
// voice message with its duration and waveform, and its voice player's access gets the decrypted recording back.
#include "app/client_room_feed.h"
#include "app/voice_media_adapter.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "features/voice_views/voice_recorder_sheet.h"
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"
#include "tests/core/matrix/voice/voice_test_recorder.h"

#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "tests/support/build_paths.h"

#include <QAbstractButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class VoiceMessageOverAccounts : public RoomServiceSynapseFixture {};

TEST_F(VoiceMessageOverAccounts, TheRecorderSendsAVoiceMessageTheOtherClientReadsAndFetches)
{
    AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
    AppFonts::loadBundledFonts();
    MatrixService& alice = startSignedIn(runTask(registerUser(u"voice-sheet-alice"_s)));
    MatrixService& bob = startSignedIn(runTask(registerUser(u"voice-sheet-bob"_s)));
    const QString roomId = createRoom(alice, "voice sheet", true, &bob);
    ASSERT_FALSE(HasFailure());
    MatrixRoomServiceImpl& aliceRooms = roomServiceOf(alice);
    MatrixRoomServiceImpl& bobRooms = roomServiceOf(bob);
    ClientRoomFeed aliceFeed(alice, aliceRooms);
    ClientRoomFeed bobFeed(bob, bobRooms);

    std::vector<matrix::Event> atBob;
    QObject scope;
    QObject::connect(&bob.client(), &matrix::Client::timelineEvent, &scope,
        [&atBob](const QString&, const matrix::Event& event) {
            if (event.type() == u"m.room.message"_s && !event.isLocalEcho())
                atBob.push_back(event);
        });

    // Alice records for a moment and presses "Gửi ngay".
    VoiceTestRecorder rig;
    QWidget page;
    page.resize(640, 720);
    page.show();
    std::optional<VoiceMessageInfo> sentInfo;
    QString eventId;
    QPointer<VoiceRecorderSheet> sheet = VoiceRecorderSheet::show(&page,
        [&](VoiceMessageInfo info) -> QCoro::Task<void> {
            sentInfo = info;
            eventId = co_await RoomServiceVoiceMedia::sendVoiceMessage(aliceFeed, roomId, std::move(info));
        },
        {}, false, rig.service.get());
    ASSERT_TRUE(waitUntil([&] { return rig.service->state() == VoiceRecordingState::recording; }, 15s));
    QTest::qWait(1500);
    auto* sendNow = sheet->findChild<QAbstractButton*>(u"voice_recorder_send_now"_s);
    ASSERT_NE(sendNow, nullptr);
    sendNow->click();
    ASSERT_TRUE(waitUntil([&] { return !eventId.isEmpty(); }, 60s));
    ASSERT_TRUE(sentInfo);
    ASSERT_TRUE(eventId.startsWith(u'$'));

    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(atBob.begin(), atBob.end(), [&](const auto& event) { return event.id() == eventId; });
    }, 30s));
    const auto received = std::find_if(atBob.begin(), atBob.end(), [&](const auto& event) { return event.id() == eventId; });
    const QString fileName = u"voice_"_s + QString::number(sentInfo->recordedAt.toMSecsSinceEpoch()) + u".m4a"_s;
    EXPECT_EQ(received->content().value("body", ""), fileName.toStdString());
    EXPECT_EQ(received->content()["org.matrix.msc1767.file"].value("mimetype", ""), "audio/mp4");

    const TimelineMessage message = bobRooms.timelines().eventToMessage(*received, roomId);
    EXPECT_TRUE(message.isVoiceMessage);
    EXPECT_EQ(message.audioDurationMs, sentInfo->durationMs);
    EXPECT_GE(sentInfo->durationMs, 1000);
    ASSERT_TRUE(message.audioWaveform);
    ASSERT_EQ(message.audioWaveform->size(), 64u);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR((*message.audioWaveform)[i], sentInfo->waveform[i], 0.5 / 1024 + 1e-9) << i;

    // Bob's voice player reaches the decrypted recording through the application's access.
    RoomServiceVoiceMedia bobMedia(bobFeed);
    EXPECT_TRUE(bobMedia.hasRoomService());
    EXPECT_TRUE(bobMedia.isRoomEncrypted(roomId));
    ASSERT_TRUE(message.mediaUrl);
    EXPECT_TRUE(bobMedia.isHomeserverMedia(*message.mediaUrl));
    EXPECT_FALSE(bobMedia.isHomeserverMedia(u"https://elsewhere.example/_matrix/media/v3/download/a/b"_s));
    EXPECT_FALSE(bobMedia.isHomeserverMedia(u"file:///etc/passwd"_s));
    const auto bytes = runTask(bobMedia.mediaBytes(roomId, message), 60s);
    EXPECT_EQ(bytes, std::optional<QByteArray>(sentInfo->bytes));
}

} // namespace
} // namespace zv::test
