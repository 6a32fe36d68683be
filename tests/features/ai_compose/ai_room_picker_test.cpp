// The AI screens' room picker: only joined rooms that are no space, in the list's order; the accent-folding
// search; the lock of encrypted rooms; a tapped room as the answer, none when dismissed or without a room service;
// screenshots in both themes.
#include "core/theme/app_colors.h"
#include "shared/widgets/ai_room_picker.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/widget_theme.h"
#include "tests/features/ai_compose/picker_rooms.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/run_task.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::PickerRooms;
using test::runTask;

std::vector<RoomInfo> listedRooms()
{
    return {
        PickerRooms::room(u"!dien:hs"_s, u"Điện lực"_s, true),
        PickerRooms::room(u"!moi:hs"_s, u"Điện lời mời"_s, false, matrix::Membership::Invite),
        PickerRooms::room(u"!space:hs"_s, u"Không gian điện"_s, false, matrix::Membership::Join, true),
        PickerRooms::room(u"!left:hs"_s, u"Đã rời"_s, false, matrix::Membership::Leave),
        PickerRooms::room(u"!ketoan:hs"_s, u"Kế toán"_s),
    };
}

struct QueryCase
{
    QString query;
    QStringList shown;
};

class AIRoomPickerSearch : public ::testing::TestWithParam<QueryCase>
{
protected:
    test::WorkspaceEnvironment env_;
};

TEST_P(AIRoomPickerSearch, ListsTheJoinedRoomsWhoseFoldedNameHoldsTheQuery)
{
    QWidget page;
    page.resize(420, 640);
    AIRoomPicker picker(u"Đưa văn bản vào cuộc trò chuyện"_s, aiRoomPickerCandidates(listedRooms()), &page);
    picker.resize(page.size());
    page.show();
    picker.searchField()->setText(GetParam().query);
    EXPECT_EQ(picker.shownNames(), GetParam().shown);
    EXPECT_EQ(picker.showsEmptyNotice(), GetParam().shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, AIRoomPickerSearch, ::testing::Values(
    QueryCase{QString(), {u"Điện lực"_s, u"Kế toán"_s}},
    QueryCase{u"   "_s, {u"Điện lực"_s, u"Kế toán"_s}},
    QueryCase{u"dien"_s, {u"Điện lực"_s}},
    QueryCase{u"ĐIỆN"_s, {u"Điện lực"_s}},
    QueryCase{u"lực"_s, {u"Điện lực"_s}},
    QueryCase{u" KE "_s, {u"Kế toán"_s}},
    QueryCase{u"gian"_s, {}},
    QueryCase{u"mời"_s, {}}));

class AIRoomPickerSheet : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        page_.resize(480, 720);
        page_.show();
        rooms_.rooms = listedRooms();
    }

    AIRoomPicker* openPicker() const { return page_.findChild<AIRoomPicker*>(); }

    test::WorkspaceEnvironment env_;
    QWidget page_;
    PickerRooms rooms_;
};

TEST_P(AIRoomPickerSheet, ATappedRoomIsTheAnswer)
{
    auto picking = showAIRoomPicker(&page_, &rooms_, u"Đưa văn bản vào cuộc trò chuyện"_s);
    QCoreApplication::processEvents();
    AIRoomPicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    auto* sheet = page_.findChild<DraggableSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(sheet->extent(), 0.7);
    EXPECT_DOUBLE_EQ(sheet->size().max, 0.95);
    EXPECT_EQ(picker->titleLabel()->text(), u"Đưa văn bản vào cuộc trò chuyện"_s);
    EXPECT_EQ(picker->searchField()->placeholderText(), u"Tìm cuộc trò chuyện..."_s);
    const QString mode = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(page_, u"ai-room-picker-"_s + mode));

    // The lock shows on the encrypted room's row only: something other than the sheet's colour is painted there.
    QListView* list = picker->listView();
    const QImage rows = list->viewport()->grab().toImage();
    const auto paintedInLock = [&](int row) {
        const QRect rect = list->visualRect(picker->model()->index(row));
        const QRect box = AIRoomPickerDelegate::lockRect(rect).toRect();
        const qreal ratio = rows.devicePixelRatio();
        // The row's own fill, left of its avatar.
        const QColor fill = rows.pixelColor(int((rect.left() + 4) * ratio), int((rect.top() + 4) * ratio));
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (rows.pixelColor(int(x * ratio), int(y * ratio)) != fill)
                    return true;
        return false;
    };
    ASSERT_EQ(picker->shownNames(), (QStringList{u"Điện lực"_s, u"Kế toán"_s}));
    EXPECT_TRUE(paintedInLock(0));
    EXPECT_FALSE(paintedInLock(1));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(picker->model()->index(1)).center());
    const std::optional<RoomInfo> chosen = runTask(std::move(picking));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->roomId, u"!ketoan:hs"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openPicker(), nullptr);
}

TEST_P(AIRoomPickerSheet, DismissingAnswersNone)
{
    auto picking = showAIRoomPicker(&page_, &rooms_, u"Gửi ảnh vào cuộc trò chuyện"_s);
    QCoreApplication::processEvents();
    auto* sheet = page_.findChild<DraggableSheet*>();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(picking)), std::nullopt);
}

TEST_P(AIRoomPickerSheet, WithoutARoomServiceTheListIsEmpty)
{
    auto picking = showAIRoomPicker(&page_, nullptr, u"Đưa văn bản vào cuộc trò chuyện"_s);
    QCoreApplication::processEvents();
    AIRoomPicker* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->showsEmptyNotice());
    EXPECT_TRUE(picker->shownNames().isEmpty());
    const QString mode = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    EXPECT_TRUE(test::WorkspaceEnvironment::screenshot(page_, u"ai-room-picker-empty-"_s + mode));
    // The window going ends the question too.
    delete page_.findChild<DraggableSheet*>();
    EXPECT_EQ(runTask(std::move(picking)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Themes, AIRoomPickerSheet, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv
