// The summary history of a real account on the local homeserver: "Mở phòng" opens the summarised room itself, its
// id handed through the route as one URI component.
#include "core/ai/ai_summary_history_service.h"
#include "features/ai_hub/ai_summary_history_screen.h"
#include "features/ai_hub/ai_summary_list.h"
#include "features/chat_room/chat_detail_screen.h"
#include "shared/widgets/draggable_sheet.h"
#include "tests/app/shell_over_account.h"

#include <QListView>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class SummaryHistoryOverAccount : public test::ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        if (history_ && !userId_.isEmpty())
            test::runTask(history_->clear(userId_));
        AISummaryHistoryService::setInstance(nullptr);
        test::ShellOverAccountFixture::TearDown();
    }

    std::shared_ptr<AISummaryHistoryService> history_;
    QString userId_;
};

TEST_F(SummaryHistoryOverAccount, OpenRoomShowsTheSummarisedRoomOverTheHistory)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"history-alice"_s), 60s);
    const QString room = createRoomAs(alice, {{"name", "Phòng dự án"}});
    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] { return roomService().getRoomInfoById(room).has_value(); }, 60s));
    userId_ = alice.userId;
    history_ = std::make_shared<AISummaryHistoryService>();
    AISummaryHistoryService::setInstance(history_);
    ASSERT_TRUE(test::runTask(history_->add(u"Chốt lịch họp thứ Hai."_s, 12, room, u"Phòng dự án"_s, alice.userId)));

    show(u"/ai/summary-history"_s, QSize(600, 900));
    AiSummaryHistoryScreen* screen = shown<AiSummaryHistoryScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return screen->model()->rowCount() == 1; }, 20s));
    EXPECT_EQ(screen->model()->recordAt(0).roomId, room);
    QListView* list = screen->listView();
    const AISummaryCardGeometry card = screen->delegate()->geometry(list->visualRect(screen->model()->index(0)),
        screen->model()->recordAt(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.content.center());
    settle();
    DraggableSheet* sheet = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        for (auto* found : widget->findChildren<DraggableSheet*>(u"ai_summary_sheet"_s))
            sheet = found;
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>(u"ai_summary_open_room"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(location(), u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(room, "!~*'()")));
    EXPECT_TRUE(location().startsWith(u"/chat/!"_s)) << "the room id's \"!\" stays as it is";
    ChatDetailScreen* chat = shown<ChatDetailScreen>();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->roomId(), room);
    EXPECT_TRUE(router_->router().canPop()) << "on top of the history";
}

} // namespace
} // namespace zv
