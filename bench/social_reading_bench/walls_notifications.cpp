// The social activity list, a group wall and the social directory on the offscreen platform, over the real feed
// state holder, list models, painters and delegates:
// - popover_paint_ms (wall): 1,000 notifications in the feed state, from the popover's creation to the end of its
//   first paint (after a first, unmeasured popover over a few entries has loaded the fonts);
// - read_all_ms (wall): "Đọc tất cả" from the press to the end of the repaint, with the rows it told as changed
//   and the resets (none expected);
// - wall_paint_ms (wall): a wall over a feed of 3,000 posts (1,000 of them the wall's), from the screen's creation
//   to the end of its first paint; wall_rebuild_ms: a later feed change applied to it;
// - directory_keystroke_p50/p99/max_ms (wall): one keystroke in the directory over a colleague list of 5,000
//   (the local filter over the list, as the application's source filters the social service's kept colleague
//   list, the three lists and the repaint; the server lookups answer later and are not part of it).
//
// Run (Release tree, two free cores; the figures print on standard output with the machine's load):
//   cmake --build build-release --target social_walls_notifications_bench
//   taskset -c 13,14 build-release/bench/social_reading_bench/social_walls_notifications_bench

#include "core/theme/app_assets.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/theme/app_fonts.h"
#include "features/social/models/feed_list_model.h"
#include "features/social/notifications/social_notification_list.h"
#include "features/social/notifications/social_notifications_screen.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/walls/group_social_feed_screen.h"
#include "features/social/walls/group_wall_rules.h"
#include "features/social/walls/social_directory.h"
#include "features/social/walls/social_row_list.h"
#include "reading_bench_app.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/draggable_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv::bench {
namespace {

constexpr qint64 kNowMs = 1'767'000'000'000LL;
constexpr int kNotifications = 1000;
constexpr int kFeedPosts = 3000;
constexpr int kColleagues = 5000;

void spin(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

QList<SocialNotificationItem> notifications()
{
    static const char* types[] = {"reaction", "comment", "reply", "mention", "comment_reaction", "poll_vote"};
    static const char* emojis[] = {"❤️", "👍", "😮", "😆"};
    QList<SocialNotificationItem> items;
    for (int i = 0; i < kNotifications; ++i) {
        SocialNotificationItem item;
        item.id = u"$n"_s + QString::number(i);
        item.postId = u"$p"_s + QString::number(i % 200);
        item.roomId = u"!wall:hs"_s;
        item.actorId = u"@user"_s + QString::number(i % 150) + u":hs"_s;
        item.actorName = u"Đồng nghiệp "_s + QString::number(i % 150);
        item.type = QString::fromLatin1(types[i % 6]);
        item.emoji = QString::fromUtf8(emojis[i % 4]);
        if (i % 3 == 0)
            item.previewText = u"Mình thấy phần này rất hay, cả nhóm cùng xem lại trước buổi họp nhé 🙏 "_s
                + QString::number(i);
        if (i % 5 == 0)
            item.groupName = u"Phòng Kỹ thuật"_s;
        item.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((kNowMs - qint64(i) * 90'000) * 1000);
        items << item;
    }
    return items;
}

QList<PostDto> feedPosts()
{
    QList<PostDto> posts;
    posts.reserve(kFeedPosts);
    for (int i = 0; i < kFeedPosts; ++i) {
        PostDto post;
        post.id = u"$post"_s + QString::number(i);
        post.roomId = i % 3 == 0 ? u"!wall:hs"_s : u"!room"_s + QString::number(i % 40) + u":hs"_s;
        post.author.id = post.author.matrixId = u"@user"_s + QString::number(i % 150) + u":hs"_s;
        post.author.displayName = u"Đồng nghiệp "_s + QString::number(i % 150);
        post.content = u"Bài viết số "_s + QString::number(i)
            + u": cập nhật tiến độ dự án, lịch họp tuần tới và những việc cần chuẩn bị trước ngày phát hành."_s;
        post.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((kNowMs - qint64(i) * 600'000) * 1000);
        post.likesCount = i % 7;
        post.commentsCount = i % 4;
        posts << post;
    }
    return posts;
}

// The colleague index as the directory's local filter reads it.
class IndexDirectory final : public SocialDirectorySource
{
public:
    IndexDirectory()
    {
        people_.reserve(kColleagues);
        for (int i = 0; i < kColleagues; ++i)
            people_.push_back({u"@staff"_s + QString::number(i) + u":hs"_s,
                               u"Nhân viên "_s + QString::number(i) + (i % 2 ? u" Nguyễn"_s : u" Trần"_s), std::nullopt});
    }
    QString viewerId() const override { return u"@me:hs"_s; }
    std::vector<MatrixProfile> knownColleagues(const QString& query) override { return filterSocialPeople(people_, query); }
    std::vector<socialpages::SocialPageSummary> joinedPages(const QString&) override { return {}; }
    std::vector<RoomInfo> joinedGroups(const QString&) override { return {}; }
    // The server's answers come later, as a homeserver's do: they are not part of a keystroke.
    QCoro::Task<std::vector<socialpages::SocialPageSummary>> discoverPages(QString) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        co_return std::vector<socialpages::SocialPageSummary>();
    }
    QCoro::Task<QList<MatrixProfile>> searchUsers(QString) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        co_return QList<MatrixProfile>();
    }
    QCoro::Task<bool> followOrJoinPage(QString) override { co_return false; }
    QCoro::Task<QString> createPage(MatrixSocialService::NewSocialPage) override { co_return QString(); }

private:
    std::vector<MatrixProfile> people_;
};

int run()
{
    QWidget window;
    window.resize(1280, 900);
    window.show();
    spin(5);
    platform::state::ProviderContainer providers;
    MatrixSocialService social([]() -> matrix::Client* { return nullptr; });
    FeedNotifier& feed = providers.read(feedProvider);

    // The popover over 1,000 notifications.
    const QList<SocialNotificationItem> items = notifications();
    QSet<QString> none;
    feed.set(feed.state().copyWith({.readNotificationIds = none}));
    SocialNotificationsDependencies deps;
    deps.providers = &providers;
    deps.open = [](QWidget*, const SocialNotificationTarget&) {};
    deps.openFullScreen = [](QWidget*) {};
    deps.people.resolveName = [](const QString& id) { return id; };
    deps.nowMs = [] { return kNowMs; };
    // The application has drawn text before the bell is pressed: the fonts (emoji included) are loaded once by a
    // first popover over a few entries, which is not measured.
    feed.set(feed.state().copyWith({.notifications = items.mid(0, 12)}));
    SocialNotificationsPopover::show(&window, nullptr, deps)->close();
    window.repaint();
    spin(10);
    feed.set(feed.state().copyWith({.notifications = items}));
    QElapsedTimer wall;
    wall.start();
    SocialNotificationsPopover* popover = SocialNotificationsPopover::show(&window, nullptr, deps);
    const double popoverBuild = double(wall.nsecsElapsed()) / 1e6;
    window.repaint();
    const double popoverPaint = double(wall.nsecsElapsed()) / 1e6;
    spin(30); // the opening animation ends
    SocialNotificationListModel* model = popover->panel()->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    wall.restart();
    popover->panel()->readAllButton()->click();
    window.repaint();
    const double readAll = double(wall.nsecsElapsed()) / 1e6;
    const int changedRows = model->lastChange().changed;
    popover->close();
    spin(5);

    // A wall over the feed.
    auto services = std::make_shared<SocialWallServices>();
    services->providers = &providers;
    services->social = &social;
    services->nowMs = [] { return kNowMs; };
    services->canOpen = [](const QString&) { return true; };
    services->openScreen = [](QWidget*, const QString&, const QVariantMap&) {};
    QList<PostDto> posts = feedPosts();
    feed.set(feed.state().copyWith({.posts = posts}));
    wall.restart();
    auto* screen = new GroupSocialFeedScreen(services, {u"!wall:hs"_s, u"Nhóm Dự án"_s, true, std::nullopt}, &window);
    screen->setGeometry(window.rect());
    screen->show();
    window.repaint();
    const double wallPaint = double(wall.nsecsElapsed()) / 1e6;
    const int wallPosts = screen->model()->postCount();
    spin(10);
    posts[0].likesCount += 1;
    wall.restart();
    feed.set(feed.state().copyWith({.posts = posts}));
    window.repaint();
    const double wallRebuild = double(wall.nsecsElapsed()) / 1e6;
    delete screen;
    spin(5);

    // The directory over 5,000 colleagues, one keystroke at a time.
    auto index = std::make_shared<IndexDirectory>();
    SocialDirectorySheet* directory = SocialDirectorySheet::open(&window, services, index, 0);
    spin(10);
    window.repaint();
    const QString typed = u"nhân viên 12"_s;
    std::vector<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        directory->searchField()->clear();
        spin(2);
        for (int i = 1; i <= typed.size(); ++i) {
            wall.restart();
            directory->searchField()->setText(typed.left(i));
            window.repaint();
            keystrokes.push_back(double(wall.nsecsElapsed()) / 1e6);
            // Between keystrokes the late answers of the older texts arrive (and are dropped).
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 60)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    directory->sheet()->dismiss();
    spin(5);

    std::printf("social_walls_notifications_bench: %d notifications, a wall of %d posts over a feed of %d, a directory of %d colleagues\n",
        kNotifications, wallPosts, kFeedPosts, kColleagues);
    std::printf("  popover_paint_ms            %8.2f   (<= 50; built in %.2f)\n", popoverPaint, popoverBuild);
    std::printf("  read_all_ms                 %8.2f   (<= 16; rows changed %d, resets %d)\n", readAll, changedRows,
        int(resets.count()));
    std::printf("  wall_paint_ms               %8.2f   (<= 50)\n", wallPaint);
    std::printf("  wall_rebuild_ms             %8.2f\n", wallRebuild);
    std::printf("  directory_keystroke_p50_ms  %8.2f\n", percentile(keystrokes, 0.5));
    std::printf("  directory_keystroke_p99_ms  %8.2f   (<= 16)\n", percentile(keystrokes, 0.99));
    std::printf("  directory_keystroke_max_ms  %8.2f\n", *std::max_element(keystrokes.begin(), keystrokes.end()));
    std::printf("  load average                %s\n", qPrintable(loadAverage()));
    return 0;
}

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    return zv::bench::runReadingBench(argc, argv, "zv-walls-bench", zv::bench::run);
}
