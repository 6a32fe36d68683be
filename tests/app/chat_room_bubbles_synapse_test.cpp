// The conversation rows' services over a real signed-in account: which forwarded links count as the
// homeserver's own media, the manual key request of an event no open timeline holds, and "Hỏi AI" on a file
// card reading the file (decrypted in an encrypted room, after the user's consent) for the AI request.
#include "app/chat_room_bubbles_adapter.h"
#include "app/shell_services.h"
#include "core/ai/direct_ai_client.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/media_saver/media_saver.h"
#include "core/media/cache/local_media_cache_service.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/chat_room/bubbles/bubble_reply_thumbnail.h"
#include "features/media_send/reply_quote_thumbnails.h"
#include "tests/app/shell_over_account.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class BubblesOverAccount : public test::ShellOverAccountFixture
{
};

// The language-model client as the test answers it: each request is recorded with the stream that answers it.
class RecordingAiClient final : public DirectAIClient
{
public:
    AiTextStreamPtr chatStream(const AIConfig&, const std::vector<DirectAIMessage>& messages) override
    {
        requests.push_back(messages);
        streams.push_back(std::make_shared<AiTextStream>());
        return streams.back();
    }
    std::vector<std::vector<DirectAIMessage>> requests;
    std::vector<AiTextStreamPtr> streams;
};

// Clicks the visible button of that object name once it shows up anywhere in the application.
bool clickWhenShown(const QString& objectName)
{
    QAbstractButton* found = nullptr;
    test::waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QAbstractButton* button : top->findChildren<QAbstractButton*>(objectName))
                if (button->isVisible())
                    found = button;
        return found != nullptr;
    }, 20s);
    if (found)
        QTest::mouseClick(found, Qt::LeftButton);
    return found != nullptr;
}

TEST_F(BubblesOverAccount, AskAiReadsTheDecryptedFileAfterConsentAndLeavesNoCopyBehind)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"bubbles-ai"_s), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    ChatRoomBubblesAdapter adapter(shell_->rooms());
    auto ai = std::make_shared<RecordingAiClient>();
    DirectAIClient::setInstance(ai);

    nlohmann::json body{{"name", "Mật"}, {"preset", "private_chat"}};
    body["initial_state"] = nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const QString roomId = createRoom(service.client(), body);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto room = roomService().getRoomInfoById(roomId);
        return room && room->isEncrypted;
    }, 60s));
    const QString notes = u"Biên bản: chốt ngân sách quý 3"_s;
    const QString eventId = test::runTask(
        roomService().media().sendFile(notes.toUtf8(), u"bien_ban.txt"_s, u"text/plain"_s, roomId), 60s);

    QWidget window;
    window.resize(900, 700);
    window.show();
    adapter.askAiAboutFile(&window, eventId, u"bien_ban.txt"_s, roomId, std::nullopt);
    ASSERT_TRUE(clickWhenShown(u"media_ai_consent_one_time_button"_s));
    ASSERT_TRUE(clickWhenShown(u"media_ai_action_ocrDocument"_s));
    ASSERT_TRUE(test::waitUntil([&] { return !ai->requests.empty(); }, 60s));
    EXPECT_TRUE(ai->requests.front().front().content.endsWith(u"\n\nNội dung văn bản:\n"_s + notes));
    EXPECT_EQ(ai->requests.front().front().attachmentNames, QStringList{u"bien_ban.txt"_s});
    // The decrypted copy the file went through is gone.
    EXPECT_TRUE(QDir(MediaSaver::instance().shareFolderFor(alice.userId)).entryList(QDir::Files).isEmpty());
    ASSERT_TRUE(clickWhenShown(u"media_ai_close_button"_s));
    EXPECT_TRUE(ai->streams.front()->isCanceled());

    // A forwarded file is read from the homeserver's media; the room's consent of this session still holds.
    const QString mxc = test::runTask(test::uploadMedia(alice, QByteArray("bao cao quy 3"), "text/plain"), 60s);
    adapter.askAiAboutFile(&window, u"$forward"_s, u"bao_cao.txt"_s, roomId, mxc);
    ASSERT_TRUE(clickWhenShown(u"media_ai_action_summarizeContent"_s));
    ASSERT_TRUE(test::waitUntil([&] { return ai->requests.size() == 2; }, 60s));
    EXPECT_TRUE(ai->requests.back().front().content.endsWith(u"\n\nNội dung tài liệu:\nbao cao quy 3"_s));
    ASSERT_TRUE(clickWhenShown(u"media_ai_close_button"_s));
    DirectAIClient::setInstance(nullptr);
}

