// The photo editor over a real account of the local homeserver: a picture handed through the route, edited and sent
// into an encrypted room, reaches a second client of ours as the rendered JPEG, decrypted to the very bytes sent; a
// send the homeserver refuses is reported and the edit stays.
#include "features/ai_editor/ai_media_editor_screen.h"
#include "core/matrix/room_media_access.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "shared/widgets/ai_room_picker.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/shell_over_account.h"
#include "tests/features/ai_editor/editor_test_pictures.h"

#include <QBuffer>
#include <QDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {


class EditorOverAccount : public test::ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        bobRooms_.reset();
        test::ShellOverAccountFixture::TearDown();
    }

    std::unique_ptr<MatrixRoomServiceImpl> bobRooms_;
};

TEST_F(EditorOverAccount, AnEditedPictureSentIntoAnEncryptedRoomDecryptsAtTheOtherClientToTheSentBytes)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"editor-alice"_s), 60s);
    const test::TestUser bobUser = test::runTask(test::registerUser(u"editor-bob"_s), 60s);
    MatrixService& bob = startService();
    test::runTask(bob.initialize(), 60s);
    test::runTask(bob.loginWithPassword(test::homeserverUrl().toString(), bobUser.password, bobUser.localpart), 60s);
    bobRooms_ = std::make_unique<MatrixRoomServiceImpl>(bob);

    const QString room = createRoomAs(alice, {{"name", "Ảnh dự án"}, {"preset", "private_chat"},
        {"invite", nlohmann::json::array({bobUser.userId.toStdString()})},
        {"initial_state", nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"}, {"state_key", ""},
            {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}})}});
    ASSERT_TRUE(test::waitUntil([&] { return bob.client().room(room) != nullptr; }, 30s));
    test::runTask(bob.client().joinRoom(room), 30s);

    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto info = roomService().getRoomInfoById(room);
        return info && info->memberCount == 2;
    }, 60s));

    show(u"/"_s, QSize(720, 900));
    router().go(u"/ai/editor"_s, QVariant(test::jpegOf({640, 480})));
    settle();
    auto* screen = shown<AIMediaEditorScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->picture().isNull() && !screen->isBusy(); }, 20s));
    EXPECT_EQ(screen->picture().size(), QSize(640, 480));
    screen->rotate();
    screen->setAdjustments(screen->adjustments().copyWith({.warmth = 0.4}));

    screen->findChild<QPushButton*>(u"editor-send"_s)->click();
    settle();
    AIRoomPicker* picker = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (picker = screen->window()->findChild<AIRoomPicker*>()) != nullptr; }, 5s));
    EXPECT_EQ(picker->titleLabel()->text(), u"Gửi ảnh vào cuộc trò chuyện"_s);
    ASSERT_EQ(picker->shownNames(), QStringList{u"Ảnh dự án"_s});
    QListView* list = picker->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(picker->model()->index(0)).center());
    QDialog* confirm = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        confirm = screen->window()->findChild<QDialog*>(u"editor-send-confirm"_s);
        return confirm && confirm->isVisible();
    }, 5s));
    EXPECT_EQ(confirm->findChild<QLabel*>(u"editor-send-confirm-text"_s)->text(),
        u"Gửi ảnh đã sửa vào \"Ảnh dự án\"."_s);
    QTest::mouseClick(confirm->findChild<QPushButton*>(u"editor-send-confirm-yes"_s), Qt::LeftButton);

    // The other client sees the picture, turned, its name and size as rendered.
    std::shared_ptr<matrix::Room> atBob;
    ASSERT_TRUE(test::waitUntil([&] {
        atBob = bob.client().room(room);
        return atBob && atBob->lastEvent() && atBob->lastEvent()->type() == u"m.room.message"_s
            && atBob->lastEvent()->content().value("msgtype", "") == "m.image";
    }, 60s));
    const matrix::Event event = *atBob->lastEvent();
    const nlohmann::json& content = event.content();
    const QString name = QString::fromStdString(content.value("body", ""));
    EXPECT_TRUE(QRegularExpression(u"^anh_\\d{13}\\.jpg$"_s).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(content["info"].value("mimetype", ""), "image/jpeg");
    EXPECT_EQ(content["info"].value("w", 0), 480);
    EXPECT_EQ(content["info"].value("h", 0), 640);
    EXPECT_TRUE(content.contains("file")) << "an encrypted attachment";
    EXPECT_FALSE(content.contains("url"));

    const AttachmentDownload download = test::runTask(bobRooms_->media().downloadAttachment(room, event.id()), 60s);
    ASSERT_TRUE(download.bytes.has_value());
    EXPECT_TRUE(download.encrypted);
    // The bytes decrypted are the picture the editor rendered: an upright 480 x 640 JPEG, warmer than the original.
    const RenderedImage expected = test::runTask(renderAdjustedJpeg(screen->picture(), screen->adjustments(), 90));
    EXPECT_EQ(*download.bytes, expected.bytes);
    ASSERT_TRUE(test::waitUntil([&] {
        const SnackBarOverlay* snack = SnackBarOverlay::current(screen);
        return snack && snack->text() == u"Đã gửi ảnh vào \"Ảnh dự án\""_s;
    }, 10s));
    EXPECT_FALSE(screen->isBusy());
    EXPECT_TRUE(shoot(u"ai-editor-sent"_s));
}

