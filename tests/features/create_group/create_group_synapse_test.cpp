// The group creation screen as a user reaches it through the router, over a real account on the local homeserver:
// colleagues from the directory and the server's search, the picture, privacy, the room created on the server with
// its invitations, and where the user lands afterwards.
#include "features/create_group/create_group_rules.h"
#include "features/create_group/create_group_screen.h"
#include "features/create_group/create_group_widgets.h"
#include "features/create_group/group_candidate_list.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/build_paths.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class CreateGroupOverAccount : public test::ShellOverAccountFixture
{
protected:
    CreateGroupScreen* screen() const { return shown<CreateGroupScreen>(); }

    // The row of the candidate list that shows this user; -1 when none does.
    static int rowOf(CreateGroupScreen& screen, const QString& userId)
    {
        const auto& candidates = screen.candidateModel()->candidates();
        for (int row = 0; row < candidates.size(); ++row) {
            if (candidates.at(row).userId == userId)
                return row;
        }
        return -1;
    }

    static void clickRow(CreateGroupScreen& screen, int row)
    {
        QListView* view = screen.candidateView();
        const QModelIndex index = screen.candidateModel()->index(row);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.center().x(), rect.top() + 30));
    }

    static QString picture(const QTemporaryDir& dir, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x1E, 0x88, 0xE5));
        QPainter painter(&image);
        painter.setBrush(QColor(0xFF, 0xC1, 0x07));
        painter.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
        painter.end();
        const QString path = dir.filePath(u"team.png"_s);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Text as an input method commits it (QTest types ASCII keys only).
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus(Qt::OtherFocusReason);
        edit->insert(text);
    }

    QString snackText(QWidget* page) const
    {
        SnackBarOverlay* overlay = SnackBarOverlay::current(page);
        return overlay ? overlay->text() : QString();
    }
};

