// Reaction chips as the room's message list paints them, over two real accounts on the local homeserver, in a
// plain and an encrypted room: both readers see the chips of both reactors under the message and under a thread
// root, with the emoji and the count, live and after the reader's application starts again. The list stands
// where the workspace puts it (right of a sidebar, under a header), and what is checked is the window's picture.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "app/chat_room_message_list_adapter.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/theme/app_colors.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/timeline/event_sender.h"
#include "shared/widgets/tooltip_delay.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

const QString kHeart = u"❤️"_s;
const QString kLike = u"👍"_s;

// One reader's message list of the room in a window: a 200 px sidebar on its left, a 90 px header above it.
struct ReaderWindow
{
    ReaderWindow(MatrixService& service, MatrixRoomServiceImpl& rooms, const QString& roomId)
        : access(service, rooms)
    {
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        auto* sidebar = new QWidget(&window);
        sidebar->setFixedWidth(200);
        row->addWidget(sidebar);
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        auto* header = new QWidget(&window);
        header->setFixedHeight(90);
        column->addWidget(header);
        list = new ChatMessageList(access, roomId, false, &window);
        column->addWidget(list, 1);
        row->addLayout(column, 1);
        window.resize(720, 820);
        window.show();
    }

    ChatMessageView* view() const { return static_cast<ChatMessageView*>(list->view()); }

    const ChatListRow* rowOf(const QString& eventId, int* at = nullptr) const
    {
        const auto* model = static_cast<const ChatMessageModel*>(view()->model());
        for (int row = 0; row < model->rowCount(); ++row) {
            const ChatListRow& entry = model->rowAt(row);
            if (entry.key == eventId && entry.bubble) {
                if (at)
                    *at = row;
                return &entry;
            }
        }
        return nullptr;
    }

    // The message's reactions as the list's row holds them.
    ReactionMap<int> reactionsOf(const QString& eventId) const
    {
        const ChatListRow* row = rowOf(eventId);
        return row ? row->bubble->message.reactions : ReactionMap<int>();
    }

    ChatMessageList* list = nullptr;
    ChatRoomMessageListAdapter access;
    mutable QWidget window;
};

// A chip as the view names it under the pointer: its tooltip and its box in the window's coordinates.
struct PaintedChip
{
    QString toolTip;
    QRect box;
};

// The chip of `key` under the message's row, found by asking the view what lies under each point of the row.
std::optional<PaintedChip> chipOf(const ReaderWindow& reader, const QString& eventId, const QString& key)
{
    int row = -1;
    if (!reader.rowOf(eventId, &row))
        return std::nullopt;
    ChatMessageView* view = reader.view();
    const QRect rect = view->rowRect(row).intersected(view->viewport()->rect());
    for (int y = rect.top(); y <= rect.bottom(); y += 2) {
        for (int x = rect.left(); x <= rect.right(); x += 2) {
            const ToolTipSpot spot = view->toolTipSpotAt(QPoint(x, y));
            if (spot.text.startsWith(key + u"  "_s) && !spot.region.isEmpty())
                return PaintedChip{spot.text, spot.region.translated(view->viewport()->mapTo(&reader.window, QPoint()))};
        }
    }
    return std::nullopt;
}

