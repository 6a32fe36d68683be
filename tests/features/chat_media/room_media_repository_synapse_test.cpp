// The room media viewer's list against the local homeserver, through the room service of a signed-in account:
// pictures and videos newest first, new ones followed live, a redacted one dropped with one notification, lists
// that change no listed media passing silently, paging near the end, and a page without media ending the
// paging.
#include "features/chat_media/room_media_repository.h"

#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

QByteArray png(QColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList eventIdsOf(const RoomMediaRepository& repository)
{
    QStringList ids;
    for (const TimelineMessage& message : repository.items())
        ids << message.eventId;
    return ids;
}

class RoomMediaRepositorySynapse : public RoomServiceSynapseFixture
{
protected:
    QString sendPicture(MatrixRoomServiceImpl& rooms, const QString& roomId, const QString& name)
    {
        return runTask(rooms.media().sendImage(png(QColor(0x22, 0x88, 0xee)), std::nullopt, name, u"image/png"_s, roomId),
                       60s);
    }

    QString sendText(MatrixService& sender, const QString& roomId, const QString& text)
    {
        return runTask(sender.client().sender().sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(text)), 60s);
    }

    // Waits until the room's newest message is this text, synced, and the lists it set off have gone out.
    static bool newestIsSynced(MatrixRoomServiceImpl& rooms, const QString& roomId, const QString& text)
    {
        const bool synced = waitUntil([&] {
            const auto cached = rooms.timelines().cachedMessages(roomId);
            return !cached.empty() && cached.front().body == text && cached.front().status == MessageStatus::synced;
        }, 30s);
        QTest::qWait(300);
        return synced;
    }

    void sendTexts(MatrixService& sender, const QString& roomId, int count)
    {
        for (int i = 0; i < count; ++i)
            sendText(sender, roomId, u"Tin số %1"_s.arg(i));
    }
};

TEST_F(RoomMediaRepositorySynapse, ListsPicturesNewestFirstFollowsTheRoomAndDropsARedactedOne)
{
    const TestUser aliceUser = runTask(registerUser(u"media-alice"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    const QString roomId = createRoom(alice, "Ảnh nhóm", false);
    ASSERT_FALSE(HasFatalFailure());
    sendText(alice, roomId, u"Xem ảnh nhé"_s);
    const QString first = sendPicture(rooms, roomId, u"first.png"_s);
    runTask(rooms.media().sendFile(QByteArray("%PDF-1.4"), u"notes.pdf"_s, u"application/pdf"_s, roomId), 60s);
    const QString clip = runTask(rooms.media().sendFile(QByteArray("not really a video"), u"clip.MP4"_s,
                                                        u"application/octet-stream"_s, roomId), 60s);

    RoomMediaRepository repository(roomId, &rooms);
    ASSERT_TRUE(waitUntil([&] { return repository.items().size() == 2; }, 30s)) << eventIdsOf(repository).join(u',').toStdString();
    EXPECT_EQ(eventIdsOf(repository), (QStringList{clip, first}));
    EXPECT_EQ(repository.indexOfEvent(first), 1);
    EXPECT_EQ(repository.indexOfEvent(u"$not-listed"_s), -1);
    EXPECT_GE(rooms.timelines().leaseCount(roomId), 1);

    QSignalSpy changes(&repository, &RoomMediaRepository::changed);
    const QString second = sendPicture(rooms, roomId, u"second.png"_s);
    ASSERT_TRUE(waitUntil([&] { return repository.indexOfEvent(second) == 0; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return rooms.timelines().cachedMessages(roomId).front().status == MessageStatus::synced; }, 30s));
    QTest::qWait(300);

    // A list in which no listed picture changed passes silently.
    changes.clear();
    sendText(alice, roomId, u"Đẹp quá"_s);
    ASSERT_TRUE(newestIsSynced(rooms, roomId, u"Đẹp quá"_s));
    EXPECT_EQ(changes.count(), 0);

    // A redaction removes the picture and notifies once, however many lists follow it.
    runTask(alice.client().sender().redact(roomId, first), 60s);
    ASSERT_TRUE(waitUntil([&] { return repository.indexOfEvent(first) == -1; }, 30s));
    sendText(alice, roomId, u"Đã gỡ ảnh cũ"_s);
    ASSERT_TRUE(newestIsSynced(rooms, roomId, u"Đã gỡ ảnh cũ"_s));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(eventIdsOf(repository), (QStringList{second, clip}));

    // Disposing releases the room's timeline and stops the notifications.
    const int leases = rooms.timelines().leaseCount(roomId);
    repository.dispose();
    EXPECT_EQ(rooms.timelines().leaseCount(roomId), leases - 1);
    changes.clear();
    sendPicture(rooms, roomId, u"third.png"_s);
    QTest::qWait(500);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(runTask(repository.loadMore()));
}

TEST_F(RoomMediaRepositorySynapse, NearTheEndAPageLoadsAndAPageWithoutMediaEndsThePaging)
{
    const TestUser aliceUser = runTask(registerUser(u"media-pages"_s));
    const TestUser bobUser = runTask(registerUser(u"media-viewer"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixRoomServiceImpl& aliceRooms = roomServiceOf(alice);
    MatrixService& bobFirst = startSignedIn(bobUser);
    const QString roomId = createRoom(alice, "Lịch sử dài", false, &bobFirst);
    ASSERT_FALSE(HasFatalFailure());
    // Bob is away while Alice talks, so that his client knows only the newest part of the room when he comes back.
    stopService(bobFirst);
    // Oldest first: a picture far back, a long stretch of talk, then ten pictures and a little more talk.
    const QString oldest = sendPicture(aliceRooms, roomId, u"oldest.png"_s);
    sendTexts(alice, roomId, 120);
    QStringList recent;
    for (int i = 0; i < 10; ++i)
        recent.prepend(sendPicture(aliceRooms, roomId, u"p%1.png"_s.arg(i)));
    const QString last = sendText(alice, roomId, u"Hết"_s);

    MatrixService& bob = startSignedIn(bobUser);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = bob.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->id() == last;
    }, 60s));
    MatrixRoomServiceImpl& rooms = roomServiceOf(bob);
    RoomMediaRepository repository(roomId, &rooms);
    ASSERT_TRUE(waitUntil([&] { return repository.items().size() == 10; }, 30s)) << repository.items().size();
    ASSERT_TRUE(waitUntil([&] {
        const matrix::Timeline* timeline = rooms.timelines().openTimeline(roomId);
        return timeline && !timeline->isRequestingHistory() && !rooms.timelines().isOpening(roomId);
    }, 30s));
    EXPECT_EQ(eventIdsOf(repository), recent);
    EXPECT_TRUE(repository.hasMore());

    QSignalSpy changes(&repository, &RoomMediaRepository::changed);
    repository.checkAndLoadMoreIfNeeded(6);
    EXPECT_FALSE(repository.isLoadingMore());
    EXPECT_EQ(changes.count(), 0);

    repository.checkAndLoadMoreIfNeeded(7);
    EXPECT_TRUE(repository.isLoadingMore());
    // A second caller during the load shares its answer.
    auto shared = repository.loadMore();
    ASSERT_TRUE(waitUntil([&] { return !repository.isLoadingMore(); }, 60s));
    EXPECT_TRUE(runTask(std::move(shared)));
    // The page held only talk: the paging ends here, though an older picture exists.
    EXPECT_FALSE(repository.hasMore());
    EXPECT_EQ(repository.indexOfEvent(oldest), -1);
    EXPECT_EQ(repository.items().size(), 10u);

    changes.clear();
    repository.checkAndLoadMoreIfNeeded(9);
    EXPECT_FALSE(repository.isLoadingMore());
    EXPECT_FALSE(runTask(repository.loadMore()));
    EXPECT_EQ(changes.count(), 0);
}

} // namespace
} // namespace zv::test