TEST_F(CreateGroupOverAccount, AGroupWithTwoInviteesAndAPictureOpensSelectedInTheWideShell)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"group-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"group-bob"_s), 60s);
    const test::TestUser carol = test::runTask(test::registerUser(u"group-carol"_s), 60s);
    setDisplayName(bob, u"Bảo Trần"_s);
    setDisplayName(carol, u"Chi Lê"_s);
    signIn(alice);
    // Bob shares a room with Alice, so he is in her directory; Carol is found only by the server.
    createRoomAs(alice, {{"name", "Phòng chung"}, {"invite", nlohmann::json::array({bob.userId.toStdString()})}});

    show(u"/create-group"_s, QSize(1100, 760));
    CreateGroupScreen* form = screen();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->subtitleLabel()->text(), u"Đặt tên nhóm và chọn đồng nghiệp tham gia"_s);
    EXPECT_FALSE(form->selectedBar()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(*form, bob.userId) >= 0; }, 30s));
    EXPECT_EQ(rowOf(*form, alice.userId), -1);
    EXPECT_EQ(form->captionLabel()->text(), u"Danh bạ đồng nghiệp (1)"_s);

    type(form->nameEdit(), u"Dự án Logistics"_s);
    type(form->topicEdit(), u"Kế hoạch quý 4"_s);
    EXPECT_FALSE(form->createButton()->isFaded());

    // The picture: a large image from the file picker, scaled down and kept as JPEG.
    QTemporaryDir dir;
    const QString path = picture(dir, QSize(2400, 1200));
    form->setImageChooser([path](QWidget*) { return path; });
    QTest::mouseClick(form->avatarButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return form->avatarBytes().has_value(); }, 10s));
    const QImage kept = QImage::fromData(*form->avatarBytes(), "JPEG");
    EXPECT_EQ(kept.size(), QSize(800, 400));
    EXPECT_EQ(form->avatarFileName(), u"team.jpg"_s);
    EXPECT_TRUE(form->avatarButton()->showsImage());
    EXPECT_TRUE(form->removeAvatarButton()->isVisible());

    clickRow(*form, rowOf(*form, bob.userId));
    // Carol by her full id: the directory has no match, the server's search finds her.
    QSignalSpy searches(form, &CreateGroupScreen::searchStarted);
    QTest::keyClicks(form->searchEdit(), carol.userId);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(*form, carol.userId) >= 0 && !form->isSearching(); }, 30s));
    EXPECT_EQ(searches.count(), 1);
    EXPECT_EQ(form->captionLabel()->text(), u"Kết quả tìm kiếm (1)"_s);
    clickRow(*form, rowOf(*form, carol.userId));
    QTest::mouseClick(form->clearSearchButton(), Qt::LeftButton);
    EXPECT_TRUE(form->searchEdit()->text().isEmpty());

    EXPECT_EQ(form->subtitleLabel()->text(), u"Đã chọn 2 thành viên"_s);
    EXPECT_EQ(form->selectedTitleLabel()->text(), u"Thành viên đã chọn (2)"_s);
    EXPECT_EQ(form->floatingButton()->text(), u"Tạo nhóm (2)"_s);
    EXPECT_EQ(form->memberChips().size(), 2);
    EXPECT_TRUE(form->candidateModel()->index(rowOf(*form, bob.userId)).data(GroupCandidateModel::ChosenRole).toBool());
    shoot(u"create-group-two-invitees-dark"_s);

    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    EXPECT_TRUE(form->isCreating());
    EXPECT_EQ(form->createButton()->text(), u"Đang tạo..."_s);
    EXPECT_EQ(form->floatingButton()->text(), u"Đang tạo nhóm..."_s);
    EXPECT_FALSE(form->backButton()->isEnabled());
    // On a machine loaded by other tests the shared test homeserver has been seen to stop answering for half a
    // minute, longer than the client waits for createRoom and its retry. The form then keeps everything the user
    // chose, and pressing create again is what the user does.
    const auto opened = [&] { return location().startsWith(u"/chats/"_s); };
    ASSERT_TRUE(test::waitUntil([&] { return opened() || !form->isCreating(); }, 60s)) << location().toStdString();
    if (!opened()) {
        EXPECT_EQ(form->nameEdit()->text(), u"Dự án Logistics"_s);
        EXPECT_EQ(form->memberChips().size(), 2);
        EXPECT_TRUE(form->avatarBytes().has_value());
        QTest::mouseClick(form->createButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(test::waitUntil(opened, 60s)) << location().toStdString();

    const std::optional<QString> roomId = providers_.read(webSelectedRoomProvider).value();
    ASSERT_TRUE(roomId.has_value());
    EXPECT_EQ(location(), u"/chats/"_s + *roomId);
    EXPECT_EQ(providers_.read(webActiveSectionProvider).value(), WebNavSection::allChats);
    EXPECT_EQ(snackText(root_.get()), u"✓ Đã tạo nhóm \"Dự án Logistics\" thành công"_s);

    // The room on the server: name, topic, the group marker, the picture and both invitations.
    EXPECT_EQ(stateOf(alice, *roomId, u"m.room.name"_s).value("name", ""), "Dự án Logistics");
    EXPECT_EQ(stateOf(alice, *roomId, u"m.room.topic"_s).value("topic", ""), "Kế hoạch quý 4");
    EXPECT_EQ(stateOf(alice, *roomId, u"im.vanu.room_type"_s).value("type", ""), "group");
    EXPECT_TRUE(stateOf(alice, *roomId, u"m.room.encryption"_s).is_null());
    EXPECT_EQ(stateOf(alice, *roomId, u"m.room.join_rules"_s).value("join_rule", ""), "invite");
    const nlohmann::json avatar = stateOf(alice, *roomId, u"m.room.avatar"_s);
    EXPECT_TRUE(QString::fromStdString(avatar.value("url", "")).startsWith(u"mxc://"_s)) << avatar.dump();
    for (const test::TestUser* invitee : {&bob, &carol})
        EXPECT_EQ(stateOf(alice, *roomId, u"m.room.member"_s, invitee->userId).value("membership", ""), "invite");
}

TEST_F(CreateGroupOverAccount, ABlankNameCreatesNothingAndTheNarrowPageMakesWayForThePublicGroup)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"narrow-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"narrow-bob"_s), 60s);
    setDisplayName(bob, u"Minh - Kế toán"_s);
    signIn(alice);
    createRoomAs(alice, {{"invite", nlohmann::json::array({bob.userId.toStdString()})}});

    show(u"/"_s, QSize(700, 900));
    router().push(u"/create-group"_s);
    settle();
    CreateGroupScreen* form = screen();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(*form, bob.userId) >= 0; }, 30s));
    clickRow(*form, rowOf(*form, bob.userId));
    // The chip's delete mark takes the member out again; the row is chosen once more after.
    ASSERT_EQ(form->memberChips().size(), 1);
    QTest::mouseClick(form->memberChips().first()->findChild<QToolButton*>(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return form->selectedContacts().isEmpty(); }, 5s));
    EXPECT_FALSE(form->selectedBar()->isVisible());
    EXPECT_EQ(form->floatingButton()->text(), u"Tạo nhóm"_s);
    clickRow(*form, rowOf(*form, bob.userId));
    EXPECT_TRUE(form->suggestNameButton()->isVisible());
    EXPECT_FALSE(form->clearNameButton()->isVisible());

    // A name of spaces: nothing is created, the name field takes the focus and the bar offers the suggestion.
    QTest::keyClicks(form->nameEdit(), u"   "_s);
    EXPECT_TRUE(form->createButton()->isFaded());
    EXPECT_TRUE(form->createButton()->isEnabled());
    const size_t roomsBefore = roomService().getRooms().size();
    QTest::mouseClick(form->floatingButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(form->isCreating());
    EXPECT_EQ(form->window()->focusWidget(), form->nameEdit());
    EXPECT_EQ(snackText(form), u"Vui lòng nhập tên nhóm trò chuyện"_s);
    QToolButton* action = SnackBarOverlay::current(form)->actionButton();
    ASSERT_TRUE(action && action->isVisible());
    EXPECT_EQ(action->text(), u"Gợi ý tên"_s);
    action->click();
    EXPECT_EQ(form->nameEdit()->text(), u"Nhóm: Minh"_s);
    EXPECT_EQ(form->nameEdit()->cursorPosition(), form->nameEdit()->text().size());
    EXPECT_TRUE(form->clearNameButton()->isVisible());
    EXPECT_EQ(location(), u"/create-group"_s);

    // Encryption goes with a private group only: choosing public hides it and turns it off.
    QTest::mouseClick(form->encryptionChip(), Qt::LeftButton);
    EXPECT_TRUE(form->encryptionEnabled());
    QTest::mouseClick(form->publicChip(), Qt::LeftButton);
    EXPECT_TRUE(form->isPublic());
    EXPECT_FALSE(form->encryptionChip()->isVisible());
    EXPECT_FALSE(form->encryptionEnabled());
    QTest::mouseClick(form->privateChip(), Qt::LeftButton);
    EXPECT_TRUE(form->encryptionChip()->isVisible());
    EXPECT_FALSE(form->encryptionChip()->isChecked());
    QTest::mouseClick(form->publicChip(), Qt::LeftButton);

    QTest::mouseClick(form->floatingButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return location().startsWith(u"/chats/"_s); }, 60s)) << location().toStdString();
    const QString roomId = location().mid(int(u"/chats/"_s.size()));
    // The room took the form's place: the room list is below it, and the wide shell's selection is not moved to it.
    ASSERT_EQ(router().pages().size(), 2);
    EXPECT_EQ(router().pages().first().location, u"/"_s);
    EXPECT_NE(providers_.read(webSelectedRoomProvider).value(), std::optional<QString>(roomId));
    EXPECT_GT(roomService().getRooms().size(), roomsBefore);
    EXPECT_EQ(stateOf(alice, roomId, u"m.room.name"_s).value("name", ""), "Nhóm: Minh");
    EXPECT_EQ(stateOf(alice, roomId, u"m.room.join_rules"_s).value("join_rule", ""), "public");
    EXPECT_EQ(stateOf(alice, roomId, u"m.room.member"_s, bob.userId).value("membership", ""), "invite");
}

