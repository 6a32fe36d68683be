// The social activity list: what a tile says and wears for each kind of entry, where a tap leads, where the
// popover sits, and the screen and panel over the feed's state on the offscreen platform (pills, empty states,
// read marks told as changed rows, the popover's width rule), in both themes.
#include "features/social/notifications/social_notification_list.h"
#include "features/social/notifications/social_notification_rules.h"
#include "features/social/notifications/social_notifications_screen.h"
#include "features/social/state/feed_notifier.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QAbstractButton>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

constexpr qint64 kNowMs = 1'767'000'000'000LL;

SocialNotificationItem entry(const QString& id, const QString& type, std::optional<QString> emoji = std::nullopt,
                             bool read = false, std::optional<QString> commentId = std::nullopt)
{
    SocialNotificationItem item;
    item.id = id;
    item.postId = u"$post_"_s + id;
    item.commentId = std::move(commentId);
    item.roomId = u"!wall:hs"_s;
    item.actorId = u"@lan:hs"_s;
    item.actorName = u"Lan Nguyễn"_s;
    item.type = type;
    item.emoji = std::move(emoji);
    item.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((kNowMs - 5 * 60'000) * 1000);
    item.isRead = read;
    return item;
}

SocialNotificationPeople people()
{
    return {.resolveName = [](const QString& id) { return u"Tên của "_s + id; },
            .cachedAvatar = [](const QString&) { return std::optional<QString>(); }};
}

// -- tiles --

struct TileCase
{
    const char* type;
    const char* emoji;
    bool withComment;
    const char* action;
    const char* badgeIcon;
    const char* badgeText;
    quint32 accent; // 0: the theme's primary colour
};

class SocialNotificationTile : public ::testing::TestWithParam<TileCase> {};

TEST_P(SocialNotificationTile, SaysWhatHappenedWithTheBadgeAndAccentOfItsKind)
{
    const TileCase& c = GetParam();
    std::optional<QString> emoji;
    if (c.emoji)
        emoji = QString::fromUtf8(c.emoji);
    std::optional<QString> comment;
    if (c.withComment)
        comment = u"$c"_s;
    const SocialNotificationTileContent tile =
        socialNotificationTile(entry(u"n"_s, QString::fromUtf8(c.type), emoji, false, comment), people());
    EXPECT_EQ(tile.actionText, QString::fromUtf8(c.action));
    EXPECT_EQ(tile.badgeIcon, QString::fromUtf8(c.badgeIcon));
    EXPECT_EQ(tile.badgeText, QString::fromUtf8(c.badgeText));
    EXPECT_EQ(tile.badgeNeutral, !tile.badgeText.isEmpty());
    if (c.accent)
        EXPECT_EQ(tile.accent, QColor::fromRgba(c.accent));
    else
        EXPECT_FALSE(tile.accent);
}

INSTANTIATE_TEST_SUITE_P(Table, SocialNotificationTile, ::testing::Values(
    TileCase{"profile_like", nullptr, false, "đã yêu thích trang Dadu vu cá nhân của bạn", "favorite", "", 0xFFEF4444},
    TileCase{"reaction", "❤️", false, "đã bày tỏ cảm xúc ❤️ về bài viết của bạn", "favorite", "", 0xFFEF4444},
    TileCase{"reaction", "LIKE", false, "đã bày tỏ cảm xúc 👍 về bài viết của bạn", "thumb_up", "", 0xFF0068FF},
    TileCase{"comment_reaction", "😮", false, "đã bày tỏ cảm xúc 😮 về bình luận của bạn", "", "😮", 0xFFF59E0B},
    // A look-alike shows as the reaction it stands for.
    TileCase{"reaction", "😂", false, "đã bày tỏ cảm xúc 😆 về bài viết của bạn", "", "😆", 0xFFF59E0B},
    TileCase{"reaction", "🎉", false, "đã bày tỏ cảm xúc 🎉 về bài viết của bạn", "", "🎉", 0xFF3B82F6},
    TileCase{"REACTION", nullptr, false, "đã bày tỏ cảm xúc 👍 về bài viết của bạn", "", "👍", 0xFF3B82F6},
    TileCase{"mention", nullptr, false, "đã gắn thẻ bạn trong một bài viết", "alternate_email", "", 0xFF8B5CF6},
    TileCase{"mention", nullptr, true, "đã nhắc đến bạn trong một bình luận", "alternate_email", "", 0xFF8B5CF6},
    TileCase{"reply", nullptr, true, "đã trả lời bình luận của bạn", "reply", "", 0xFF10B981},
    TileCase{"rsvp", nullptr, false, "đã xác nhận tham gia sự kiện của bạn", "event_available", "", 0xFFF59E0B},
    TileCase{"poll_vote", nullptr, false, "đã bình chọn trong khảo sát của bạn", "poll", "", 0xFFF59E0B},
    TileCase{"comment", nullptr, false, "đã bình luận về bài viết của bạn", "mode_comment", "", 0},
    TileCase{"something_new", nullptr, false, "đã bình luận về bài viết của bạn", "mode_comment", "", 0}));

TEST(SocialNotificationTileName, RawOrOwnNamesFallBackToTheServiceLookup)
{
    for (const QString& name : {u""_s, u"Tôi"_s, u"@lan:hs"_s, u"  "_s}) {
        SocialNotificationItem item = entry(u"n"_s, u"comment"_s);
        item.actorName = name;
        EXPECT_EQ(socialNotificationTile(item, people()).displayName, u"Tên của @lan:hs"_s) << name.toStdString();
    }
    EXPECT_EQ(socialNotificationTile(entry(u"n"_s, u"comment"_s), people()).displayName, u"Lan Nguyễn"_s);
}

// -- routing --

struct RouteCase
{
    const char* type;
    const char* postId;
    const char* actorId;
    const char* commentId;
    const char* location;
};

class SocialNotificationRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(SocialNotificationRoute, LeadsToTheProfileOrThePost)
{
    const RouteCase& c = GetParam();
    SocialNotificationItem item = entry(u"n"_s, QString::fromUtf8(c.type));
    item.postId = QString::fromUtf8(c.postId);
    item.actorId = QString::fromUtf8(c.actorId);
    item.commentId = c.commentId ? std::optional<QString>(QString::fromUtf8(c.commentId)) : std::nullopt;
    item.roomId = u"!wall:hs"_s;
    EXPECT_EQ(socialNotificationLocation(socialNotificationTarget(item)), QString::fromUtf8(c.location));
}

INSTANTIATE_TEST_SUITE_P(Table, SocialNotificationRoute, ::testing::Values(
    RouteCase{"profile_like", "profile_like:@u:hs", "@u:hs", nullptr, "/user/%40u%3Ahs"},
    RouteCase{"PROFILE_LIKE", "x", " @u:hs ", nullptr, "/user/%40u%3Ahs"},
    RouteCase{"comment", "profile:@u:hs", "@u:hs", nullptr, "/user/%40u%3Ahs"},
    // A profile entry without an actor reaches the post detail screen, whose lookup may lead to the profile.
    RouteCase{"profile_like", "profile_like:@u:hs", "  ", nullptr, "/posts/profile_like%3A%40u%3Ahs?roomId=%21wall%3Ahs"},
    RouteCase{"reply", "$p", "@u:hs", "$c", "/posts/%24p?commentId=%24c&roomId=%21wall%3Ahs"},
    RouteCase{"reaction", "$p", "@u:hs", nullptr, "/posts/%24p?roomId=%21wall%3Ahs"}));

// -- the popover's place --

struct PlacementCase
{
    int width;
    int height;
    QRect anchor;
    int top;
    int right;
    int panelWidth;
    int maxHeight;
};

class SocialNotificationsPlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SocialNotificationsPlacementTable, HangsUnderTheAnchorWithinTheClamps)
{
    const PlacementCase& c = GetParam();
    const SocialNotificationsPlacement placement = socialNotificationsPlacement(QSize(c.width, c.height), c.anchor);
    EXPECT_EQ(placement.top, c.top);
    EXPECT_EQ(placement.right, c.right);
    EXPECT_EQ(placement.width, c.panelWidth);
    EXPECT_EQ(placement.maxHeight, c.maxHeight);
}

INSTANTIATE_TEST_SUITE_P(Table, SocialNotificationsPlacementTable, ::testing::Values(
    // Not laid out: the defaults.
    PlacementCase{1200, 800, QRect(), 60, 20, 416, 600},
    // A bell at 1000..1040, 8..48: under it, 160 from the right edge.
    PlacementCase{1200, 800, QRect(1000, 8, 40, 40), 54, 160, 416, 600},
    // At the right edge the right offset is the clamp minimum 12.
    PlacementCase{1200, 800, QRect(1160, 8, 40, 40), 54, 12, 416, 600},
    // A window 350 high: the top at most 56, the panel at least 300 high.
    PlacementCase{1200, 350, QRect(1000, 200, 40, 40), 56, 160, 416, 300},
    // A narrow window: the panel 24 narrower than the window.
    PlacementCase{400, 800, QRect(300, 8, 40, 40), 54, 16, 376, 600}));

// -- the screen and the panel --

class SocialNotificationsViewTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_ = std::make_unique<QWidget>();
        window_->resize(1100, 760);
    }

    FeedNotifier& holder() { return env_.container->read(feedProvider); }

    void setNotifications(QList<SocialNotificationItem> items)
    {
        QSet<QString> read;
        for (const SocialNotificationItem& item : items)
            if (item.isRead)
                read.insert(item.id);
        holder().set(holder().state().copyWith({.notifications = items, .readNotificationIds = read}));
    }

    SocialNotificationsDependencies dependencies()
    {
        SocialNotificationsDependencies deps;
        deps.providers = env_.container.get();
        deps.open = [this](QWidget*, const SocialNotificationTarget& target) {
            opened_ << socialNotificationLocation(target);
        };
        deps.openSettings = [this](QWidget*) { opened_ << u"settings"_s; };
        deps.openFullScreen = [this](QWidget*) { opened_ << u"/notifications/social"_s; };
        deps.people = people();
        deps.nowMs = [] { return kNowMs; };
        return deps;
    }

    bool screenshot(QWidget& widget, const QString& name)
    {
        QCoreApplication::processEvents();
        const QString theme = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
        return env_.screenshot(widget, u"social-notifications-"_s + name + u'-' + theme);
    }

    static QList<SocialNotificationItem> sample()
    {
        QList<SocialNotificationItem> items{
            entry(u"a"_s, u"reaction"_s, u"❤️"_s), entry(u"b"_s, u"comment_reaction"_s, u"😮"_s),
            entry(u"c"_s, u"mention"_s, std::nullopt, false, u"$c"_s), entry(u"d"_s, u"reply"_s, std::nullopt, true),
            entry(u"e"_s, u"profile_like"_s, std::nullopt, true), entry(u"f"_s, u"poll_vote"_s),
            entry(u"g"_s, u"comment"_s, std::nullopt, true)};
        items[2].previewText = u"@Minh xem giúp mình bản kế hoạch quý này nhé 🙏 — có cả phần ngân sách và lịch "
                               u"họp với khách hàng, mình cần ý kiến trước thứ Sáu"_s;
        items[2].groupName = u"Phòng Kỹ thuật — Dự án Ánh Dương"_s;
        items[4].postId = u"profile_like:@lan:hs"_s;
        items[6].previewText = u"<b>not bold</b> Chúc mừng cả nhóm!"_s;
        return items;
    }

    test::WorkspaceEnvironment env_;
    std::unique_ptr<QWidget> window_;
    QStringList opened_;
};

