// The in-room search page without a search service: what the query field shows, the clear and back buttons,
// and that closing acts on nothing.
#include "core/matrix/providers/message_search_providers.h"
#include "features/chat_room/search/room_message_search_delegate.h"
#include "shared/widgets/message_search_results.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

class RoomMessageSearchPageTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        env_.container->overrideWith(messageSearchServiceProvider,
            [](platform::state::Ref&) { return std::shared_ptr<MessageSearchService>(); });
        window_.resize(480, 720);
        screen_ = new QWidget(&window_);
        window_.show();
    }

    RoomMessageSearchDelegate* open()
    {
        return RoomMessageSearchDelegate::showRoomMessageSearch(screen_, *env_.container, u"!room:vanu.example"_s,
            [this](const JumpToEventTarget& target) { targets_.append(target); });
    }

    static bool labelShown(const QWidget& root, const QString& text)
    {
        for (const QLabel* label : root.findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisibleTo(&root))
                return true;
        }
        return false;
    }

    QString themeName() const { return GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s; }

    WorkspaceEnvironment env_;
    QWidget window_;
    QWidget* screen_ = nullptr;
    QList<JumpToEventTarget> targets_;
};

TEST_P(RoomMessageSearchPageTest, BlankQueriesShowTheHintAndOneLetterTheResultsRule)
{
    RoomMessageSearchDelegate* page = open();
    EXPECT_EQ(page->geometry(), window_.rect());
    EXPECT_TRUE(page->queryField()->hasFocus() || !window_.isActiveWindow());
    EXPECT_EQ(page->visibleHint(), u"Nhập nội dung tin nhắn để tìm kiếm."_s);
    EXPECT_TRUE(page->clearButton()->isHidden());
    EXPECT_EQ(page->backButton()->toolTip(), u"Đóng tìm kiếm"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(window_, u"chat_room_search_empty_"_s + themeName()));

    QTest::keyClicks(page->queryField(), u"   "_s);
    EXPECT_EQ(page->visibleHint(), u"Nhập nội dung tin nhắn để tìm kiếm."_s);
    EXPECT_FALSE(page->clearButton()->isHidden());
    EXPECT_EQ(page->clearButton()->toolTip(), u"Xóa tìm kiếm"_s);
    EXPECT_EQ(page->results(), nullptr);

    page->setQuery(u"k"_s);
    EXPECT_FALSE(page->visibleHint());
    ASSERT_NE(page->results(), nullptr);
    EXPECT_EQ(page->results()->query(), u"k"_s);
    EXPECT_EQ(page->results()->roomId(), u"!room:vanu.example"_s);
    EXPECT_TRUE(labelShown(*page->results(), u"Nhập ít nhất 2 ký tự để tìm tin nhắn"_s));

    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    EXPECT_EQ(page->query(), QString());
    EXPECT_TRUE(page->clearButton()->isHidden());
    EXPECT_EQ(page->visibleHint(), u"Nhập nội dung tin nhắn để tìm kiếm."_s);
}

TEST_P(RoomMessageSearchPageTest, BackAndEscapeCloseWithoutActingAndTheNextOpeningStartsEmpty)
{
    QPointer<RoomMessageSearchDelegate> page = open();
    page->setQuery(u"kế hoạch"_s);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntilDeleted(page));

    QPointer<RoomMessageSearchDelegate> again = open();
    EXPECT_EQ(again->query(), QString());
    QTest::keyClick(again->queryField(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntilDeleted(again));
    EXPECT_TRUE(targets_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Themes, RoomMessageSearchPageTest, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv::test
