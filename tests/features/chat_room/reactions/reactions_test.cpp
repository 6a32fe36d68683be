// Reaction chips and the quick-reaction bar as the bubble painter measures, paints and hit-tests them; the
// reactors sheet's rows; the quick popup; a gallery of chip states in both themes.
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/chat_room/reactions/quick_reaction_bar.h"
#include "features/chat_room/reactions/quick_reaction_popup.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "features/chat_room/reactions/reaction_users_sheet.h"

#include "tests/shared/widgets/widget_test_support.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kRoom = u"!team:hs.example"_s;
const QDateTime kNow(QDate(2026, 6, 15), QTime(14, 30));

TimelineMessage message(bool isMe = false)
{
    TimelineMessage m;
    m.id = m.eventId = isMe ? u"$mine"_s : u"$theirs"_s;
    m.senderId = isMe ? u"@toi:hs.example"_s : u"@lan:hs.example"_s;
    m.senderName = isMe ? u"Tôi"_s : u"Lan Phạm"_s;
    m.body = u"Chiều nay họp lúc 3 giờ nhé"_s;
    m.isMe = isMe;
    m.timestamp = kNow.addSecs(-600);
    return m;
}

struct TipCase
{
    const char* name;
    int count;
    bool mine;
    QStringList names;
    const char* tip;
};

class ChipToolTip : public ::testing::TestWithParam<TipCase> {};

TEST_P(ChipToolTip, NamesTheReactors)
{
    const TipCase& c = GetParam();
    EXPECT_EQ(ReactionChips::toolTipFor(u"👍"_s, c.count, c.mine, c.names), QString::fromUtf8(c.tip));
}

INSTANTIATE_TEST_SUITE_P(Table, ChipToolTip, ::testing::Values(
    TipCase{"Names", 2, true, {u"Bạn"_s, u"Lan"_s}, "👍  Bạn, Lan"},
    TipCase{"MineWithoutNames", 1, true, {}, "👍  Bạn"},
    TipCase{"OthersWithoutNames", 3, false, {}, "👍  3 người"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReactionChips, HeartTestAndCounts)
{
    EXPECT_TRUE(ReactionChips::isHeart(u"❤️"_s));
    EXPECT_TRUE(ReactionChips::isHeart(u"❤"_s));
    EXPECT_TRUE(ReactionChips::isHeart(u"❤️‍🔥"_s));
    EXPECT_FALSE(ReactionChips::isHeart(u"💙"_s));

    TimelineMessage m = message();
    EXPECT_TRUE(ReactionChips::layout(m, 400).isEmpty());
    m.reactions = {{u"👍"_s, 1}, {u"😂"_s, 2}};
    const ReactionChipRow row = ReactionChips::layout(m, 400);
    ASSERT_EQ(row.chips.size(), 2u);
    // A count of one shows the emoji alone; two shows the number too, so the chip is wider.
    EXPECT_LT(row.chips[0].rect.width(), row.chips[1].rect.width());
    EXPECT_DOUBLE_EQ(row.chips[1].rect.left(), row.chips[0].rect.right() + ReactionChips::kSpacing);
    EXPECT_DOUBLE_EQ(row.size.height(), ReactionChips::kHeight);
    // Narrow room wraps to a second line 4 px lower.
    const ReactionChipRow wrapped = ReactionChips::layout(m, row.chips[0].rect.width() + 2);
    EXPECT_DOUBLE_EQ(wrapped.chips[1].rect.top(), ReactionChips::kHeight + ReactionChips::kRunSpacing);
}

TEST(ReactionChips, FollowTheOrderOfTheMessagesReactions)
{
    TimelineMessage m = message();
    m.reactions = {{u"😂"_s, 1}, {u"👍"_s, 2}, {u"❤️"_s, 1}};
    QStringList keys;
    for (const ReactionChip& chip : ReactionChips::layout(m, 400).chips)
        keys.append(chip.key);
    EXPECT_EQ(keys, (QStringList{u"😂"_s, u"👍"_s, u"❤️"_s}));
    QStringList rows;
    for (const ReactionUsersSheet::Row& row : ReactionUsersSheet::rowsOf(m))
        rows.append(row.key);
    EXPECT_EQ(rows, keys);
}

TEST(QuickReactionBar, ShowsTheOwnLikeAndHeartAsActive)
{
    const QuickReactionBar::Layout plain = QuickReactionBar::layout({}, false);
    ASSERT_EQ(plain.controls.size(), 3u);
    EXPECT_EQ(plain.controls[0].toolTip, u"Trả lời"_s);
    EXPECT_EQ(plain.controls[1].toolTip, u"Thích"_s);
    EXPECT_EQ(plain.controls[2].toolTip, u"Thả tim"_s);
    const QuickReactionBar::Layout liked = QuickReactionBar::layout({u"👍"_s, u"❤"_s}, true);
    ASSERT_EQ(liked.controls.size(), 4u);
    EXPECT_EQ(liked.controls[1].toolTip, u"Bỏ thích (👍)"_s);
    EXPECT_TRUE(liked.controls[1].active);
    EXPECT_EQ(liked.controls[2].toolTip, u"Bỏ tim (❤️)"_s);
    EXPECT_EQ(liked.controls[3].toolTip, u"Tuỳ chọn khác"_s);
    // A key that merely contains a heart draws a heart chip but does not light the bar's heart.
    EXPECT_FALSE(QuickReactionBar::layout({u"❤️‍🔥"_s}, false).controls[2].active);
}

class ReactionRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        painter.setTheme(AppTheme::light());
        painter.setClock([] { return kNow; });
    }

    BubbleRow row(TimelineMessage m)
    {
        BubbleRow r;
        r.message = std::move(m);
        r.roomId = kRoom;
        return r;
    }

    // The first hit of `action` scanning the row on a 2 px grid, with its point.
    std::optional<std::pair<QPoint, BubbleHit>> find(const BubbleRow& r, BubbleAction action, const QString& payload)
    {
        const QRect rect(0, 0, 600, painter.sizeFor(r, 600).height());
        for (int y = 0; y < rect.height(); y += 2) {
            for (int x = 0; x < rect.width(); x += 2) {
                const BubbleHit hit = painter.hitTest(r, rect, QPoint(x, y));
                if (hit.action == action && hit.payload == payload)
                    return std::make_pair(QPoint(x, y), hit);
            }
        }
        return std::nullopt;
    }

    test::InstalledServices services;
    MessageBubblePainter painter;
};

TEST_F(ReactionRows, ChipsAddTheirRowUnderTheBubbleAndAnswerTaps)
{
    TimelineMessage m = message();
    BubbleRow plain = row(m);
    plain.lastInGroup = false;
    m.reactions = {{u"👍"_s, 2}, {u"❤️"_s, 1}};
    m.myReactions = {u"❤️"_s};
    m.reactionUsers = {{u"👍"_s, {u"Lan"_s, u"Minh"_s}}, {u"❤️"_s, {u"Bạn"_s}}};
    BubbleRow reacted = row(m);
    reacted.lastInGroup = false;
    EXPECT_GE(painter.sizeFor(reacted, 600).height(),
        painter.sizeFor(plain, 600).height() + ReactionChips::kTopGap + ReactionChips::kHeight);
    const auto like = find(reacted, BubbleAction::reaction, u"👍"_s);
    ASSERT_TRUE(like);
    EXPECT_EQ(like->second.toolTip, u"👍  Lan, Minh"_s);
    const auto heart = find(reacted, BubbleAction::reaction, u"❤️"_s);
    ASSERT_TRUE(heart);
    EXPECT_EQ(heart->second.toolTip, u"❤️  Bạn"_s);
    // Both chips sit on one line under the bubble, apart.
    EXPECT_EQ(heart->second.region.top(), like->second.region.top());
    EXPECT_FALSE(heart->second.region.intersects(like->second.region));
}

