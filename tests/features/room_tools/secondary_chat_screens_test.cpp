// The secondary chat screens on real widgets: what the pickers hand back to their opener, the sample poll's shares
// and highlight, and the fixed sample cards; screenshots of each in both themes.
#include "features/room_tools/secondary_chat_screens.h"
#include "shared/widgets/vanu_app_bar.h"
#include "tests/features/discover/shell_screen_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

const SampleMediaSettings kSettings{u"pictures.example.net"_s, u"example.com"_s};

class SecondaryChatScreensTest : public ::testing::Test
{
protected:
    // Pictures painted here instead of fetched.
    static SamplePictureLoader loader()
    {
        return [](QUrl) -> QCoro::Task<std::optional<QImage>> {
            QImage image(50, 50, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, 50, 50);
            gradient.setColorAt(0, QColor(0x25, 0x63, 0xEB));
            gradient.setColorAt(1, QColor(0xF5, 0x9E, 0x0B));
            painter.fillRect(image.rect(), gradient);
            co_return image;
        };
    }

    // Opens a page the way its opener does and keeps what the page hands back when it closes.
    void open(const QString& location)
    {
        result.reset();
        closed = false;
        task = [this, location]() -> QCoro::Task<void> {
            result = co_await router->push(location);
            closed = true;
        }();
        test::settle();
    }

    static QStringList texts(QWidget& widget, const QString& objectName)
    {
        QStringList found;
        for (QLabel* label : widget.findChildren<QLabel*>(objectName))
            found.append(label->text());
        return found;
    }

    WorkspaceEnvironment env;
    std::unique_ptr<platform::router::Router> router = test::screenRouter(u"/discover"_s);
    std::optional<QVariant> result;
    bool closed = false;
    std::optional<QCoro::Task<void>> task;
};

TEST_F(SecondaryChatScreensTest, MediaPickerClosesWithTheCellsInTheOrderChosen)
{
    open(u"/chat"_s);
    MediaPickerScreen picker(router.get(), kSettings, loader());
    EXPECT_EQ(picker.appBar()->title(), u"Chọn ảnh/video"_s);
    EXPECT_EQ(picker.doneButton()->text(), u"Xong (0)"_s);
    EXPECT_FALSE(picker.doneButton()->isEnabled());
    for (int index : {7, 2, 15})
        picker.cell(index)->click();
    picker.cell(2)->click();
    EXPECT_EQ(picker.badgeOf(7), 1);
    EXPECT_EQ(picker.badgeOf(15), 2);
    EXPECT_EQ(picker.badgeOf(2), std::nullopt);
    EXPECT_EQ(picker.doneButton()->text(), u"Xong (2)"_s);
    ASSERT_TRUE(picker.doneButton()->isEnabled());
    picker.doneButton()->click();
    test::settle();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toList(), (QVariantList{7, 15}));
}

TEST_F(SecondaryChatScreensTest, ShareLocationClosesWithTheChosenKind)
{
    struct Case
    {
        bool live;
        QString result;
    };
    for (const Case& c : {Case{false, u"current_location"_s}, Case{true, u"live_location"_s}}) {
        open(u"/chat"_s);
        ShareLocationScreen share(router.get());
        (c.live ? share.liveLocationChoice() : share.currentLocationChoice())->click();
        test::settle();
        ASSERT_TRUE(closed) << c.result.toStdString();
        EXPECT_EQ(result.value_or(QVariant()).toString(), c.result);
    }
}

TEST_F(SecondaryChatScreensTest, StickerCellShowsItsEmojiAndClosesWithTabAndCell)
{
    open(u"/sticker-picker"_s);
    StickerPickerScreen stickers(router.get());
    stickers.tabBar()->setCurrentIndex(2);
    ASSERT_NE(stickers.cell(9), nullptr);
    EXPECT_EQ(stickers.cell(9)->text(), u"😂"_s);
    EXPECT_EQ(stickers.cell(5)->text(), u"❤️"_s);
    stickers.cell(9)->click();
    test::settle();
    ASSERT_TRUE(closed);
    EXPECT_EQ(result.value_or(QVariant()).toString(), u"sticker_2_9"_s);
    EXPECT_EQ(test::stackOf(*router), QStringList{u"/discover"_s});
}

