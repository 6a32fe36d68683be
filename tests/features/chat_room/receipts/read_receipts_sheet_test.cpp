// The readers sheet of a message over a source the test drives: its labels, its starting height, live
// updates, an account switch and a closed screen under it, and a tap on a reader.
#include "core/preferences/read_receipt_privacy.h"
#include "features/chat_room/receipts/read_receipt_time_label.h"
#include "features/chat_room/receipts/read_receipts_sheet.h"
#include "features/chat_room/receipts/read_receipts_source.h"
#include "shared/widgets/draggable_sheet.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QDateTime kNow(QDate(2026, 6, 15), QTime(20, 0));

struct TimeLabelCase
{
    const char* name;
    QDateTime readAt;
    QDateTime messageAt;
    bool exact;
    const char* label;
};

class ReadReceiptTimeLabel : public ::testing::TestWithParam<TimeLabelCase> {};

TEST_P(ReadReceiptTimeLabel, NamesTheReceiptAndItsTime)
{
    const TimeLabelCase& c = GetParam();
    EXPECT_EQ(readReceiptTimeLabel(c.readAt, c.messageAt, c.exact, kNow), QString::fromUtf8(c.label));
}

const QDateTime kMorning(QDate(2026, 6, 15), QTime(8, 0));

INSTANTIATE_TEST_SUITE_P(Table, ReadReceiptTimeLabel, ::testing::Values(
    TimeLabelCase{"ExactToday", QDateTime(QDate(2026, 6, 15), QTime(9, 5)), kMorning, true,
        "Xác nhận đọc lúc 09:05"},
    TimeLabelCase{"LaterMessageYesterday", QDateTime(QDate(2026, 6, 14), QTime(18, 30)),
        QDateTime(QDate(2026, 6, 14), QTime(18, 0)), false, "Đã đọc tới tin sau lúc 18:30 14/06"},
    TimeLabelCase{"AnotherYear", QDateTime(QDate(2025, 12, 31), QTime(23, 59)),
        QDateTime(QDate(2025, 12, 31), QTime(7, 0)), true, "Xác nhận đọc lúc 23:59 31/12/2025"},
    TimeLabelCase{"ExactlyNow", kNow, kMorning, true, "Xác nhận đọc lúc 20:00"},
    TimeLabelCase{"SameAsTheMessage", kMorning, kMorning, false, "Đã đọc tới tin sau lúc 08:00"},
    TimeLabelCase{"BeforeTheMessage", QDateTime(QDate(2026, 6, 15), QTime(7, 59)), kMorning, true,
        "Đã đọc · không rõ thời gian"},
    TimeLabelCase{"TheEpoch", QDateTime::fromMSecsSinceEpoch(0), QDateTime(), true, "Đã đọc · không rõ thời gian"},
    TimeLabelCase{"InTheFuture", kNow.addSecs(60), kMorning, true, "Đã đọc · không rõ thời gian"},
    TimeLabelCase{"Missing", QDateTime(), kMorning, false, "Đã đọc · không rõ thời gian"}),
    [](const auto& info) { return std::string(info.param.name); });

struct IdLineCase
{
    const char* userId;
    const char* displayName;
    bool shown;
};

class ReaderIdLine : public ::testing::TestWithParam<IdLineCase> {};

