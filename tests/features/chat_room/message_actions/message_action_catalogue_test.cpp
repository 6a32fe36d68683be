// Which actions the message menus offer for each kind of message, where the context menu opens, its debounce
// and the download names.
#include "features/chat_room/message_actions/message_action_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

using Id = MessageActionId;

QStringList labels(const std::vector<MessageMenuEntry>& entries)
{
    QStringList list;
    for (const MessageMenuEntry& e : entries)
        list << e.label;
    return list;
}

bool has(const std::vector<MessageMenuEntry>& entries, Id id)
{
    return std::any_of(entries.begin(), entries.end(), [id](const MessageMenuEntry& e) { return e.id == id; });
}

struct MenuCase
{
    const char* name;
    bool own;
    MessageType kind;
    bool redacted;
    const char* body;
    bool canRedactOthers;
    bool pinned;
    bool starred;
    // Expected: the recall label ("" for none), report, edit, download, create task, select text.
    const char* recall;
    bool report;
    bool edit;
    bool download;
    bool task;
    bool selectText;
};

class MessageMenus : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MessageMenus, OfferTheActionsTheMessageAllows)
{
    const MenuCase& c = GetParam();
    TimelineMessage m;
    m.eventId = u"$e"_s;
    m.isMe = c.own;
    m.type = c.kind;
    m.isRedacted = c.redacted;
    m.body = QString::fromUtf8(c.body);
    const MessageMenuFacts facts = MessageMenuFacts::of(m, c.canRedactOthers, c.pinned, c.starred);
    const ContextMenuContent menu = MessageActionCatalogue::contextMenu(facts);
    const std::vector<MessageMenuEntry> grid = MessageActionCatalogue::optionsGrid(facts, L10n::Language::vi);

    const QString recall = QString::fromUtf8(c.recall);
    EXPECT_EQ(has(menu.group3, Id::recall), !recall.isEmpty());
    EXPECT_EQ(has(grid, Id::recall), !recall.isEmpty());
    if (!recall.isEmpty()) {
        EXPECT_TRUE(labels(menu.group3).contains(recall));
        EXPECT_TRUE(labels(grid).contains(recall));
    }
    EXPECT_EQ(has(menu.group3, Id::report), c.report);
    EXPECT_EQ(has(grid, Id::report), c.report);
    EXPECT_EQ(has(menu.group3, Id::edit), c.edit);
    EXPECT_EQ(has(grid, Id::edit), c.edit);
    EXPECT_EQ(has(menu.group1, Id::download), c.download);
    EXPECT_EQ(has(grid, Id::download), c.download);
    EXPECT_EQ(has(menu.group2, Id::createTask), c.task);
    EXPECT_EQ(has(grid, Id::createTask), c.task);
    EXPECT_EQ(has(grid, Id::selectText), c.selectText);
    EXPECT_FALSE(has(menu.group1, Id::selectText) || has(menu.group2, Id::selectText));

