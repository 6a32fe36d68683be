// Nothing of an encrypted room at rest: two accounts of the Matrix service exchange text, a reply, an edit, a thread
// reply, a reaction, an image, a shared location and a recorded voice message (which the other plays from memory) in
// an encrypted room of the local homeserver, one of them stars a message and sets a reminder on it, and the other's room service shows
// the image and a photo's thumbnail through the media cache; once both have quit, no file the application wrote under its data,
// configuration, cache or state folders holds any of the clear text or the media bytes, nor does the in-memory log;
// neither does the upload journal's row and staged file of an attachment queued for the room, nor a summary of
// the room kept in the AI summary history, nor the events of the room a feed pass read and kept in memory. After a restart the
// same rooms show the same decrypted timelines, with the edit, the reply, the thread and the reaction, and the same
// last events. A message search that read a page of the room's history from the server leaves no trace of it either.
#include "tests/core/matrix/session/encrypted_exchange.h"
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_polls_and_tasks.h"
#include "core/matrix/rooms/room_personal_actions.h"
#include "core/matrix/rooms/room_stars_and_pins.h"
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/voice/voice_message_service.h"
#include "platform/crypto/random.h"
#include "platform/audio_player/lazy_audio_player_service.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/media/cache/media_cache_disk.h"
#include "core/reminders/task_reminder_service.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/matrix/sync/message_search_service.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "core/media/upload_transport/media_thumbnail_rules.h"
#include "platform/matrix/api/event_api.h"
#include "core/services/app_log_service.h"
#include "core/storage/quick_message_templates.h"
#include "core/ai/ai_summary_history_service.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/aggregations.h"
#include "platform/audio_recorder/lazy_audio_recorder_service.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <set>

#include <QProcessEnvironment>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// What a room showed: its last event and the events of its timeline, by id.
struct RoomView {
    matrix::Event lastEvent;
    std::vector<matrix::Event> events;
};

// Parts of a recorded voice file that no other file holds by chance: from its middle (not the container's header
// and index, which every recording shares), 24 bytes with at least 18 different values each. The encoder fills a
// steady tone's frames up to the bit rate with zeros, so most of the file would match any run of zeros.
std::vector<Needle> soundWindows(const QByteArray& file)
{
    constexpr int kSize = 24;
    std::vector<Needle> needles;
    for (qsizetype offset = file.size() / 4; offset + kSize < file.size() * 3 / 4 && needles.size() < 6; ++offset) {
        const QByteArray window = file.mid(offset, kSize);
        if (std::set<char>(window.begin(), window.end()).size() < 18)
            continue;
        needles.push_back({u"recorded voice message at byte %1"_s.arg(offset), window});
        offset += kSize * 8;
    }
    EXPECT_GE(needles.size(), 3u) << "the recording holds too little sound to look for";
    return needles;
}

class EncryptedAtRestSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    // Signs both users in, each with a service of its own, as two installations would be.
    void signIn()
    {
        aliceUser_ = runTask(registerUser(u"rest-alice"_s));
        bobUser_ = runTask(registerUser(u"rest-bob"_s));
        alice_ = &startService();
        bob_ = &startService();
        runTask(alice_->initialize());
        runTask(bob_->initialize());
        runTask(alice_->loginWithPassword(homeserverUrl().toString(), aliceUser_.password, aliceUser_.userId), 60s);
        runTask(bob_->loginWithPassword(homeserverUrl().toString(), bobUser_.password, bobUser_.userId), 60s);
        ASSERT_TRUE(alice_->isLoggedIn() && bob_->isLoggedIn());
    }

    // Every kind of message the application sends into encrypted rooms, once each way where it matters.
    void exchange(EncryptedExchange& talk)
    {
        talk.createRoom();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        talk.sendText(talk.alice(), u"zv-rest-01 the quarterly numbers are in the blue folder"_s);
        talk.sendReply(talk.bob(), u"text"_s, u"zv-rest-02 Đã nhận, cảm ơn chị nhiều"_s);
        talk.sendEdit(talk.alice(), u"text"_s, u"zv-rest-03 the quarterly numbers moved to the red folder"_s);
        talk.sendThreadReply(talk.bob(), u"text"_s, u"zv-rest-04 a question for the thread only"_s);
        talk.sendReaction(talk.bob(), u"text"_s, u"👍"_s);
        talk.sendImage(talk.alice(), u"zv-rest-picture.png"_s);
        talk.sendText(talk.bob(), u"zv-rest-05 the last word before quitting"_s, u"last"_s);
    }

    static RoomView viewOf(matrix::Client& client, const matrix::Timeline& timeline, const QString& roomId)
    {
        RoomView view;
        if (const auto room = client.room(roomId); room && room->lastEvent())
            view.lastEvent = *room->lastEvent();
        view.events = timeline.events();
        return view;
    }

    // The folders under which the application writes: XDG data, configuration, cache and state.
    static QStringList applicationFolders()
    {
        QStringList folders;
        const auto environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            folders.append(environment.value(QString::fromLatin1(name)));
        return folders;
    }

    TestUser aliceUser_;
    TestUser bobUser_;
    MatrixService* alice_ = nullptr;
    MatrixService* bob_ = nullptr;
};