TEST_P(SocialNotificationsViewTest, WithNothingTheScreenShowsTheEmptyStateAndNoReadAll)
{
    SocialNotificationsScreen screen(dependencies(), window_.get());
    screen.resize(window_->size());
    window_->show();
    SocialNotificationsView* view = screen.view();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyTitle(), u"Chưa có thông báo tương tác nào"_s);
    EXPECT_EQ(view->allPill()->text(), u"Tất cả (0)"_s);
    EXPECT_EQ(view->unreadPill()->text(), u"Chưa đọc (0)"_s);
    EXPECT_TRUE(view->countPillText().isEmpty());
    EXPECT_TRUE(view->readAllButton()->isHidden());
    EXPECT_TRUE(screenshot(*window_, u"screen-empty"_s));

    // Unread only while every entry is read: the unread empty state although "Tất cả" lists them.
    setNotifications({entry(u"a"_s, u"comment"_s, std::nullopt, true)});
    view->unreadPill()->click();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyTitle(), u"Bạn đã đọc hết thông báo mới!"_s);
    EXPECT_TRUE(screenshot(*window_, u"screen-unread-empty"_s));
    view->allPill()->click();
    EXPECT_FALSE(view->showsEmptyState());
}

TEST_P(SocialNotificationsViewTest, ATapMarksOnlyThatEntryAndOpensWhatItPointsTo)
{
    setNotifications(sample());
    SocialNotificationsScreen screen(dependencies(), window_.get());
    screen.resize(window_->size());
    window_->show();
    SocialNotificationsView* view = screen.view();
    EXPECT_EQ(view->countPillText(), u"4 mới"_s);
    EXPECT_EQ(view->allPill()->text(), u"Tất cả (7)"_s);
    EXPECT_EQ(view->unreadPill()->text(), u"Chưa đọc (4)"_s);
    EXPECT_FALSE(view->readAllButton()->isHidden());
    EXPECT_TRUE(screenshot(*window_, u"screen"_s));

    // A tap on the first row (not on its avatar).
    QListView* list = view->list();
    const QRect first = list->visualRect(view->model()->index(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.center().x(), first.top() + 20));
    EXPECT_EQ(opened_, QStringList{u"/posts/%24post_a?roomId=%21wall%3Ahs"_s});
    EXPECT_TRUE(holder().state().readNotificationIds.contains(u"a"_s));
    EXPECT_FALSE(holder().state().readNotificationIds.contains(u"b"_s));
    EXPECT_EQ(view->countPillText(), u"3 mới"_s);

    // The avatar opens the actor's profile without marking.
    const QRect second = list->visualRect(view->model()->index(1));
    const QRect avatar = view->delegate()->avatarRect(second);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, avatar.center());
    EXPECT_EQ(opened_.last(), u"/user/%40lan%3Ahs"_s);
    EXPECT_FALSE(holder().state().readNotificationIds.contains(u"b"_s));
}

TEST_P(SocialNotificationsViewTest, ThePanelReadsAllAsChangedRowsAndItsLinksCloseThePopover)
{
    setNotifications(sample());
    window_->show();
    SocialNotificationsPopover* popover = SocialNotificationsPopover::show(window_.get(), nullptr, dependencies());
    ASSERT_TRUE(popover);
    QTest::qWait(220); // the opening animation, so the picture shows the panel as it stays
    SocialNotificationsView* panel = popover->panel();
    EXPECT_EQ(popover->accessibleName(), u"Đóng thông báo Dadu vu"_s);
    EXPECT_EQ(panel->allPill()->text(), u"Tất cả"_s);
    EXPECT_EQ(panel->countPillText(), u"4"_s);
    EXPECT_TRUE(screenshot(*window_, u"popover"_s));

    QSignalSpy resets(panel->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(panel->model(), &QAbstractItemModel::dataChanged);
    panel->readAllButton()->click();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(panel->model()->lastChange().changed, 4);
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(holder().state().unreadNotificationsCount(), 0);
    EXPECT_TRUE(panel->readAllButton()->isHidden());
    EXPECT_TRUE(panel->countPillText().isEmpty());
    // "Đọc tất cả" leaves the popover open.
    EXPECT_TRUE(popover->isVisible());

    QPointer<SocialNotificationsPopover> open = popover;
    panel->footerLink()->click();
    EXPECT_EQ(opened_.last(), u"/notifications/social"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(open);
}

TEST_P(SocialNotificationsViewTest, TheBellOpensThePopoverFrom760PixelsWideElseTheFullScreen)
{
    setNotifications(sample());
    for (const int width : {759, 760}) {
        opened_.clear();
        window_->resize(width, 700);
        window_->show();
        QCoreApplication::processEvents();
        SocialNotificationsPopover* popover =
            SocialNotificationsPopover::openOrNavigate(window_.get(), nullptr, dependencies());
        if (width < 760) {
            EXPECT_FALSE(popover);
            EXPECT_EQ(opened_, QStringList{u"/notifications/social"_s});
        } else {
            ASSERT_TRUE(popover);
            EXPECT_TRUE(opened_.isEmpty());
            // A tap on a tile marks it, closes the popover and opens the post on the opener.
            QPointer<SocialNotificationsPopover> open = popover;
            popover->panel()->openEntry(sample().at(5));
            EXPECT_EQ(opened_, QStringList{u"/posts/%24post_f?roomId=%21wall%3Ahs"_s});
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(open);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, SocialNotificationsViewTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return info.param == ThemeMode::dark ? "Dark" : "Light"; });

} // namespace
} // namespace zv