TEST_F(CreateGroupOverAccount, OneServerSearchForTheLastTextAndFailuresKeepTheForm)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"search-alice"_s), 60s);
    signIn(alice);
    show(u"/create-group"_s, QSize(1100, 760));
    CreateGroupScreen* form = screen();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->emptyLabel()->text(), u"Chưa có danh sách đồng nghiệp"_s);

    // "an", then "anh" within the debounce: one search, for "anh".
    QSignalSpy searches(form, &CreateGroupScreen::searchStarted);
    QTest::keyClicks(form->searchEdit(), u"an"_s);
    QTest::qWait(100);
    QTest::keyClicks(form->searchEdit(), u"h"_s);
    ASSERT_TRUE(test::waitUntil([&] { return searches.count() >= 1 && !form->isSearching(); }, 30s));
    QTest::qWait(500);
    ASSERT_EQ(searches.count(), 1);
    EXPECT_EQ(searches.first().first().toString(), u"anh"_s);
    EXPECT_EQ(form->emptyLabel()->text(), u"Không tìm thấy đồng nghiệp phù hợp với \"anh\""_s);
    EXPECT_FALSE(form->emptyErrorLabel()->isVisible());

    // Signed out, the search and the creation both fail; their texts show and what was typed stays.
    test::runTask(service_->logout(), 60s);
    settle();
    CreateGroupScreen offline(providers_, nullptr);
    offline.resize(700, 900);
    offline.show();
    QTest::keyClicks(offline.searchEdit(), u"xyz"_s);
    ASSERT_TRUE(test::waitUntil([&] { return offline.searchError().has_value(); }, 10s));
    EXPECT_FALSE(offline.isSearching());
    EXPECT_EQ(offline.emptyLabel()->text(), u"Không tìm thấy đồng nghiệp phù hợp với \"xyz\""_s);
    EXPECT_TRUE(offline.emptyErrorLabel()->isVisible());
    EXPECT_EQ(offline.emptyErrorLabel()->text(), u"Chi tiết: "_s + *offline.searchError());

    type(offline.nameEdit(), u"Nhóm A"_s);
    QTest::mouseClick(offline.createButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !offline.isCreating(); }, 10s));
    EXPECT_TRUE(snackText(&offline).startsWith(u"Không thể tạo nhóm: "_s)) << snackText(&offline).toStdString();
    EXPECT_TRUE(offline.createButton()->isEnabled());
    EXPECT_TRUE(offline.nameEdit()->isEnabled());
    EXPECT_EQ(offline.nameEdit()->text(), u"Nhóm A"_s);
}