bool nearColour(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `picture` inside `area` that `match` accepts.
int countPixels(const QImage& picture, const QRect& area, const std::function<bool(const QColor&)>& match)
{
    int count = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += match(picture.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

// The chip's picture: the emoji (a red heart for a heart key) in its left part, the count in its right part in
// the count's colour (red for a heart, the primary colour for the reader's own chip).
void expectPaintedChip(const ReaderWindow& reader, const PaintedChip& chip, bool heart)
{
    const QImage picture = reader.window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The content stands centred in the chip, 9 px in from either side: the emoji first, the count last.
    const QRect content = chip.box.adjusted(8, 4, -8, -4);
    const QRect emoji(content.left(), content.top(), 15, content.height());
    const QRect count(content.right() - 8, content.top(), 9, content.height());
    ASSERT_GT(content.width(), 24) << "a chip with a count is wider than its emoji";
    const auto red = [](const QColor& c) { return c.red() > 190 && c.green() < 130 && c.blue() < 130; };
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(reader.list));
    const QColor fill = picture.pixelColor(chip.box.left() + 4, chip.box.center().y());
    if (heart) {
        EXPECT_GT(countPixels(picture, emoji, red), 20) << "the red heart is painted in the chip";
        EXPECT_GT(countPixels(picture, count, red), 8) << "the count is painted beside the heart";
    } else {
        EXPECT_GT(countPixels(picture, emoji, [&](const QColor& c) { return !nearColour(c, fill, 60); }), 20)
            << "the emoji is painted in the chip";
        EXPECT_GT(countPixels(picture, count, [&](const QColor& c) { return nearColour(c, primary, 60); }), 8)
            << "the count of the reader's own chip is painted in the primary colour";
    }
    // The chip's box itself: its border in the heart's red or the primary colour, the reader's own reaction.
    const QColor border = heart ? QColor(0xEF4444) : primary;
    EXPECT_GT(countPixels(picture, chip.box, [&](const QColor& c) { return nearColour(c, border, 50); }), chip.box.width())
        << "the reader's own chip has its coloured border";
}

class ReactionChipsSynapse : public RoomServiceSynapseFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ReactionChipsSynapse, BothReadersSeeTheChipsWithCountsUnderTheMessageAndTheThreadRootAfterARestartToo)
{
    const bool encrypted = GetParam();
    const auto aliceUser = runTask(registerUser(u"rc-alice"_s));
    const auto bobUser = runTask(registerUser(u"rc-bob"_s));
    MatrixService* alice = &startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    const QString roomId = createRoom(*alice, "Cảm xúc", encrypted, &bob);
    ASSERT_FALSE(HasFailure());

    const QString message = runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"zv-rc ai thích thì thả tim"_s)));
    const QString root = runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"zv-rc gốc của luồng"_s)));
    runTask(bob.client().sender().sendThreadReply(roomId, root, matrix::content::plain(u"zv-rc trả lời"_s)));
    runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"zv-rc tin mới nhất"_s)));

    MatrixRoomServiceImpl* aliceRooms = &roomServiceOf(*alice);
    MatrixRoomServiceImpl& bobRooms = roomServiceOf(bob);
    auto aliceWindow = std::make_unique<ReaderWindow>(*alice, *aliceRooms, roomId);
    ReaderWindow bobWindow(bob, bobRooms, roomId);
    ASSERT_TRUE(waitUntil([&] { return aliceWindow->rowOf(root) && bobWindow.rowOf(root); }, 60s));

    // Each reacts through the room service, as a tap on the quick bar or the popup does.
    runTask(aliceRooms->sends().sendReaction(message, kHeart, roomId), 30s);
    runTask(bobRooms.sends().sendReaction(message, kHeart, roomId), 30s);
    runTask(bobRooms.sends().sendReaction(root, kLike, roomId), 30s);
    runTask(aliceRooms->sends().sendReaction(root, kLike, roomId), 30s);

    const ReactionMap<int> hearts{{kHeart, 2}};
    const ReactionMap<int> likes{{kLike, 2}};
    const auto expectChips = [&](const ReaderWindow& reader) {
        ASSERT_TRUE(waitUntil([&] {
            return reader.reactionsOf(message) == hearts && reader.reactionsOf(root) == likes;
        }, 60s)) << "the list's rows hold both reactions";
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const auto heartChip = chipOf(reader, message, kHeart);
        ASSERT_TRUE(heartChip) << "the message's row answers for its heart chip";
        // The tooltip names both reactors, the reader as "Bạn".
        const QStringList names = heartChip->toolTip.mid(kHeart.size() + 2).split(u", "_s);
        EXPECT_EQ(names.size(), 2) << heartChip->toolTip.toStdString();
        EXPECT_TRUE(names.contains(u"Bạn"_s)) << heartChip->toolTip.toStdString();
        expectPaintedChip(reader, *heartChip, true);
        const auto likeChip = chipOf(reader, root, kLike);
        ASSERT_TRUE(likeChip) << "the thread root's row answers for its chip";
        expectPaintedChip(reader, *likeChip, false);
    };
    {
        SCOPED_TRACE("Alice, live");
        expectChips(*aliceWindow);
    }
    {
        SCOPED_TRACE("Bob, live");
        expectChips(bobWindow);
    }

    // Alice's application starts again: the chips come back from what the account holds.
    aliceWindow.reset();
    std::erase_if(roomServices_, [&](const auto& owned) { return owned.get() == aliceRooms; });
    stopService(*alice);
    alice = &startService();
    runTask(alice->initialize(), 60s);
    ASSERT_TRUE(alice->isLoggedIn());
    aliceRooms = &roomServiceOf(*alice);
    aliceWindow = std::make_unique<ReaderWindow>(*alice, *aliceRooms, roomId);
    {
        SCOPED_TRACE("Alice, after a restart");
        expectChips(*aliceWindow);
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, ReactionChipsSynapse, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("Encrypted") : std::string("Plain"); });

} // namespace
} // namespace zv::test