TEST_F(ReactionRows, QuickBarSitsOnTheLastOfAGroupOrTheSelectedMessage)
{
    BubbleRow last = row(message());
    ASSERT_TRUE(find(last, BubbleAction::quickReaction, u"reply"_s));
    ASSERT_TRUE(find(last, BubbleAction::quickReaction, u"👍"_s));
    EXPECT_FALSE(find(last, BubbleAction::quickReaction, u"more"_s));
    BubbleRow middle = last;
    middle.lastInGroup = false;
    EXPECT_FALSE(find(middle, BubbleAction::quickReaction, u"reply"_s));
    middle.selected = true;
    EXPECT_TRUE(find(middle, BubbleAction::quickReaction, u"more"_s));
    AppearanceSettings off;
    off.showQuickReactions = false;
    painter.setAppearance(off);
    EXPECT_FALSE(find(last, BubbleAction::quickReaction, u"reply"_s));
    TimelineMessage recalled = message();
    recalled.isRedacted = true;
    recalled.type = MessageType::redacted;
    painter.setAppearance(AppearanceSettings());
    EXPECT_FALSE(find(row(recalled), BubbleAction::quickReaction, u"reply"_s));
}

// The bar keeps its place over the bubble's lower right corner; the time line moves left of it, on short and long
// bubbles, own and others', last in group, selected mid-group and with reactions.
TEST_F(ReactionRows, QuickBarLeavesTheTimeReadable)
{
    const QString fullTime = kNow.addSecs(-600).toLocalTime().toString(u"HH:mm:ss - dd/MM/yyyy"_s);
    for (const bool mine : {false, true}) {
        for (const QString& body : {u"Ok"_s, u"Chiều nay họp lúc 3 giờ nhé, mọi người nhớ mang theo tài liệu"_s}) {
            for (const int state : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << mine << ' ' << body.size() << ' ' << state);
                TimelineMessage m = message(mine);
                m.body = body;
                if (state == 2)
                    m.reactions = {{u"👍"_s, 1}};
                BubbleRow r = row(m);
                r.lastInGroup = state != 1;
                r.selected = state == 1;
                r.sameMinuteAsNext = false;
                // Every hit of the row on a 2 px grid: the bar's controls and the time's tooltip.
                const QRect rect(0, 0, 600, painter.sizeFor(r, 600).height());
                QRect bar;
                QRect time;
                for (int y = 0; y < rect.height(); y += 2) {
                    for (int x = 0; x < rect.width(); x += 2) {
                        const BubbleHit hit = painter.hitTest(r, rect, QPoint(x, y));
                        if (hit.action == BubbleAction::quickReaction)
                            bar |= hit.region;
                        else if (hit.toolTip == fullTime)
                            time |= hit.region;
                    }
                }
                ASSERT_FALSE(bar.isEmpty());
                ASSERT_FALSE(time.isEmpty());
                EXPECT_FALSE(bar.intersects(time)) << "bar " << bar.x() << ',' << bar.y() << ' ' << bar.width()
                                                   << 'x' << bar.height() << " time " << time.x() << ','
                                                   << time.y() << ' ' << time.width() << 'x' << time.height();
                // The bar still reaches over the time line's height.
                EXPECT_LT(bar.top(), time.bottom());
            }
        }
    }
}