TEST_F(CreateGroupOverAccount, ScreenshotsEmptyFilledSearchingAndFailedInBothThemes)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"shots-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"shots-bob"_s), 60s);
    const test::TestUser carol = test::runTask(test::registerUser(u"shots-carol"_s), 60s);
    setDisplayName(bob, u"Bảo Trần"_s);
    setDisplayName(carol, u"<b>Chi</b> Lê"_s); // drawn as it is written, never as markup
    signIn(alice);
    show(u"/"_s, QSize(1100, 760));
    const std::pair<ThemeMode, QString> themes[] = {{ThemeMode::dark, u"dark"_s}, {ThemeMode::light, u"light"_s}};
    const auto open = [&](ThemeMode mode) {
        setMode(mode);
        router().go(u"/"_s);
        settle();
        router().go(u"/create-group"_s);
        settle();
        return screen();
    };
    for (const auto& [mode, suffix] : themes) {
        ASSERT_NE(open(mode), nullptr);
        EXPECT_TRUE(shoot(u"create-group-empty-"_s + suffix));
    }

    createRoomAs(alice, {{"invite", nlohmann::json::array({bob.userId.toStdString(), carol.userId.toStdString()})}});
    QTemporaryDir dir;
    const QString path = picture(dir, QSize(640, 640));
    for (const auto& [mode, suffix] : themes) {
        CreateGroupScreen* form = open(mode);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return rowOf(*form, carol.userId) >= 0; }, 30s));
        type(form->nameEdit(), u"Dự án Logistics"_s);
        form->setImageChooser([path](QWidget*) { return path; });
        QTest::mouseClick(form->avatarButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return form->avatarBytes().has_value(); }, 10s));
        clickRow(*form, rowOf(*form, carol.userId));
        EXPECT_TRUE(shoot(u"create-group-filled-"_s + suffix));

        // Searching: the capture is taken the moment the server search starts.
        bool captured = false;
        const auto connection = QObject::connect(form, &CreateGroupScreen::searchStarted, form, [&, &suffix = suffix] {
            captured = shoot(u"create-group-searching-"_s + suffix, false);
        });
        QTest::keyClicks(form->searchEdit(), u"@nobody-here:localhost"_s);
        ASSERT_TRUE(test::waitUntil([&] { return captured && !form->isSearching(); }, 30s));
        QObject::disconnect(connection);
        EXPECT_TRUE(shoot(u"create-group-no-match-"_s + suffix));
    }

    // The failures: a signed-out session refuses the search and the creation.
    test::runTask(service_->logout(), 60s);
    for (const auto& [mode, suffix] : themes) {
        setMode(mode);
        CreateGroupScreen offline(providers_, nullptr);
        offline.resize(760, 640);
        offline.show();
        type(offline.nameEdit(), u"Nhóm A"_s);
        QTest::keyClicks(offline.searchEdit(), u"xyz"_s);
        ASSERT_TRUE(test::waitUntil([&] { return offline.searchError().has_value(); }, 10s));
        QTest::mouseClick(offline.createButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return !offline.isCreating(); }, 10s));
        settle();
        QString folder = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (folder.isEmpty())
            folder = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(folder);
        EXPECT_TRUE(offline.grab().save(folder + u"/create-group-error-"_s + suffix + u".png"_s));
    }
}

} // namespace
} // namespace zv
