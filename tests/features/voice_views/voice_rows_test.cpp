// Voice messages in the painted conversation: every voice row paints the player's face; a tap puts one live
// player over the tapped row, which plays into the PulseAudio null sink; tapping another voice row releases the
// first player (its row keeps what it showed) and puts the live player there, so there is never more than one.
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "features/voice_views/voice_face_states.h"
#include "features/voice_views/voice_waveform_player.h"
#include "core/theme/app_theme.h"
#include "host/services/registrations.h"
#include "platform/services/service_names.h"

#include "tests/features/chat_room/message_list/message_list_fakes.h"
#include "tests/features/voice_views/voice_fixtures.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const QString kRoom = u"!voice:hs.example"_s;

TimelineMessage voiceRow(const QString& eventId, bool mine, qint64 ageSeconds)
{
    TimelineMessage m;
    m.id = m.eventId = eventId;
    m.type = MessageType::audio;
    m.isVoiceMessage = true;
    m.isMe = mine;
    m.senderId = mine ? u"@me:hs.example"_s : u"@lan:hs.example"_s;
    m.senderName = mine ? u"Tôi"_s : u"Lan"_s;
    m.body = u"voice_1.m4a"_s;
    m.filename = m.body;
    m.mimetype = u"audio/mp4"_s;
    m.mediaUrl = u"mxc://hs.example/"_s + eventId.mid(1);
    m.audioDurationMs = 3000;
    m.timestamp = QDateTime::currentDateTime().addSecs(-ageSeconds);
    return m;
}

class VoiceRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host's services as the running application has them, the audio player among them.
        host::registerPreferences(registry.registrarFor(platform::names::preferences));
        host::registerAudioPlayer(registry.registrarFor(platform::names::audioPlayer));
        platform::setRegistry(&registry);
        const QByteArray three = test::encodeVoiceFixture(3);
        ASSERT_FALSE(three.isEmpty());
        room->bytes.insert(u"$older"_s, three);
        room->bytes.insert(u"$newer"_s, three);
        TimelineState state;
        state.messages = {voiceRow(u"$newer"_s, true, 60), voiceRow(u"$older"_s, false, 600)};
        state.isLoading = false;
        access.initial.insert(kRoom, state);
        list = std::make_unique<ChatMessageList>(access, kRoom, false);
        list->setVoicePlayerServices(room);
        list->resize(520, 520);
        list->show();
        view().viewport()->repaint();
        QCoreApplication::processEvents();
    }

    ChatMessageView& view() { return *static_cast<ChatMessageView*>(list->view()); }
    ChatMessageModel& model() { return *static_cast<ChatMessageModel*>(list->view()->model()); }

    // Taps across the row until a live player comes up over it (the face lies somewhere in the bubble).
    VoiceWaveformPlayer* tapVoiceOf(const QString& key)
    {
        const QRect row = view().rowRect(model().rowOf(key));
        for (int y = row.top() + 14; y < row.bottom(); y += 12) {
            for (int x = row.left() + 8; x < row.right(); x += 24) {
                QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
                if (view().voicePlayer() && view().voicePlayer()->eventId() == key)
                    return view().voicePlayer();
            }
        }
        return nullptr;
    }

    static void pressPlay(VoiceWaveformPlayer* player)
    {
        const auto geometry = VoicePlayerFace::layout(player->face(), player->width());
        QTest::mouseClick(player, Qt::LeftButton, Qt::NoModifier, geometry.playButton.center().toPoint());
    }

    test::WorkspaceEnvironment environment;
    platform::PlatformRegistry registry;
    test::FakeMessageListAccess access;
    std::shared_ptr<test::FixtureRoomMedia> room = std::make_shared<test::FixtureRoomMedia>();
    std::unique_ptr<ChatMessageList> list;
};