    // Pin and star read the same state in both menus.
    EXPECT_TRUE(labels(menu.group2).contains(c.pinned ? u"Bỏ ghim tin nhắn"_s : u"Ghim tin nhắn"_s));
    EXPECT_TRUE(labels(grid).contains(c.pinned ? u"Bỏ ghim"_s : u"Ghim"_s));
    EXPECT_EQ(menu.footer.front().label, c.starred ? u"Bỏ đánh dấu sao"_s : u"Đánh dấu sao"_s);
    EXPECT_EQ(menu.footer.front().active, c.starred);
    EXPECT_TRUE(labels(grid).contains(c.starred ? u"Bỏ đánh dấu"_s : u"Đánh dấu sao"_s));
    // An image is copied as a picture.
    EXPECT_EQ(menu.group1.at(1).label, c.kind == MessageType::image ? u"Sao chép ảnh"_s : u"Sao chép"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, MessageMenus, ::testing::Values(
    MenuCase{"OwnText", true, MessageType::text, false, "xin chào", false, false, false,
        "Thu hồi", false, true, false, true, true},
    MenuCase{"OwnImage", true, MessageType::image, false, "anh.jpg", false, true, false,
        "Thu hồi", false, false, true, true, true},
    MenuCase{"OthersTextBelowRedact", false, MessageType::text, false, "xin chào", false, false, true,
        "", true, false, false, true, true},
    MenuCase{"OthersTextAtRedact", false, MessageType::text, false, "xin chào", true, false, false,
        "Thu hồi (Admin)", true, false, false, true, true},
    MenuCase{"OthersFileAtRedact", false, MessageType::file, false, "bao_cao.pdf", true, true, true,
        "Thu hồi (Admin)", true, false, true, true, true},
    MenuCase{"OwnRedacted", true, MessageType::redacted, true, "", false, false, false,
        "Thu hồi", false, false, false, false, false},
    MenuCase{"OthersPoll", false, MessageType::poll, false, "{\"question\":\"?\"}", false, false, false,
        "", true, false, false, false, true},
    MenuCase{"OwnTask", true, MessageType::task, false, "{\"title\":\"x\"}", false, false, false,
        "Thu hồi", false, false, false, false, true},
    MenuCase{"OwnBlankText", true, MessageType::text, false, "   ", false, false, false,
        "Thu hồi", false, true, false, false, false},
    MenuCase{"OthersVoice", false, MessageType::audio, false, "voice.m4a", false, false, false,
        "", true, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageMenus, ContextMenuKeepsItsOrderAndFixedRows)
{
    TimelineMessage m;
    m.isMe = true;
    m.body = u"xin chào"_s;
    const ContextMenuContent menu = MessageActionCatalogue::contextMenu(MessageMenuFacts::of(m, false, false, false));
    EXPECT_EQ(labels(menu.group1), (QStringList{u"Trả lời"_s, u"Sao chép"_s, u"Chuyển tiếp"_s, u"Mở luồng thảo luận"_s}));
    EXPECT_EQ(labels(menu.group2),
        (QStringList{u"Tạo việc / Lịch"_s, u"Nhắc hẹn"_s, u"Ghim tin nhắn"_s, u"Lưu vào BST"_s}));
    EXPECT_EQ(labels(menu.ai), (QStringList{u"Hỏi AI"_s, u"Dịch AI"_s, u"Đọc to"_s}));
    EXPECT_EQ(labels(menu.group3), (QStringList{u"Chỉnh sửa"_s, u"Xóa phía tôi"_s, u"Thu hồi"_s}));
    EXPECT_EQ(labels(menu.footer), (QStringList{u"Đánh dấu sao"_s, u"Tin nhanh"_s, u"Chi tiết đã xem"_s,
        u"Sao chép liên kết"_s, u"Chia sẻ ngoài"_s, u"Mã nguồn sự kiện"_s}));
    EXPECT_EQ(menu.listRowCount(), 11);
}

TEST(MessageMenus, EntriesOfViewsNotWiredAreDisabled)
{
    TimelineMessage m;
    m.body = u"x"_s;
    const auto available = [](Id id) { return id != Id::createTask && id != Id::aiExplain; };
    const ContextMenuContent menu
        = MessageActionCatalogue::contextMenu(MessageMenuFacts::of(m, false, false, false), available);
    for (const auto& group : {menu.group1, menu.group2, menu.group3, menu.ai, menu.footer}) {
        for (const MessageMenuEntry& e : group)
            EXPECT_EQ(e.enabled, e.id != Id::createTask && e.id != Id::aiExplain) << e.label.toStdString();
    }
}

TEST(MessageMenus, OptionsDialogLocalisesItsCoreLabelsOnly)
{
    TimelineMessage m;
    m.body = u"x"_s;
    const MessageMenuFacts facts = MessageMenuFacts::of(m, true, true, false);
    const QStringList khmer = labels(MessageActionCatalogue::optionsGrid(facts, L10n::Language::km));
    for (const QString& label : {u"ឆ្លើយតប"_s, u"ចម្លង"_s, u"បញ្ជូនបន្ត"_s, u"ដោះខ្ទាស់"_s, u"ដកហូត (Admin)"_s, u"រាយការណ៍"_s,
             u"Nhắc hẹn"_s, u"Chi tiết"_s, u"Xóa phía tôi"_s})
        EXPECT_TRUE(khmer.contains(label)) << label.toStdString();
    const QStringList english = labels(MessageActionCatalogue::optionsGrid(facts, L10n::Language::en));
    EXPECT_TRUE(english.contains(u"Reply"_s));
    EXPECT_TRUE(english.contains(u"Unpin"_s));
    EXPECT_TRUE(english.contains(u"Recall (Admin)"_s));
    const QStringList chinese = labels(MessageActionCatalogue::optionsGrid(facts, L10n::Language::zh));
    EXPECT_TRUE(chinese.contains(u"举报"_s));
    EXPECT_TRUE(chinese.contains(u"撤回 (管理员)"_s));
}

struct PlaceCase
{
    const char* name;
    int W, H, x, y, rows;
    int left, top, height;
};

class ContextMenuPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ContextMenuPlacement, KeepsTheMenuInsideTheWindow)
{
    const PlaceCase& c = GetParam();
    const QRect place = MessageActionCatalogue::placeContextMenu(QSize(c.W, c.H), QPoint(c.x, c.y), c.rows);
    EXPECT_EQ(place.left(), c.left);
    EXPECT_EQ(place.top(), c.top);
    EXPECT_EQ(place.width(), 236);
    EXPECT_EQ(place.height(), c.height);
}

// 11 rows: 27.5 x 11 + 138 = 440.5 px.
INSTANTIATE_TEST_SUITE_P(Table, ContextMenuPlacement, ::testing::Values(
    PlaceCase{"AtThePointer", 1200, 900, 300, 100, 11, 300, 100, 441},
    PlaceCase{"NearTheBottomOpensUpwards", 1200, 900, 300, 700, 11, 300, 260, 441},
    PlaceCase{"UpwardsClampedToTheTop", 1200, 500, 300, 300, 11, 300, 8, 441},
    PlaceCase{"RightEdgeLeaves8Px", 1200, 900, 1150, 100, 11, 956, 100, 441},
    PlaceCase{"NarrowWindowSitsAt8", 240, 900, 120, 100, 11, 8, 100, 441},
    PlaceCase{"LeftAndTopMargins", 1200, 900, 2, 3, 11, 8, 8, 441},
    PlaceCase{"ShortWindowScrolls", 1200, 300, 100, 50, 11, 100, 8, 284},
    PlaceCase{"TinyWindowKeeps120", 1200, 100, 100, 50, 11, 100, 8, 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContextMenuDebounce, ASecondOpeningWithin400MsDoesNothing)
{
    EXPECT_TRUE(MessageActionCatalogue::mayOpenContextMenu(std::nullopt, 1000));
    EXPECT_FALSE(MessageActionCatalogue::mayOpenContextMenu(1000, 1399));
    EXPECT_TRUE(MessageActionCatalogue::mayOpenContextMenu(1000, 1400));
}

TEST(DownloadName, UsesTheFileNameElseOneMadeFromTheTime)
{
    TimelineMessage m;
    m.type = MessageType::image;
    EXPECT_EQ(MessageActionCatalogue::downloadFileName(m, 1700000000123), u"image_1700000000123.jpg"_s);
    m.type = MessageType::file;
    EXPECT_EQ(MessageActionCatalogue::downloadFileName(m, 42), u"file_42"_s);
    m.filename = u"bao_cao.pdf"_s;
    EXPECT_EQ(MessageActionCatalogue::downloadFileName(m, 42), u"bao_cao.pdf"_s);
}

} // namespace
} // namespace zv::test