TEST_F(SecondaryChatScreensTest, PollSharesStayAndTheHighlightFollowsTheTap)
{
    GroupPollScreen poll(router.get());
    QStringList shares;
    for (int i = 0; i < 4; ++i)
        shares.append(poll.optionBox(i)->findChild<QLabel*>(u"pollShare"_s)->text());
    EXPECT_EQ(shares, (QStringList{u"30%"_s, u"20%"_s, u"38%"_s, u"13%"_s}));
    EXPECT_EQ(GroupPollScreen::sharePercent(1, 8), 13); // 12.5 rounds away from zero
    EXPECT_EQ(poll.selected(), std::nullopt);
    QTest::mouseClick(poll.optionBox(2), Qt::LeftButton);
    EXPECT_EQ(poll.selected(), 2);
    EXPECT_TRUE(poll.optionBox(2)->property("selected").toBool());
    QTest::mouseClick(poll.optionBox(0), Qt::LeftButton);
    EXPECT_EQ(poll.selected(), 0);
    EXPECT_FALSE(poll.optionBox(2)->property("selected").toBool());
    EXPECT_EQ(poll.optionBox(2)->findChild<QLabel*>(u"pollShare"_s)->text(), u"38%"_s);
}

TEST_F(SecondaryChatScreensTest, RecalledCardsNameTheirSenderTimeAndEveryThirdOriginal)
{
    RecalledMessagesScreen recalled(router.get(), kSettings, loader());
    const QStringList senders = texts(recalled, u"recalledSender"_s);
    const QStringList times = texts(recalled, u"recalledTime"_s);
    ASSERT_EQ(senders.size(), 10);
    ASSERT_EQ(times.size(), 10);
    EXPECT_EQ(senders.first(), u"Người gửi 1"_s);
    EXPECT_EQ(times.first(), u"10 phút trước"_s);
    EXPECT_EQ(senders.at(1), u"Người gửi 2"_s);
    EXPECT_EQ(times.at(1), u"9 phút trước"_s);
    EXPECT_EQ(senders.last(), u"Người gửi 10"_s);
    EXPECT_EQ(times.last(), u"1 phút trước"_s);
    EXPECT_EQ(texts(recalled, u"recalledOriginal"_s).size(), 4); // cards 0, 3, 6 and 9
}

class SecondaryChatScreenshots : public SecondaryChatScreensTest, public ::testing::WithParamInterface<ThemeMode>
{
};

TEST_P(SecondaryChatScreenshots, EverySecondaryScreen)
{
    env.setThemeMode(GetParam());
    const QString mode = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    const auto shoot = [&](QWidget& screen, const QString& name) {
        screen.resize(420, 760);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        EXPECT_TRUE(test::shoot(screen, name + u'_' + mode));
    };
    RecalledMessagesScreen recalled(router.get(), kSettings, loader());
    shoot(recalled, u"recalled_messages"_s);
    GroupManagementScreen management(router.get());
    shoot(management, u"group_management"_s);
    GroupPollScreen poll(router.get());
    poll.select(2);
    shoot(poll, u"group_poll"_s);
    GroupMediaAlbumScreen album(router.get(), kSettings, loader());
    shoot(album, u"group_media_photos"_s);
    album.tabBar()->setCurrentIndex(1);
    shoot(album, u"group_media_videos"_s);
    album.tabBar()->setCurrentIndex(2);
    shoot(album, u"group_media_files"_s);
    MediaPickerScreen picker(router.get(), kSettings, loader());
    picker.toggle(4);
    picker.toggle(0);
    shoot(picker, u"media_picker"_s);
    ShareLocationScreen share(router.get());
    shoot(share, u"share_location"_s);
    StickerPickerScreen stickers(router.get());
    shoot(stickers, u"sticker_picker"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, SecondaryChatScreenshots, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return info.param == ThemeMode::dark ? "Dark" : "Light"; });

} // namespace
} // namespace zv