TEST_F(VoiceRows, ATapPutsOneLivePlayerOverTheTappedRow)
{
    EXPECT_EQ(view().voicePlayer(), nullptr) << "rows are painted until one is tapped";

    VoiceWaveformPlayer* first = tapVoiceOf(u"$older"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(view().rowRect(model().rowOf(u"$older"_s)).contains(first->geometry()));
    if (!first->face().playing)
        pressPlay(first);
    ASSERT_TRUE(test::waitUntil([&] { return first->face().positionMs > 0; }, 15s));

    QPointer<VoiceWaveformPlayer> released(first);
    VoiceWaveformPlayer* second = tapVoiceOf(u"$newer"_s);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(released.isNull()) << "the first row's player was released";
    EXPECT_EQ(view().viewport()->findChildren<VoiceWaveformPlayer*>().size(), 1);
    EXPECT_TRUE(view().rowRect(model().rowOf(u"$newer"_s)).contains(second->geometry()));
    const VoicePlayerFaceState kept = VoiceFaceStates::instance().stateFor(voiceRow(u"$older"_s, false, 600), false);
    EXPECT_FALSE(kept.playing) << "the painted row no longer plays";

    if (!second->face().playing)
        pressPlay(second);
    ASSERT_TRUE(test::waitUntil([&] { return second->face().positionMs > 0; }, 15s));
}

// Presses across the row from its right end (the speed label and the bars lie right of the play button, so the
// first press that reaches the face neither plays nor loads) until a live player comes up over it.
VoiceWaveformPlayer* pressFromTheRight(ChatMessageView& view, const QRect& row, const QString& key)
{
    for (int y = row.top() + 14; y < row.bottom(); y += 6) {
        for (int x = row.right() - 8; x > row.left(); x -= 6) {
            QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            if (view.voicePlayer() && view.voicePlayer()->eventId() == key)
                return view.voicePlayer();
        }
    }
    return nullptr;
}

TEST_F(VoiceRows, ADragAlongAPaintedWaveformSeeksAndTheFirstPlayStartsThere)
{
    // Where the bars of the own message lie: the live player covers exactly its row's face.
    VoiceWaveformPlayer* probe = pressFromTheRight(view(), view().rowRect(model().rowOf(u"$newer"_s)), u"$newer"_s);
    ASSERT_NE(probe, nullptr);
    ASSERT_FALSE(probe->face().playing);
    ASSERT_FALSE(probe->face().loading) << "the probing press reached the speed label or the bars, not play";
    const QRectF bars = VoicePlayerFace::layout(probe->face(), probe->width()).waveform.translated(probe->pos());
    // Another row's player takes the live place: the own message is painted again.
    ASSERT_NE(pressFromTheRight(view(), view().rowRect(model().rowOf(u"$older"_s)), u"$older"_s), nullptr);
    ASSERT_TRUE(view().voicePlayer()->eventId() != u"$newer"_s);

    const int y = int(bars.center().y());
    const auto along = [&](double fraction) { return QPoint(int(bars.left() + fraction * bars.width()), y); };
    QTest::mousePress(view().viewport(), Qt::LeftButton, Qt::NoModifier, along(0.1));
    for (const double fraction : {0.3, 0.5, 0.75}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(along(fraction)), view().viewport()->mapToGlobal(QPointF(along(fraction))),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view().viewport(), &move);
    }
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, Qt::NoModifier, along(0.75));

    VoiceWaveformPlayer* player = view().voicePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->eventId(), u"$newer"_s);
    EXPECT_NEAR(double(player->face().positionMs), 0.75 * 3000, 40) << "the drag sought along the bars";
    EXPECT_EQ(view().swipeOffset(u"$newer"_s), 0) << "a drag on the bars is no swipe to reply";
    EXPECT_FALSE(player->face().playing) << "seeking does not start playback";
    for (const bool dark : {false, true}) {
        environment.setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        EXPECT_TRUE(list->grab().save(test::voiceScreenshotPath(u"conversation_sought_"_s + (dark ? u"dark"_s : u"light"_s))));
    }

    // The first play starts where the bars were dragged to.
    qint64 firstHeard = 0;
    QObject::connect(player, &VoiceWaveformPlayer::faceChanged, player, [&firstHeard, player] {
        if (firstHeard == 0 && player->face().playing && player->face().positionMs > 0)
            firstHeard = player->face().positionMs;
    });
    pressPlay(player);
    ASSERT_TRUE(test::waitUntil([&] { return firstHeard > 0; }, 15s));
    EXPECT_GE(firstHeard, 2000);
}

TEST_F(VoiceRows, TheConversationIsDrawnInBothThemes)
{
    for (const bool dark : {false, true}) {
        environment.setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        VoiceWaveformPlayer* player = tapVoiceOf(u"$older"_s);
        ASSERT_NE(player, nullptr);
        if (!player->face().playing)
            pressPlay(player);
        ASSERT_TRUE(test::waitUntil([&] { return player->face().positionMs > 300; }, 15s));
        EXPECT_TRUE(list->grab().save(test::voiceScreenshotPath(u"conversation_"_s + (dark ? u"dark"_s : u"light"_s))));
        pressPlay(player);
    }
}

} // namespace
} // namespace zv