TEST_P(ReaderIdLine, ShowsOnlyShortReadableIdsThatDifferFromTheName)
{
    EXPECT_EQ(showsReaderUserId(QString::fromUtf8(GetParam().userId), QString::fromUtf8(GetParam().displayName)),
        GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderIdLine, ::testing::Values(
    IdLineCase{"@lan:vanu.example", "Lan", true},
    IdLineCase{"@abcdefghijkl:server.vn", "Lan", true},   // 23 characters
    IdLineCase{"@abcdefghijklm:server.vn", "Lan", false}, // 24 characters
    IdLineCase{"@lan=2f:vanu.example", "Lan", false},
    IdLineCase{"@lan/x:vanu.example", "Lan", false},
    IdLineCase{"@lan+x:vanu.example", "Lan", false},
    IdLineCase{"@lan:vanu.example", "@lan:vanu.example", false}));

TEST(ReadReceiptSentLabel, ShowsTheClockAloneTodayAndTheDayOtherwise)
{
    const QDateTime today(QDate(2026, 6, 15), QTime(13, 7));
    EXPECT_EQ(readReceiptSentLabel(today, kNow, false), u"13:07"_s);
    EXPECT_EQ(readReceiptSentLabel(today, kNow, true), u"1:07 PM"_s);
    EXPECT_EQ(readReceiptSentLabel(today.addDays(-1), kNow, false), u"13:07 14/06"_s);
    EXPECT_EQ(readReceiptSentLabel(today.addDays(-1), kNow, true), u"1:07 PM 14/06"_s);
}

// Readers of one room as the test sets them; the room object is a token the test replaces to switch accounts.
class FakeReceiptsSource : public ReadReceiptsSource
{
public:
    std::shared_ptr<const void> roomHandle(const QString& roomId) const override
    {
        return roomId == room ? handle : nullptr;
    }
    QList<ReadReceiptInfo> eventReadReceipts(const QString& roomId, const QString& eventId) const override
    {
        ++calls;
        return roomId == room ? readers.value(eventId) : QList<ReadReceiptInfo>{};
    }

    QString room = u"!room:vanu.example"_s;
    std::shared_ptr<const void> handle = std::make_shared<int>(1);
    QHash<QString, QList<ReadReceiptInfo>> readers;
    mutable int calls = 0;
};

ReadReceiptInfo reader(const QString& localPart, const QString& name, const QDateTime& at, bool exact)
{
    return {.userId = u"@"_s + localPart + u":vanu.example"_s, .displayName = name, .avatarUrl = std::nullopt,
        .readAt = at, .isExact = exact};
}

class ReadReceiptsSheetTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_ = std::make_unique<QWidget>();
        window_->resize(480, 800);
        screen_ = new QWidget(window_.get());
        screen_->setGeometry(window_->rect());
        window_->show();
        message_.id = message_.eventId = u"$message"_s;
        message_.body = u"Họp lúc 3 giờ chiều nay nhé, mọi người nhớ mang theo bản kế hoạch quý"_s;
        message_.timestamp = QDateTime::currentDateTime().addSecs(-3600);
    }

    ReadReceiptsSheet* open()
    {
        return ReadReceiptsSheet::show(screen_, source_, {.roomId = source_.room, .message = message_,
            .onOpenReader = [this](const ReadReceiptInfo& info) { opened_.append(info.userId); }});
    }

    QString stateName() const { return GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s; }

    WorkspaceEnvironment env_;
    std::unique_ptr<QWidget> window_;
    QPointer<QWidget> screen_;
    FakeReceiptsSource source_;
    TimelineMessage message_;
    QStringList opened_;
};

TEST_P(ReadReceiptsSheetTest, NobodyYetShowsTheEmptyStateAtHalfHeight)
{
    ReadReceiptsSheet* sheet = open();
    EXPECT_EQ(sheet->titleText(), u"Xác nhận đọc (0)"_s);
    EXPECT_TRUE(sheet->showsEmptyState());
    EXPECT_DOUBLE_EQ(sheet->sheet()->extent(), 0.5);
    EXPECT_EQ(sheet->previewText(), message_.body);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*window_, u"chat_room_receipts_empty_"_s + stateName()));
}