TEST_F(ReactionRows, GalleryOfChipStates)
{
    for (const bool dark : {false, true}) {
        painter.setTheme(dark ? AppTheme::dark() : AppTheme::light());
        std::vector<BubbleRow> rows;
        TimelineMessage a = message();
        a.reactions = {{u"👍"_s, 1}, {u"😂"_s, 3}, {u"❤️"_s, 2}, {u"❤️‍🔥"_s, 1}};
        a.myReactions = {u"❤️"_s, u"👍"_s};
        rows.push_back(row(a));
        TimelineMessage b = message(true);
        b.body = u"Ok, mình sẽ chuẩn bị bản kế hoạch"_s;
        b.reactions = {{u"🎉"_s, 5}, {u"🙏"_s, 1}};
        b.myReactions = {u"🙏"_s};
        rows.push_back(row(b));
        BubbleRow selected = row(message());
        selected.message.id = selected.message.eventId = u"$selected"_s;
        selected.message.body = u"Tin nhắn đang chọn"_s;
        selected.selected = true;
        selected.message.myReactions = {u"👍"_s};
        rows.push_back(selected);
        int height = 0;
        for (const BubbleRow& r : rows)
            height += painter.sizeFor(r, 600).height();
        QImage image(600, height + 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(dark ? QColor(0x0F172A) : QColor(0xF1F5F9));
        QPainter p(&image);
        int y = 10;
        for (const BubbleRow& r : rows) {
            const int h = painter.sizeFor(r, 600).height();
            painter.paint(p, QRect(0, y, 600, h), r);
            y += h;
        }
        p.end();
        const QString dir = test::inBuildTree(QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + u"/chat_room_reaction_chips_"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
    }
}

// Chips are blitted from pictures kept between paints: a change of count, own reaction, theme or sub-pixel
// position right after a paint must look as a first paint of the new state does, never as the kept picture.
struct ChipLookCase
{
    const char* name;
    int count;
    bool mine;
    bool dark;
    QPointF origin;
};

class ChipPictures : public ::testing::TestWithParam<ChipLookCase> {};

QImage chipImage(const ReactionChipRow& row, bool dark, const QPointF& origin)
{
    QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x808080));
    QPainter p(&image);
    ReactionChips::paint(p, origin, row, dark ? AppTheme::dark() : AppTheme::light());
    p.end();
    return image;
}

ReactionChipRow chipRowOf(int count, bool mine)
{
    TimelineMessage m = message();
    m.reactions = {{u"😂"_s, count}};
    if (mine)
        m.myReactions = {u"😂"_s};
    return ReactionChips::layout(m, 400);
}

TEST_P(ChipPictures, AChangedLookIsPaintedAfresh)
{
    const ChipLookCase& c = GetParam();
    ReactionChips::clearPictures();
    const QImage before = chipImage(chipRowOf(2, false), false, QPointF(10, 6));
    const QImage after = chipImage(chipRowOf(c.count, c.mine), c.dark, c.origin);
    ReactionChips::clearPictures();
    const QImage fresh = chipImage(chipRowOf(c.count, c.mine), c.dark, c.origin);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh);
}

INSTANTIATE_TEST_SUITE_P(Table, ChipPictures,
    ::testing::Values(ChipLookCase{"Count", 3, false, false, QPointF(10, 6)},
        ChipLookCase{"Mine", 2, true, false, QPointF(10, 6)},
        ChipLookCase{"Theme", 2, false, true, QPointF(10, 6)},
        ChipLookCase{"HalfPixel", 2, false, false, QPointF(10.5, 6.25)}),
    [](const auto& info) { return std::string(info.param.name); });

// The chips' pictures land where the chips belong on any device: in a widget that stands inside its window (the
// painter opens with the widget's offset in the window) and on a picture of twice the pixel density (the painter
// opens scaled), the chips show as a plain picture painted at the same place and scale shows them.
struct ChipDeviceCase
{
    const char* name;
    // The painted chips at device scale 1 or 2, and the same chips painted on a plain picture.
    std::function<QImage(const ReactionChipRow&)> painted;
    std::function<QImage(const ReactionChipRow&)> plain;

    friend void PrintTo(const ChipDeviceCase& c, std::ostream* os) { *os << c.name; }
};

class ChipDevices : public ::testing::TestWithParam<ChipDeviceCase> {};

// A 120 x 40 canvas that paints the chips at (10, 6) on grey.
class ChipCanvas final : public QWidget
{
public:
    ChipCanvas(const ReactionChipRow& row, QWidget* parent) : QWidget(parent), row_(row) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x808080));
        ReactionChips::paint(p, QPointF(10, 6), row_, AppTheme::light());
    }

private:
    ReactionChipRow row_;
};

