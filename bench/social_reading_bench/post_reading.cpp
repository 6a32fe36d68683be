// The post reading screens over one busy post: 2,000 comments in 400 threads (each root with four replies, one of
// them a reply to a reply) from 120 authors whose avatars are real pictures served on the loopback, held in the
// real feed state holder; the real post detail and comments screens with their painted comment lists, on the
// offscreen platform. Main-thread figures are processor time of the main thread (CLOCK_THREAD_CPUTIME_ID) unless
// they say wall time.
//
// Figures (each screen at 900x820):
// - detail_first_paint_ms (wall): from the screen's creation (the post and its comments in the state) to the end of
//   its first paint, in a process that has shown a screen before; detail_cold_first_paint_ms: the same as the
//   process's very first screen (fonts, style sheets and glyphs met for the first time);
// - highlight_scroll_start_ms (wall): the screen open on a comment the state does not hold yet (a reply in the
//   300th thread); from the state that brings it to the start of the scroll animation that puts it at 28 %;
// - detail_scroll_p50_ms, detail_scroll_p99_ms, detail_scroll_max_ms: every thread expanded, half-page steps down
//   the whole list, each a scroll and its repaint;
// - comments_first_paint_ms (wall), comments_scroll_p50_ms, _p99_ms, _max_ms: the same for the comments page;
// - resident_growth_mb: resident memory after both screens scrolled everything (avatars painted) over resident
//   memory before the first screen was made.
//
// Run (Release tree, two free cores; the figures print on standard output with the machine's load):
//   BUILD_TYPE=Release ZV_BUILD_DIR=build-release bash scripts/build   (or the target social_reading_bench alone)
//   taskset -c 13,14 build-release/bench/social_reading_bench/social_reading_bench

#include "bench_session_support.h"
#include "bench_statistics.h"