TEST_F(EditorOverAccount, ASendTheHomeserverRefusesIsReportedAndTheEditStaysForAnotherTry)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"editor-refused"_s), 60s);
    const test::TestUser owner = test::runTask(test::registerUser(u"editor-owner"_s), 60s);
    const QString room = createRoomAs(owner, {{"name", "Thông báo"}, {"preset", "private_chat"},
        {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    join(alice, room);
    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto info = roomService().getRoomInfoById(room);
        return info && info->memberCount == 2;
    }, 60s));

    show(u"/"_s, QSize(720, 900));
    router().go(u"/ai/editor"_s, QVariant(test::jpegOf({400, 300})));
    settle();
    auto* screen = shown<AIMediaEditorScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->picture().isNull() && !screen->isBusy(); }, 20s));
    screen->flip();
    screen->findChild<QPushButton*>(u"editor-send"_s)->click();
    settle();
    AIRoomPicker* picker = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (picker = screen->window()->findChild<AIRoomPicker*>()) != nullptr; }, 5s));
    QListView* list = picker->listView();
    ASSERT_TRUE(test::waitUntil([&] { return picker->model()->rowCount() == 1; }, 5s));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(picker->model()->index(0)).center());
    QDialog* confirm = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        confirm = screen->window()->findChild<QDialog*>(u"editor-send-confirm"_s);
        return confirm && confirm->isVisible();
    }, 5s));
    // Meanwhile the room's owner lets only moderators speak.
    nlohmann::json levels = stateOf(owner, room, u"m.room.power_levels"_s);
    levels["events_default"] = 50;
    call(owner, "PUT", {u"rooms"_s, room, u"state"_s, u"m.room.power_levels"_s, u""_s}, levels);
    QTest::mouseClick(confirm->findChild<QPushButton*>(u"editor-send-confirm-yes"_s), Qt::LeftButton);

    QString shownText;
    ASSERT_TRUE(test::waitUntil([&] {
        const SnackBarOverlay* snack = SnackBarOverlay::current(screen);
        shownText = snack ? snack->text() : QString();
        return shownText.startsWith(u"Gửi ảnh"_s) && !screen->isBusy();
    }, 60s)) << shownText.toStdString();
    EXPECT_TRUE(shownText.startsWith(u"Gửi ảnh thất bại: "_s)) << shownText.toStdString();
    EXPECT_GT(shownText.size(), QString(u"Gửi ảnh thất bại: "_s).size()) << "the failure's message follows";
    EXPECT_TRUE(screen->adjustments().flipHorizontal) << "the edit stays";
    EXPECT_EQ(screen->picture().size(), QSize(400, 300));
    EXPECT_TRUE(screen->findChild<QPushButton*>(u"editor-send"_s)->isEnabled());
}

} // namespace
} // namespace zv