TEST_F(EncryptedAtRestSynapse, NoFileAndNoLogEntryHoldsWhatTheEncryptedRoomSaid)
{
    signIn();
    ASSERT_FALSE(HasFatalFailure());
    EncryptedExchange talk(*alice_, *bob_);
    exchange(talk);
    ASSERT_FALSE(HasFatalFailure());
    const QString roomId = talk.roomId();
    auto needles = talk.needles();
    QStringList journalFiles;
    QStringList texts = talk.texts();
    // Both room services show the room: their message lists, the rooms' snapshots and the decrypted bodies
    // now hold every clear text, in memory only.
    {
        std::vector<std::unique_ptr<MatrixRoomServiceImpl>> roomServices;
        std::vector<std::unique_ptr<RoomTimelines::Lease>> leases;
        for (MatrixService* service : {alice_, bob_}) {
            roomServices.push_back(std::make_unique<MatrixRoomServiceImpl>(*service));
            leases.push_back(roomServices.back()->timelines().getTimelineStream(roomId));
            RoomTimelines& timelines = roomServices.back()->timelines();
            ASSERT_TRUE(waitUntil([&] {
                const auto list = timelines.cachedMessages(roomId);
                return std::any_of(list.begin(), list.end(), [](const TimelineMessage& message) {
                    return message.body.startsWith(u"zv-rest-05"_s);
                });
            }, 30s));
        }
        // Bob pages the thread of the first message as the thread view does, its reply read from the server
        // again as after a gap in his store: the decrypted copies stay in the thread caches, and only the
        // server's copy is kept for lookups.
        MatrixRoomServiceImpl& bobRooms = *roomServices.back();
        const QString root = talk.idOf(u"text"_s);
        const QString threadReply = talk.idOf(u"thread"_s);
        ASSERT_TRUE(bob_->client().store().events().removeEvent(roomId, threadReply));
        const MatrixThreadsPage threads = runTask(bobRooms.threads().fetchRoomThreadProjectionPage(roomId, std::nullopt));
        EXPECT_EQ(threads.threads.size(), 1u);
        ASSERT_TRUE(runTask(bobRooms.threads().fetchThreadRepliesPage(roomId, root)));
        const auto replies = bobRooms.threads().getThreadReplies(root);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_TRUE(replies[0].body.startsWith(u"zv-rest-04"_s));
        ASSERT_TRUE(bobRooms.threads().getThreadRoot(root));
        EXPECT_TRUE(bobRooms.threads().getThreadRoot(root)->body.startsWith(u"zv-rest-0"_s));
        const auto kept = bob_->client().store().events().event(roomId, threadReply);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->type, u"m.room.encrypted"_s);

        // Bob searches the room as after a gap in his store: the first message and the room's start are on the
        // server only, so the search reads and decrypts a page of history, which stays in memory.
        const QString searched = talk.idOf(u"text"_s);
        ASSERT_TRUE(bob_->client().store().events().removeEvent(roomId, searched));
        for (const auto& stored : bob_->client().store().events().page(roomId, 0, 500)) {
            if (stored.type == u"m.room.create"_s)
                ASSERT_TRUE(bob_->client().store().events().removeEvent(roomId, stored.eventId));
        }
        matrix::MessagesQuery newest;
        newest.limit = 1;
        const auto newestPage = runTask(matrix::getMessages(bob_->client().api(), roomId, newest));
        ASSERT_TRUE(newestPage.end);
        bob_->client().room(roomId)->setPrevBatch(*newestPage.end);
        {
            MessageSearchService search(bob_->client(), [] { return false; });
            MessageSearchPage page = runTask(search.searchRoom(roomId, u"quarterly numbers"_s));
            for (int pages = 0; !page.done && !page.cancelled && pages < 10; ++pages)
                page = runTask(
                    search.searchRoom(roomId, u"quarterly numbers"_s, page.continuation, page.nextToken));
            ASSERT_EQ(page.hits.size(), 1);
            EXPECT_EQ(page.hits[0].eventId, searched);
            EXPECT_TRUE(page.hits[0].body.startsWith(u"zv-rest-03"_s));
            EXPECT_FALSE(bob_->client().store().events().event(roomId, searched));
        }

        // Alice posts into the room as into a friends wall, and Bob's feed pass reads it: the room's events
        // decrypted, kept in memory for his next pass and saved for the first pass after a restart, sealed in
        // his store, never in the clear.
        {
            const QString postText = u"zv-rest-14 bài viết chỉ bạn bè thấy"_s;
            ASSERT_FALSE(runTask(alice_->client().sender().sendEvent(roomId, u"app.social.post"_s,
                nlohmann::json{{"msgtype", "m.text"}, {"body", postText.toStdString()},
                    {"im.vanu.post", {{"content", postText.toStdString()}}}}), 60s).isEmpty());
            MatrixSocialService bobSocial([this] { return bob_->currentClient(); });
            MatrixSocialTimelineData feed;
            ASSERT_TRUE(waitUntil([&] {
                feed = runTask(bobSocial.syncTimeline());
                return std::any_of(feed.posts.begin(), feed.posts.end(),
                    [&postText](const PostDto& post) { return post.content == postText; });
            }, 30s));
            EXPECT_GT(bobSocial.keptFeedEventCount(), 0u);
            EXPECT_GT(bobSocial.savedFeedEventCount(roomId).value_or(0), 0u);
            texts.append(postText);
            for (auto& needle : textNeedles(postText))
                needles.push_back(std::move(needle));
        }

        // A poll, a task and a note on it from Alice's room service: their texts travel in the same encrypted
        // messages, and Bob's room service records the note in memory.
        RoomPollsAndTasks& polls = roomServices.front()->polls();
        MatrixPoll poll;
        poll.id = u"zv-rest-poll"_s;
        poll.question = u"zv-rest-06 which folder holds the numbers"_s;
        poll.options = {PollOption{u"opt_1"_s, u"zv-rest-07 the green folder"_s, {}, {}}};
        poll.createdAt = QDateTime::currentDateTime();
        ASSERT_TRUE(runTask(polls.sendPoll(poll, roomId)));
        MatrixTask task;
        task.id = u"zv-rest-task"_s;
        task.title = u"zv-rest-08 move the numbers back"_s;
        task.createdAt = QDateTime::currentDateTime();
        const auto taskEvent = runTask(polls.sendTask(roomId, task));
        ASSERT_TRUE(taskEvent);
        const QString note = u"zv-rest-09 half of them moved already"_s;
        ASSERT_TRUE(runTask(polls.addTaskNote(note, roomId, *taskEvent, task.id)));
        ASSERT_TRUE(waitUntil([&] { return !roomServices.back()->tasks().taskNotes(task.id).empty(); }, 30s));
        for (const QString& text : {poll.question, poll.options.front().text, task.title, note}) {
            texts.append(text);
            for (auto& needle : textNeedles(text))
                needles.push_back(std::move(needle));
        }
        // Alice stars the first message and sets a reminder on it: the account data keeps neither text.
        TaskReminderService reminders;
        MatrixRoomServiceImpl& aliceRooms = *roomServices.front();
        aliceRooms.tasks().setReminderService(&reminders);
        const auto aliceList = aliceRooms.timelines().cachedMessages(roomId);
        const auto first = std::find_if(aliceList.begin(), aliceList.end(), [](const TimelineMessage& message) {
            return message.body.startsWith(u"zv-rest-03"_s);
        });
        ASSERT_NE(first, aliceList.end());
        runTask(aliceRooms.stars().starMessage(roomId, *first));
        ASSERT_TRUE(runTask(aliceRooms.personal().addPersonalMessageReminder(*first,
            QDateTime::currentDateTime().addDays(1), roomId)));
        // Alice keeps a message of the room as a quick-message template: it is stored only sealed.
        {
            QuickMessageTemplates templates;
            const QString saved = u"zv-rest-12 mẫu trả lời nhanh của phòng mật"_s;
            runTask(templates.add(aliceUser_.userId, saved));
            EXPECT_EQ(runTask(templates.list(aliceUser_.userId)).value(0), saved);
            texts.append(saved);
            for (auto& needle : textNeedles(saved))
                needles.push_back(std::move(needle));
        }
        // Alice has the room summarised by the AI: the summary history keeps it sealed in its vault.
        {
            const QString summary = u"zv-rest-13 tóm tắt: phòng mật chốt ngân sách quý bốn"_s;
            const auto kept = runTask(AISummaryHistoryService::instance().add(summary, 7, roomId,
                u"zv-rest-13 phòng mật"_s, aliceUser_.userId));
            ASSERT_TRUE(kept);
            const auto history = runTask(AISummaryHistoryService::instance().load(aliceUser_.userId));
            ASSERT_FALSE(history.empty());
            EXPECT_EQ(history.front().content, summary);
            texts.append(summary);
            for (auto& needle : textNeedles(summary))
                needles.push_back(std::move(needle));
            for (auto& needle : textNeedles(kept->roomName))
                needles.push_back(std::move(needle));
        }
        // Alice shares her location: neither the text nor the point is written in the clear.
        {
            const QString body = u"zv-rest-12 Vị trí hiện tại"_s;
            const QString geoUri = u"geo:21.028512,105.804817"_s;
            ASSERT_TRUE(runTask(aliceRooms.media().sendLocation(body, roomId, geoUri)).has_value());
            ASSERT_TRUE(waitUntil([&] {
                const auto bobList = roomServices.back()->timelines().cachedMessages(roomId);
                return std::any_of(bobList.begin(), bobList.end(),
                    [&body](const TimelineMessage& message) { return message.body == body; });
            }, 30s));
            for (const QString& text : {body, geoUri}) {
                texts.append(text);
                for (auto& needle : textNeedles(text))
                    needles.push_back(std::move(needle));
            }
        }
        // Alice queues a file for the room that has not gone out yet, as the upload queue journals it: the
        // caption, the file name and the bytes are on disk only sealed.
        {
            MediaUploadJournal& journal = MediaUploadJournal::instance();
            QByteArray attachment;
            for (int i = 0; attachment.size() < 65536; ++i)
                attachment += "zv-rest-attachment-" + QByteArray::number(i) + ';';
            const auto queued = MediaUploadJob::queued(u"zv-rest-upload"_s, roomId, MediaUploadKind::file,
                u"zv-rest-11 hợp đồng nháp.pdf"_s, u"application/pdf"_s, attachment.size(),
                QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt, u"zv-rest-10 bản hợp đồng chưa gửi"_s,
                talk.idOf(u"text"_s));
            ASSERT_EQ(runTask(journal.upsert(queued, aliceUser_.userId)), MediaUploadJournalRejection::none);
            ASSERT_EQ(runTask(journal.writeBytes(queued.id, attachment, aliceUser_.userId)), MediaUploadJournalRejection::none);
            ASSERT_EQ(runTask(journal.readBytes(queued.id, aliceUser_.userId)), attachment);
            for (const QString& text : {*queued.caption, queued.fileName}) {
                texts.append(text);
                for (auto& needle : textNeedles(text))
                    needles.push_back(std::move(needle));
            }
            for (auto& needle : byteWindows(u"queued attachment"_s, attachment))
                needles.push_back(std::move(needle));
            journalFiles = {journal.databasePath(),
                journal.stagedDirectoryOf(aliceUser_.userId) + u"/upload_zv_rest_upload.enc"_s};
        }

        // Alice records a voice message and sends it; Bob's room service reads it back. The recording passes
        // through the private media folder while it is made and leaves it at the stop.
        auto recorder = std::make_shared<platform::LazyAudioRecorderService>(
            u"audiotestsrc is-live=true wave=sine volume=0.1"_s);
        VoiceMessageService::Environment voiceEnvironment;
        voiceEnvironment.makeRecorder = [recorder] {
            return std::make_unique<AudioRecorderPort>([recorder] { return recorder; });
        };
        VoiceMessageService voice(voiceEnvironment);
        ASSERT_TRUE(runTask(voice.startRecording()));
        QTest::qWait(1000);
        const auto recorded = runTask(voice.stopRecording());
        ASSERT_TRUE(recorded);
        const QString voiceEvent = runTask(aliceRooms.media().sendAudio(recorded->bytes,
            u"voice_"_s + QString::number(recorded->recordedAt.toMSecsSinceEpoch()) + u".m4a"_s, u"audio/mp4"_s,
            roomId, recorded->durationMs, recorded->waveform, true), 60s);
        RoomTimelines& bobTimelines = roomServices.back()->timelines();
        ASSERT_TRUE(waitUntil([&] {
            const auto list = bobTimelines.cachedMessages(roomId);
            return std::any_of(list.begin(), list.end(), [&](const TimelineMessage& message) {
                return message.eventId == voiceEvent && message.isVoiceMessage;
            });
        }, 30s));
        const AttachmentDownload heard = runTask(roomServices.back()->media().downloadAttachment(roomId, voiceEvent), 60s);
        EXPECT_EQ(heard.bytes, recorded->bytes);
        for (auto& needle : soundWindows(recorded->bytes))
            needles.push_back(std::move(needle));

        // Bob plays it: the player reads the decrypted recording from memory and leaves nothing on disk.
        {
            auto audio = std::make_shared<platform::LazyAudioPlayerService>();
            bool played = false;
            platform::AudioPlaybackCallbacks callbacks;
            callbacks.position = [&played](qint64 position) { played = played || position > 0; };
            auto playback = audio->create(callbacks);
            ASSERT_TRUE(playback) << audio->unavailableReason().toStdString();
            ASSERT_TRUE(heard.bytes);
            playback->setSourceBytes(*heard.bytes, u"audio/mp4"_s);
            playback->play();
            EXPECT_TRUE(waitUntil([&] { return played; }, 20s)) << "the voice message played";
            playback.reset();
        }

        // Bob's room service shows the picture: its decrypted bytes go into the media cache, in memory and in a
        // sealed file of Bob's cache folder.
        {
            TimelineMessage picture;
            picture.eventId = talk.idOf(u"image"_s);
            picture.isEncrypted = true;
            picture.type = MessageType::image;
            const auto shownBytes = runTask(bobRooms.media().getMediaBytes(roomId, picture), 60s);
            ASSERT_TRUE(shownBytes);
            EXPECT_EQ(*shownBytes, talk.files().front().second);
            const auto folder = runTask(LocalMediaCacheService::instance().accountDirectory(bobUser_.userId));
            ASSERT_TRUE(folder);
            EXPECT_TRUE(QFileInfo::exists(QDir(*folder).filePath(MediaCacheDisk::itemFileName(picture.eventId))));
            const QStringList roots = applicationFolders();
            EXPECT_TRUE(std::any_of(roots.begin(), roots.end(),
                [&](const QString& root) { return !root.isEmpty() && folder->startsWith(root); }))
                << "the scan does not read " << folder->toStdString();
        }
        // Alice sends a photo from her room service, with its thumbnail; Bob's room service shows the thumbnail
        // (a gallery cell, a quote): the decrypted thumbnail goes into the media cache, sealed on disk like the
        // picture.
        {
            QImage photo(1600, 1200, QImage::Format_RGB32);
            const QByteArray noise = platform::crypto::randomBytes(1600 * 1200);
            for (int y = 0; y < photo.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x)
                    line[x] = qRgb(uchar(noise[y * 1600 + x]), 0x40, 0x90);
            }
            QByteArray photoBytes;
            QBuffer buffer(&photoBytes);
            buffer.open(QIODevice::WriteOnly);
            photo.save(&buffer, "PNG");
            const QString sent = runTask(roomServices.front()->media().sendImage(photoBytes, std::nullopt,
                u"zv-rest-photo.png"_s, u"image/png"_s, roomId, 1600, 1200), 60s);
            ASSERT_TRUE(waitUntil([&] {
                const auto room = bob_->client().room(roomId);
                return room && room->lastEvent() && room->lastEvent()->id() == sent;
            }, 30s));
            TimelineMessage shown;
            shown.eventId = sent;
            shown.isEncrypted = true;
            shown.type = MessageType::image;
            const auto thumbnail = runTask(bobRooms.media().getThumbnailBytes(roomId, shown, QSize(360, 360)), 60s);
            ASSERT_TRUE(thumbnail);
            EXPECT_EQ(QImage::fromData(*thumbnail).size(), QSize(800, 600));
            for (auto& needle : byteWindows(u"photo thumbnail"_s, *thumbnail))
                needles.push_back(std::move(needle));
            for (auto& needle : byteWindows(u"photo"_s, photoBytes))
                needles.push_back(std::move(needle));
            const auto folder = runTask(LocalMediaCacheService::instance().accountDirectory(bobUser_.userId));
            ASSERT_TRUE(folder);
            EXPECT_TRUE(QFileInfo::exists(
                QDir(*folder).filePath(MediaCacheDisk::itemFileName(MediaThumbnailRules::cacheKeyOf(sent)))));
        }
        bool snapshotHoldsText = false;
        for (const auto& record : LocalDecryptedMessageStore::instance().getRoomMessagesSnapshot(roomId))
            snapshotHoldsText = snapshotHoldsText || record.value("body", std::string()).starts_with("zv-rest-05");
        EXPECT_TRUE(snapshotHoldsText);
    }
    talk.alice().timeline.reset();
    talk.bob().timeline.reset();
    stopService(*alice_);
    stopService(*bob_);

    QStringList scanned;
    const auto found = findPlaintext(applicationFolders(), needles, &scanned);
    for (const auto& finding : found)
        ADD_FAILURE() << finding.file.toStdString() << " holds the " << finding.label.toStdString();
    // The scan read the stores: both accounts' databases, whose rows name the room in the clear.
    for (const TestUser& user : {aliceUser_, bobUser_}) {
        const QString database = MatrixDatabaseHelper::databasePath(MatrixService::dbNameForUser(user.userId));
        EXPECT_TRUE(scanned.contains(database)) << database.toStdString();
    }
    for (const QString& file : journalFiles)
        EXPECT_TRUE(scanned.contains(file)) << file.toStdString();
    EXPECT_FALSE(findPlaintext(applicationFolders(), textNeedles(roomId)).empty());

    QString logs = AppLogService::exportLogsAsString();
    for (const auto& event : matrix::Client::logs().retained())
        logs += event.message + event.error;
    const QByteArray logBytes = logs.toUtf8();
    for (const QString& text : texts)
        EXPECT_FALSE(logBytes.contains(text.toUtf8())) << "the log holds " << text.toStdString();
}

TEST_F(EncryptedAtRestSynapse, RoomsShowTheSameDecryptedTimelinesAndLastEventsAfterARestart)
{
    signIn();
    ASSERT_FALSE(HasFatalFailure());
    EncryptedExchange talk(*alice_, *bob_);
    exchange(talk);
    ASSERT_FALSE(HasFatalFailure());
    const QString roomId = talk.roomId();
    std::map<QString, RoomView> before;
    before[aliceUser_.userId] = viewOf(alice_->client(), *talk.alice().timeline, roomId);
    before[bobUser_.userId] = viewOf(bob_->client(), *talk.bob().timeline, roomId);
    talk.alice().timeline.reset();
    talk.bob().timeline.reset();
    stopService(*alice_);
    stopService(*bob_);

    // The next run restores the account signed in last (Bob), then switches to Alice.
    MatrixService& next = startService();
    runTask(next.initialize(), 60s);
    for (const TestUser& user : {bobUser_, aliceUser_}) {
        SCOPED_TRACE(user.userId.toStdString());
        if (next.client().userId() != user.userId)
            runTask(next.switchAccount(user.userId), 60s);
        ASSERT_TRUE(next.isLoggedIn());
        ASSERT_EQ(next.client().userId(), user.userId);
        matrix::Client& client = next.client();
        const RoomView& shown = before.at(user.userId);

        // The room list's last event: read from the store and decrypted once the encryption is up.
        ASSERT_TRUE(waitUntil([&] {
            const auto room = client.room(roomId);
            return room && room->lastEvent() && !matrix::isUndecrypted(*room->lastEvent());
        }, 30s));
        const matrix::Event last = *client.room(roomId)->lastEvent();
        EXPECT_EQ(last.id(), shown.lastEvent.id());
        EXPECT_EQ(last.type(), shown.lastEvent.type());
        EXPECT_EQ(last.content(), shown.lastEvent.content());

        // The timeline: the same events in the same order, with the same clear content.
        auto timeline = runTask(client.openTimeline(roomId, {}, int(shown.events.size())));
        std::vector<matrix::Event> events = timeline->events();
        ASSERT_EQ(events.size(), shown.events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            SCOPED_TRACE(shown.events[i].id().toStdString());
            EXPECT_EQ(events[i].id(), shown.events[i].id());
            EXPECT_EQ(events[i].type(), shown.events[i].type());
            EXPECT_EQ(events[i].content(), shown.events[i].content());
            EXPECT_EQ(matrix::isUndecrypted(events[i]), matrix::isUndecrypted(shown.events[i]));
        }
        // What the timeline sums up: the edit applied, the thread counted, the reaction, the reply's target.
        const auto text = timeline->aggregationOf(talk.idOf(u"text"_s));
        ASSERT_TRUE(text.latestEdit);
        EXPECT_EQ(text.latestEdit->content().value("m.new_content", nlohmann::json())["body"],
                  "zv-rest-03 the quarterly numbers moved to the red folder");
        EXPECT_EQ(text.threadCount, 1);
        ASSERT_NE(text.reaction(u"👍"_s), nullptr);
        EXPECT_EQ(text.reaction(u"👍"_s)->count, 1);
        const auto reply = runTask(timeline->eventById(talk.idOf(u"reply"_s)));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->inReplyTo(), talk.idOf(u"text"_s));
        EXPECT_TRUE(reply->plainTextBody().contains(u"zv-rest-02"_s));
    }
}

} // namespace
} // namespace zv::test