TEST_P(ChipDevices, ThePicturesLandWhereTheChipsBelong)
{
    ReactionChips::clearPictures();
    const ReactionChipRow row = chipRowOf(2, true);
    const QImage painted = GetParam().painted(row).convertToFormat(QImage::Format_RGB32);
    const QImage plain = GetParam().plain(row).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), plain.size());
    EXPECT_EQ(painted, plain);
    ReactionChips::clearPictures();
}

INSTANTIATE_TEST_SUITE_P(Table, ChipDevices,
    ::testing::Values(
        ChipDeviceCase{"WidgetInsideItsWindow",
            [](const ReactionChipRow& row) {
                QWidget window;
                window.resize(300, 200);
                ChipCanvas canvas(row, &window);
                canvas.setGeometry(37, 23, 120, 40);
                QImage shot = window.grab().toImage();
                shot.setDevicePixelRatio(1);
                return shot.copy(37, 23, 120, 40);
            },
            [](const ReactionChipRow& row) { return chipImage(row, false, QPointF(10, 6)); }},
        ChipDeviceCase{"DoublePixelDensity",
            [](const ReactionChipRow& row) {
                QImage image(240, 80, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(QColor(0x808080));
                QPainter p(&image);
                ReactionChips::paint(p, QPointF(10, 6), row, AppTheme::light());
                p.end();
                image.setDevicePixelRatio(1);
                return image;
            },
            [](const ReactionChipRow& row) {
                QImage image(240, 80, QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(0x808080));
                QPainter p(&image);
                p.scale(2, 2);
                ReactionChips::paint(p, QPointF(10, 6), row, AppTheme::light());
                return image;
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReactionUsersSheet, OneRowPerKeyWithNamesOrCounts)
{
    TimelineMessage m = message();
    m.reactions = {{u"👍"_s, 2}, {u"❤️‍🔥"_s, 1}};
    m.reactionUsers = {{u"👍"_s, {u"Bạn"_s, u"Lan"_s}}};
    std::vector<ReactionUsersSheet::Row> rows = ReactionUsersSheet::rowsOf(m);
    ASSERT_EQ(rows.size(), 2u);
    // Rows follow the reaction map's order.
    EXPECT_EQ(rows[0].key, m.reactions.firstKey());
    if (rows[0].key != u"👍"_s)
        std::swap(rows[0], rows[1]);
    EXPECT_EQ(rows[0].names, u"Bạn, Lan"_s);
    EXPECT_EQ(rows[0].count, u"2 lượt bày tỏ cảm xúc"_s);
    EXPECT_FALSE(rows[0].heart);
    EXPECT_EQ(rows[1].names, u"1 người"_s);
    EXPECT_TRUE(rows[1].heart);
}

TEST(QuickReactionPopup, AnEmojiClosesThePopupThenReacts)
{
    QWidget window;
    window.resize(480, 700);
    window.show();
    QStringList picked;
    int added = 0;
    QuickReactionPopup* popup = QuickReactionPopup::open(&window, [&](const QString& e) { picked << e; },
        [&] { ++added; });
    ASSERT_TRUE(popup);
    const std::vector<QRect> cells = popup->targets();
    ASSERT_EQ(cells.size(), 9u);
    QPointer<QuickReactionPopup> alive(popup);
    QTest::mouseClick(popup, Qt::LeftButton, {}, cells[5].center());
    EXPECT_TRUE(picked.isEmpty()); // the choice runs after the popup has closed
    QTest::qWait(20);
    EXPECT_EQ(picked, QStringList{u"🙏"_s});
    EXPECT_FALSE(alive);
    popup = QuickReactionPopup::open(&window, [&](const QString& e) { picked << e; }, [&] { ++added; });
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->targets().back().center());
    QTest::qWait(20);
    EXPECT_EQ(added, 1);
    // A click beside the pill closes it without effect.
    popup = QuickReactionPopup::open(&window, [&](const QString& e) { picked << e; }, [&] { ++added; });
    alive = popup;
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(20);
    EXPECT_FALSE(alive);
    EXPECT_EQ(picked.size(), 1);
    EXPECT_EQ(added, 1);
}

} // namespace
} // namespace zv
