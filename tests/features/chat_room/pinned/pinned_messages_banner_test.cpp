// The pinned messages banner: which pinned ids become shown messages (timeline over cache over lookup, recalled
// and unknown ones left out), its title, sender and preview, and its two taps.
#include "features/chat_room/pinned/pinned_messages_banner.h"

#include "shared/widgets/glyph_button.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

TimelineMessage pinned(const QString& id, const QString& body, MessageType type = MessageType::text)
{
    TimelineMessage message;
    message.eventId = id;
    message.senderId = u"@lan:vanu.example"_s;
    message.senderName = u"Lan"_s;
    message.body = body;
    message.type = type;
    return message;
}

TEST(PinnedMessages, ResolvesInListOrderTimelineFirstAndDropsRecalledAndUnknownOnes)
{
    TimelineMessage recalled = pinned(u"$b"_s, u"đã xoá"_s);
    recalled.isRedacted = true;
    const std::vector<TimelineMessage> cached{pinned(u"$a"_s, u"cũ"_s), recalled, pinned(u"$d"_s, u"lịch họp"_s)};
    const std::vector<TimelineMessage> timeline{pinned(u"$a"_s, u"mới"_s)};
    QStringList asked;
    const auto lookup = [&asked](const QString& id) -> std::optional<TimelineMessage> {
        asked.append(id);
        if (id == u"$e"_s)
            return pinned(u"$e"_s, u"ảnh"_s, MessageType::redacted);
        return std::nullopt;
    };
    const std::vector<TimelineMessage> resolved = resolvePinnedMessages(
        QStringList{u"$a"_s, u"$b"_s, u"$c"_s, u"$d"_s, u"$e"_s}, cached, timeline, lookup);
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0].body, u"mới"_s);
    EXPECT_EQ(resolved[1].eventId, u"$d"_s);
    EXPECT_EQ(asked, (QStringList{u"$c"_s, u"$e"_s}));
    EXPECT_TRUE(resolvePinnedMessages(std::nullopt, cached, timeline, lookup).empty());
    EXPECT_TRUE(resolvePinnedMessages(QStringList{}, cached, timeline, lookup).empty());
}

struct ContentCase
{
    const char* name;
    int count;
    const char* senderName;
    const char* body;
    MessageType type;
    const char* title;
    const char* sender;
    const char* preview;
};

class PinnedContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(PinnedContent, ShowsTheLastPinWithTheCount)
{
    const ContentCase& c = GetParam();
    std::vector<TimelineMessage> resolved;
    for (int i = 0; i < c.count; ++i)
        resolved.push_back(pinned(u"$%1"_s.arg(i), u"trước"_s));
    TimelineMessage last = pinned(u"$last"_s, QString::fromUtf8(c.body), c.type);
    last.senderName = QString::fromUtf8(c.senderName);
    resolved.back() = last;
    const std::optional<PinnedBannerContent> content = pinnedBannerContent(resolved);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->eventId, u"$last"_s);
    EXPECT_EQ(content->title, QString::fromUtf8(c.title));
    EXPECT_EQ(content->sender, QString::fromUtf8(c.sender));
    EXPECT_EQ(content->preview, QString::fromUtf8(c.preview));
    EXPECT_EQ(content->listTooltip, u"Xem tất cả tin nhắn ghim (%1)"_s.arg(c.count));
}

INSTANTIATE_TEST_SUITE_P(Table, PinnedContent, ::testing::Values(
    ContentCase{"One", 1, "Lan", "Họp lúc 9 giờ", MessageType::text, "Tin nhắn đã ghim", "Lan", "Họp lúc 9 giờ"},
    ContentCase{"Three", 3, "Lan", "a &amp;lt; b", MessageType::text, "Đã ghim (3)", "Lan", "a < b"},
    ContentCase{"ReplyFallback", 1, "Lan", "<mx-reply><blockquote>gốc</blockquote></mx-reply>Đồng ý",
        MessageType::text, "Tin nhắn đã ghim", "Lan", "Đồng ý"},
    ContentCase{"OnlyTags", 2, "Lan", "  <b> </b> ", MessageType::text, "Đã ghim (2)", "Lan", "Tin nhắn"},
    ContentCase{"PhotoWithCaption", 1, "Lan", "Ảnh chuyến đi", MessageType::image, "Tin nhắn đã ghim", "Lan",
        "📷 [Hình ảnh]"},
    ContentCase{"RawSenderName", 1, "@lan:vanu.example", "xin chào", MessageType::text, "Tin nhắn đã ghim", "lan",
        "xin chào"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PinnedContentNone, NoResolvedPinsGiveNoBanner)
{
    EXPECT_FALSE(pinnedBannerContent({}).has_value());
}

class PinnedBanner : public ::testing::TestWithParam<ThemeMode> {};

TEST_P(PinnedBanner, TapOnTheTextJumpsAndTheListButtonOpensTheList)
{
    WorkspaceEnvironment env;
    env.setThemeMode(GetParam());
    QWidget window;
    window.resize(420, 120);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* banner = new PinnedMessagesBanner(&window);
    column->addWidget(banner);
    column->addStretch(1);
    window.show();
    EXPECT_FALSE(banner->isVisible()) << "no banner without pins";

    std::vector<TimelineMessage> resolved{pinned(u"$1"_s, u"Lịch trực tuần này"_s),
        pinned(u"$2"_s, u"Nhớ mang theo laptop và bộ sạc cho buổi họp chiều thứ sáu ở tầng 5"_s)};
    banner->setContent(pinnedBannerContent(resolved));
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->listButton()->toolTip(), u"Xem tất cả tin nhắn ghim (2)"_s);
    EXPECT_GE(banner->listButton()->width(), 32);
    QCoreApplication::processEvents();
    EXPECT_TRUE(env.screenshot(window, GetParam() == ThemeMode::dark ? u"chat_room_pinned_banner_dark"_s
                                                                      : u"chat_room_pinned_banner_light"_s));

    QSignalSpy jumps(banner, &PinnedMessagesBanner::jumpRequested);
    QSignalSpy lists(banner, &PinnedMessagesBanner::openListRequested);
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(120, 28));
    ASSERT_EQ(jumps.size(), 1);
    EXPECT_EQ(jumps.first().first().toString(), u"$2"_s);
    QTest::mouseClick(banner->listButton(), Qt::LeftButton);
    EXPECT_EQ(lists.size(), 1);
    EXPECT_EQ(jumps.size(), 1);

    banner->setContent(std::nullopt);
    EXPECT_FALSE(banner->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Themes, PinnedBanner, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv::test