#include "core/theme/theme_controller.h"
#include "features/social/post_detail/comment_list_view.h"
#include "features/social/post_detail/post_comments_screen.h"
#include "features/social/post_detail/post_detail_screen.h"
#include "features/social/state/feed_notifier.h"
#include "reading_bench_app.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <time.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace zv::bench {
namespace {

constexpr int kRoots = 400;
constexpr int kRepliesPerRoot = 4;
constexpr int kAuthors = 120;
constexpr qint64 kNowMs = 1'767'000'000'000LL;
const QString kPostId = u"$bench-post"_s;

double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Avatar pictures on the loopback: any path answers with a 256x256 JPEG of the author's colour.
class AvatarServer : public QTcpServer
{
public:
    AvatarServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    const int seed = int(qHash(request.split(' ').value(1)) % 360);
                    QImage image(256, 256, QImage::Format_RGB32);
                    image.fill(QColor::fromHsv(seed, 150, 200));
                    QPainter painter(&image);
                    painter.setBrush(QColor::fromHsv((seed + 180) % 360, 120, 240));
                    painter.drawEllipse(QPoint(128, 100), 60, 60);
                    painter.end();
                    QByteArray body;
                    QBuffer buffer(&body);
                    buffer.open(QIODevice::WriteOnly);
                    image.save(&buffer, "JPEG", 85);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString urlOf(int author) const
    {
        return u"http://127.0.0.1:"_s + QString::number(serverPort()) + u"/avatar/"_s + QString::number(author);
    }
};

MicroDateTime minutesAgo(int minutes)
{
    return MicroDateTime::fromMicrosecondsSinceEpoch((kNowMs - qint64(minutes) * 60'000) * 1000);
}

PostComment makeComment(const AvatarServer& avatars, int index, const std::optional<QString>& parent, int age)
{
    const int author = index % kAuthors;
    PostComment comment;
    comment.id = u"$c"_s + QString::number(index);
    comment.postId = kPostId;
    comment.authorId = u"@author"_s + QString::number(author) + u":localhost"_s;
    comment.authorName = u"Đồng nghiệp "_s + QString::number(author);
    comment.authorAvatar = avatars.urlOf(author);
    comment.content = u"Ý kiến số "_s + QString::number(index)
        + (index % 3 == 0 ? u" — một bình luận dài hơn, kể lại cả buổi họp sáng nay và những việc còn lại "
                            u"cho tuần sau, để dòng chữ phải ngắt vài lần trong bong bóng."_s
                          : u" rất hay."_s);
    comment.replyToCommentId = parent;
    if (parent)
        comment.replyToAuthorName = u"Đồng nghiệp "_s + QString::number((index - 1) % kAuthors);
    comment.createdAt = minutesAgo(age);
    comment.likesCount = index % 5;
    return comment;
}

QList<PostComment> makeComments(const AvatarServer& avatars)
{
    QList<PostComment> comments;
    comments.reserve(kRoots * (1 + kRepliesPerRoot));
    int index = 0;
    for (int root = 0; root < kRoots; ++root) {
        const int rootIndex = index++;
        comments << makeComment(avatars, rootIndex, std::nullopt, 100000 - root * 20);
        QString previous = u"$c"_s + QString::number(rootIndex);
        for (int reply = 0; reply < kRepliesPerRoot; ++reply) {
            const int replyIndex = index++;
            // The third reply answers the second: a chain that still belongs to the root's thread.
            const QString parent = reply == 2 ? previous : u"$c"_s + QString::number(rootIndex);
            comments << makeComment(avatars, replyIndex, parent, 100000 - root * 20 - reply - 1);
            previous = u"$c"_s + QString::number(replyIndex);
        }
    }
    return comments;
}

PostDto makePost()
{
    PostDto post;
    post.id = kPostId;
    post.author.id = u"@author1:localhost"_s;
    post.author.matrixId = post.author.id;
    post.author.displayName = u"Đồng nghiệp 1"_s;
    post.content = u"Tổng kết quý: cảm ơn mọi người, hãy để lại góp ý cho quý sau!"_s;
    post.createdAt = minutesAgo(200000);
    post.updatedAt = post.createdAt;
    post.likesCount = 42;
    post.commentsCount = kRoots * (1 + kRepliesPerRoot);
    post.roomId = u"!wall:localhost"_s;
    return post;
}

// The session as the screens read it: the viewer, and nothing fetched.
class BenchReadingServices final : public PostReadingServices
{
public:
    QString viewerId() const override { return u"@viewer:localhost"_s; }
    std::optional<MatrixProfile> cachedOwnProfile() const override { return std::nullopt; }
    QCoro::Task<std::optional<MatrixProfile>> fetchOwnProfile() override { co_return std::nullopt; }
    QCoro::Task<QString> uploadFile(QByteArray, QString) override { co_return QString(); }
    QString mxcToHttpUrl(const QString& mxc) const override { return mxc; }
    std::vector<MatrixProfile> knownColleagues(const std::optional<QString>&, const QString&) override { return {}; }
    std::optional<QString> cachedDisplayName(const QString&) override { return std::nullopt; }
    std::optional<QString> cachedAvatarUrl(const QString&) override { return std::nullopt; }
    QString resolveUserDisplayName(const QString& userId) override { return userId; }
    QMap<QString, QString> postReactors(const QString&) const override { return {}; }
    std::optional<std::pair<QString, QString>> memberOf(const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    std::optional<QString> activePostId() const override { return active_; }
    void setActivePostId(std::optional<QString> postId) override { active_ = std::move(postId); }
    void pickImage(std::function<void(std::optional<PickedCommentImage>)> done) override { done(std::nullopt); }

private:
    std::optional<QString> active_;
};

void spin(int rounds = 3)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

struct ScrollFigures
{
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

// Half-page steps from the top to the bottom, each a scroll and its repaint; the avatars asked for on the way are
// let in before the next step.
ScrollFigures scrollAll(CommentListView* list)
{
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    list->viewport()->repaint();
    std::vector<double> frames;
    const int step = std::max(1, list->viewport()->height() / 2);
    while (bar->value() < bar->maximum()) {
        const double start = threadMs();
        bar->setValue(bar->value() + step);
        list->viewport()->repaint();
        frames.push_back(threadMs() - start);
        spin(2);
    }
    return {percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0)};
}

void waitFor(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int run()
{
    AvatarServer avatars;
    platform::state::ProviderContainer providers;
    ThemeController theme(providers);
    FeedNotifier& feed = providers.read(feedProvider);
    const PostDto post = makePost();
    const QList<PostComment> comments = makeComments(avatars);
    const QString highlighted = comments.at(300 * (1 + kRepliesPerRoot) + 3).id;
    QList<PostComment> withoutHighlight = comments;
    withoutHighlight.removeIf([&](const PostComment& comment) { return comment.id == highlighted; });

    auto services = std::make_shared<BenchReadingServices>();
    const auto dependencies = [&] {
        return PostScreenDependencies{
            .providers = providers,
            .router = nullptr,
            .services = services,
            .fetchPicture = {},
            .canOpen = [](const QString&) { return false; },
            .openScreen = {},
            .pop = [] {},
            .nowMs = [] { return kNowMs; },
            .videos = nullptr,
        };
    };
    QWidget window;
    window.resize(900, 820);
    window.show();
    spin();
    const qint64 residentBefore = residentBytes();

    // Detail: first paint over the whole post, as the first screen of the process (fonts, styles and glyphs met
    // for the first time) and again once the process has shown one.
    feed.set(feed.state().copyWith({.posts = QList<PostDto>{post},
        .commentsByPost = QHash<QString, QList<PostComment>>{{kPostId, comments}}}));
    QElapsedTimer wall;
    const auto firstPaint = [&] {
        wall.restart();
        auto* shown = new PostDetailScreen(dependencies(), kPostId, std::nullopt, std::nullopt, &window);
        shown->setGeometry(window.rect());
        shown->show();
        shown->list()->doItemsLayout();
        shown->repaint();
        const double ms = double(wall.nsecsElapsed()) / 1e6;
        spin(10);
        delete shown;
        return ms;
    };
    const double detailColdPaint = firstPaint();
    const double detailFirstPaint = firstPaint();

    // Detail: the highlighted comment arrives after the screen opened.
    feed.set(feed.state().copyWith(
        {.commentsByPost = QHash<QString, QList<PostComment>>{{kPostId, withoutHighlight}}}));
    auto* detail = new PostDetailScreen(dependencies(), kPostId, highlighted, std::nullopt, &window);
    detail->setGeometry(window.rect());
    detail->show();
    spin(10);
    wall.restart();
    feed.set(feed.state().copyWith({.commentsByPost = QHash<QString, QList<PostComment>>{{kPostId, comments}}}));
    waitFor([&] { return detail->list()->isScrollAnimating() || detail->didScrollToHighlight(); });
    const double highlightStart = double(wall.nsecsElapsed()) / 1e6;
    waitFor([&] { return !detail->list()->isScrollAnimating(); });
    for (int root = 0; root < kRoots; ++root) {
        const QString id = comments.at(root * (1 + kRepliesPerRoot)).id;
        if (!detail->expandedRootIds().contains(id))
            detail->toggleReplies(id);
    }
    detail->list()->doItemsLayout();
    const ScrollFigures detailScroll = scrollAll(detail->list());
    delete detail;

    // Comments page.
    wall.restart();
    auto* page = new PostCommentsScreen(dependencies(), kPostId, &window);
    page->setGeometry(window.rect());
    page->show();
    page->list()->doItemsLayout();
    page->repaint();
    const double commentsFirstPaint = double(wall.nsecsElapsed()) / 1e6;
    spin(10);
    for (int root = 0; root < kRoots; ++root)
        page->toggleReplies(comments.at(root * (1 + kRepliesPerRoot)).id);
    page->list()->doItemsLayout();
    const ScrollFigures commentsScroll = scrollAll(page->list());
    spin(20);
    const qint64 residentAfter = residentBytes();
    delete page;

    std::printf("social_reading_bench post reading: %d comments in %d threads, %d authors with avatars\n",
        int(comments.size()), kRoots, kAuthors);
    std::printf("  detail_first_paint_ms       %8.2f   (<= 100)\n", detailFirstPaint);
    std::printf("  detail_cold_first_paint_ms  %8.2f   (the process's first screen)\n", detailColdPaint);
    std::printf("  highlight_scroll_start_ms   %8.2f   (<= 100)\n", highlightStart);
    std::printf("  detail_scroll_p50_ms        %8.3f\n", detailScroll.p50);
    std::printf("  detail_scroll_p99_ms        %8.3f   (<= 8)\n", detailScroll.p99);
    std::printf("  detail_scroll_max_ms        %8.3f\n", detailScroll.max);
    std::printf("  comments_first_paint_ms     %8.2f   (<= 100)\n", commentsFirstPaint);
    std::printf("  comments_scroll_p50_ms      %8.3f\n", commentsScroll.p50);
    std::printf("  comments_scroll_p99_ms      %8.3f   (<= 8)\n", commentsScroll.p99);
    std::printf("  comments_scroll_max_ms      %8.3f\n", commentsScroll.max);
    std::printf("  resident_growth_mb          %8.2f   (<= 30)\n",
        double(residentAfter - residentBefore) / (1024.0 * 1024.0));
    std::printf("  load average                %s\n", qPrintable(loadAverage()));
    return 0;
}

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    return zv::bench::runReadingBench(argc, argv, "zv-reading-bench", zv::bench::run);
}
