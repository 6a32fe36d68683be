// A voice message as a user sends one: recorded for real (a synthetic live tone through the recorder plugin),
// sent by the room service into an encrypted room of the local homeserver under the chat screen's name and type,
// and read by the other account's client: the voice keys give back the duration and the waveform, and the
// attachment decrypts to the recorded file.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"
#include "tests/core/matrix/voice/voice_test_recorder.h"

#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/voice/element_voice_metadata_helper.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

class VoiceMessageSynapse : public RoomServiceSynapseFixture {};

TEST_F(VoiceMessageSynapse, ARecordedVoiceMessageReachesTheOtherAccountWithItsVoiceKeys)
{
    MatrixService& alice = startSignedIn(runTask(registerUser(u"voice-alice"_s)));
    MatrixService& bob = startSignedIn(runTask(registerUser(u"voice-bob"_s)));
    const QString roomId = createRoom(alice, "voice", true, &bob);
    ASSERT_FALSE(HasFailure());
    MatrixRoomServiceImpl& aliceRooms = roomServiceOf(alice);
    MatrixRoomServiceImpl& bobRooms = roomServiceOf(bob);

    std::vector<matrix::Event> atBob;
    QObject scope;
    QObject::connect(&bob.client(), &matrix::Client::timelineEvent, &scope,
        [&atBob](const QString&, const matrix::Event& event) {
            if (event.type() == u"m.room.message"_s && !event.isLocalEcho())
                atBob.push_back(event);
        });

    VoiceTestRecorder rig;
    ASSERT_TRUE(runTask(rig.service->startRecording()));
    QTest::qWait(1500);
    const auto info = runTask(rig.service->stopRecording());
    ASSERT_TRUE(info);
    const QString fileName = u"voice_"_s + QString::number(info->recordedAt.toMSecsSinceEpoch()) + u".m4a"_s;
    const QString eventId = runTask(aliceRooms.media().sendAudio(info->bytes, fileName, u"audio/mp4"_s, roomId,
        info->durationMs, info->waveform, true), 60s);
    ASSERT_TRUE(eventId.startsWith(u'$'));

    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(atBob.begin(), atBob.end(), [&](const auto& event) { return event.id() == eventId; });
    }, 30s));
    const auto received = std::find_if(atBob.begin(), atBob.end(), [&](const auto& event) { return event.id() == eventId; });
    const json content = received->content();
    EXPECT_EQ(content.value("msgtype", ""), "m.audio");
    EXPECT_TRUE(content.contains("file")) << "an encrypted room's audio travels as an encrypted file";
    EXPECT_EQ(content["org.matrix.msc3245.voice"], json::object());
    EXPECT_EQ(content["org.matrix.msc1767.file"],
        json({{"name", fileName.toStdString()}, {"mimetype", "audio/mp4"}, {"size", info->bytes.size()}}));
    const std::string fallback = "Voice message ("
        + ElementVoiceMetadataHelper::formatDuration(info->durationMs).toStdString() + ")";
    EXPECT_EQ(content["org.matrix.msc1767.text"], fallback);

    const TimelineMessage message = bobRooms.timelines().eventToMessage(*received, roomId);
    EXPECT_EQ(message.type, MessageType::audio);
    EXPECT_TRUE(message.isVoiceMessage);
    EXPECT_EQ(message.audioDurationMs, info->durationMs);
    ASSERT_TRUE(message.audioWaveform);
    ASSERT_EQ(message.audioWaveform->size(), 64u);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR((*message.audioWaveform)[i], info->waveform[i], 0.5 / 1024 + 1e-9) << i;

    const AttachmentDownload download = runTask(bobRooms.media().downloadAttachment(roomId, eventId), 60s);
    EXPECT_TRUE(download.encrypted);
    EXPECT_EQ(download.bytes, std::optional<QByteArray>(info->bytes));
}

} // namespace
} // namespace zv::test