TEST_P(ReadReceiptsSheetTest, ListsReadersAndFollowsReceiptsWhileOpen)
{
    const QDateTime recent = QDateTime::currentDateTime().addSecs(-60);
    source_.readers[message_.eventId] = {reader(u"lan"_s, u"Nguyễn Thị Lan"_s, recent, true),
        reader(u"minh"_s, u"Trần Minh"_s, recent.addSecs(-600), false)};
    ReadReceiptsSheet* sheet = open();
    EXPECT_EQ(sheet->titleText(), u"Xác nhận đọc (2)"_s);
    EXPECT_FALSE(sheet->showsEmptyState());
    ASSERT_EQ(sheet->model()->rowCount(), 2);
    EXPECT_EQ(sheet->model()->index(0).data(ReadReceiptsModel::TimeLabelRole).toString(),
        u"Xác nhận đọc lúc "_s + recent.toString(u"HH:mm"_s));
    EXPECT_EQ(sheet->model()->index(1).data(ReadReceiptsModel::IdLineRole).toString(), u"@minh:vanu.example"_s);

    // A receipt coming in adds the reader on top without reopening.
    source_.readers[message_.eventId].prepend(reader(u"hoa"_s, u"Phạm Hoa"_s, QDateTime::currentDateTime(), true));
    emit source_.receiptsChanged(source_.room);
    ASSERT_TRUE(waitUntil([&] { return sheet->titleText() == u"Xác nhận đọc (3)"_s; }));
    EXPECT_EQ(sheet->model()->index(0).data(ReadReceiptsModel::DisplayNameRole).toString(), u"Phạm Hoa"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env_.screenshot(*window_, u"chat_room_receipts_readers_"_s + stateName()));

    // Another room's receipts ask nothing; every room's do.
    const int calls = source_.calls;
    emit source_.receiptsChanged(u"!other:vanu.example"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(source_.calls, calls);
    source_.readers[message_.eventId].clear();
    emit source_.receiptsChanged(QString());
    ASSERT_TRUE(waitUntil([&] { return sheet->showsEmptyState(); }));
    EXPECT_EQ(sheet->titleText(), u"Xác nhận đọc (0)"_s);
}

TEST_P(ReadReceiptsSheetTest, APrivacyChangeRereadsTheReaders)
{
    ReadReceiptsSheet* sheet = open();
    source_.readers[message_.eventId] = {reader(u"lan"_s, u"Lan"_s, QDateTime::currentDateTime(), true)};
    emit ReadReceiptPrivacy::changes().changed(u"@me:vanu.example"_s);
    ASSERT_TRUE(waitUntil([&] { return sheet->titleText() == u"Xác nhận đọc (1)"_s; }));
}

TEST_P(ReadReceiptsSheetTest, ManyReadersStartTallerAndATapOpensTheReader)
{
    QList<ReadReceiptInfo> readers;
    for (int i = 0; i < 6; ++i)
        readers.append(reader(u"user%1"_s.arg(i), u"Người %1"_s.arg(i), QDateTime::currentDateTime(), true));
    source_.readers[message_.eventId] = readers;
    ReadReceiptsSheet* sheet = open();
    EXPECT_DOUBLE_EQ(sheet->sheet()->extent(), 0.65);
    QListView* list = sheet->readersView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sheet->model()->index(2)).center());
    EXPECT_EQ(opened_, QStringList{u"@user2:vanu.example"_s});
}

TEST_P(ReadReceiptsSheetTest, AnotherAccountOrAClosedScreenShowsNobody)
{
    source_.readers[message_.eventId] = {reader(u"lan"_s, u"Lan"_s, QDateTime::currentDateTime(), true)};
    ReadReceiptsSheet* sheet = open();
    ASSERT_EQ(sheet->titleText(), u"Xác nhận đọc (1)"_s);
    // The client's room object was replaced: the readers are another account's.
    source_.handle = std::make_shared<int>(2);
    emit source_.receiptsChanged(source_.room);
    ASSERT_TRUE(waitUntil([&] { return sheet->titleText() == u"Xác nhận đọc (0)"_s; }));
    EXPECT_TRUE(sheet->showsEmptyState());

    // Back on the first account's room object, but the screen under it closed.
    auto keep = std::make_shared<int>(3);
    source_.handle = keep;
    QPointer<ReadReceiptsSheet> second = open();
    ASSERT_EQ(second->titleText(), u"Xác nhận đọc (1)"_s);
    delete screen_.data();
    emit source_.receiptsChanged(source_.room);
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&] { return second->titleText() == u"Xác nhận đọc (0)"_s; }));
}

TEST_P(ReadReceiptsSheetTest, AnImageWithoutBodyShowsTheAttachmentText)
{
    message_.type = MessageType::image;
    message_.body.clear();
    message_.timestamp = QDateTime::currentDateTime().addDays(-1);
    ReadReceiptsSheet* sheet = open();
    EXPECT_EQ(sheet->previewText(), u"[Tệp đính kèm]"_s);
    EXPECT_TRUE(sheet->sentText().startsWith(u"Gửi lúc "_s));
    EXPECT_TRUE(sheet->sentText().endsWith(message_.timestamp.toString(u" dd/MM"_s))) << sheet->sentText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Themes, ReadReceiptsSheetTest, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv::test