TEST_F(BubblesOverAccount, AReplyToAnEncryptedRoomsPictureShowsTheDecryptedPictureInItsQuote)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"bubbles-quote"_s), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    nlohmann::json body{{"name", "Ảnh nhóm"}, {"preset", "private_chat"}};
    body["initial_state"] = nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const QString roomId = createRoom(service.client(), body);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto room = roomService().getRoomInfoById(roomId);
        return room && room->isEncrypted;
    }, 60s));
    QImage picture(QSize(240, 160), QImage::Format_RGB32);
    picture.fill(QColor(0xEC4899));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString pictureId = test::runTask(
        roomService().media().sendImage(bytes, std::nullopt, u"hong.png"_s, u"image/png"_s, roomId, 240, 160), 60s);
    test::runTask(roomService().sends().sendReply(u"Ảnh này chụp ở đâu vậy?"_s, pictureId, roomId), 60s);
    // Nothing in memory: the quote's picture comes decrypted through the room service.
    LocalMediaCacheService::instance().resetMemoryCache();

    show(u"/chats/"_s + roomId, QSize(900, 720));
    auto* quotes = dynamic_cast<ReplyQuoteThumbnails*>(BubbleReplyThumbnails::installed());
    ASSERT_TRUE(quotes) << "the shell installs the quotes' thumbnails";
    TimelineMessage replied;
    replied.eventId = pictureId;
    replied.type = MessageType::image;
    // The painted quote asks for the replied-to picture by itself.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return quotes->keeps(pictureId);
    }, 60s));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return !quotes->faceFor(roomId, replied, BubbleReplyThumbnails::kSide).loading
               && !quotes->faceFor(roomId, replied, BubbleReplyThumbnails::kSide).picture.isNull();
    }, 60s)) << "the replied-to picture came in decrypted";
    const QImage shown = quotes->faceFor(roomId, replied, BubbleReplyThumbnails::kSide).picture;
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0xEC4899));
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setMode(mode);
        EXPECT_TRUE(shoot(u"reply_quote_picture_"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
}

TEST_F(BubblesOverAccount, OnlyTheSignedInHomeserversMediaPathsBecomeMxcAndUnknownEventsAskNoKey)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"bubbles-alice"_s), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    ChatRoomBubblesAdapter adapter(shell_->rooms());

    const QString mxc = test::runTask(test::uploadMedia(alice, QByteArray("bao cao"), "text/plain"), 60s);
    ASSERT_TRUE(mxc.startsWith(u"mxc://"_s));
    const QString serverAndId = mxc.mid(QStringLiteral("mxc://").size());
    const QUrl home = test::homeserverUrl();

    const auto mxcOf = [&](const QString& link) { return adapter.homeserverMediaMxc(QUrl(link)); };
    EXPECT_EQ(mxcOf(home.resolved(QUrl(u"/_matrix/media/v3/download/"_s + serverAndId)).toString()),
              std::optional<QString>(mxc));
    EXPECT_EQ(mxcOf(home.resolved(QUrl(u"/_matrix/client/v1/media/download/"_s + serverAndId)).toString()),
              std::optional<QString>(mxc));
    // Another host, another port, another path of the homeserver: no media.
    QUrl otherHost = home.resolved(QUrl(u"/_matrix/media/v3/download/"_s + serverAndId));
    otherHost.setHost(u"evil.example"_s);
    EXPECT_FALSE(mxcOf(otherHost.toString()).has_value());
    QUrl otherPort = home.resolved(QUrl(u"/_matrix/media/v3/download/"_s + serverAndId));
    otherPort.setPort(home.port() + 1);
    EXPECT_FALSE(mxcOf(otherPort.toString()).has_value());
    EXPECT_FALSE(mxcOf(home.resolved(QUrl(u"/_matrix/client/v3/account/whoami"_s)).toString()).has_value());

    // An event in no open timeline: nothing is asked and nothing is still undecryptable.
    EXPECT_EQ(test::runTask(adapter.requestKeyForMessage(u"!nowhere:hs"_s, u"$none"_s), 60s),
              BubbleServices::KeyRequestOutcome::unavailable);
    EXPECT_FALSE(adapter.isEventStillUndecrypted(u"!nowhere:hs"_s, u"$none"_s));
}

} // namespace
} // namespace zv
