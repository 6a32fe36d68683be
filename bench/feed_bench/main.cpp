// The feed screen on a busy account after a restart: 3,000 posts (1 to 5 pictures of 1600x1200 each), 6,000
// comments and 200 stories, what the windows of 50 rooms give, held in the feed's sealed per-account cache files
// and the pictures in the sealed media cache; the real feed state holder over a real session of the local
// homeserver (the posts are the viewer's public posts, so every pass carries them), the real list model, post card
// painter and delegate of the feed screen, painted on the offscreen platform. Main-thread figures are processor
// time of the main thread (CLOCK_THREAD_CPUTIME_ID) unless they say wall time; the benchmark's own driving of the
// event loop waits for events rather than spinning, so it adds none. A turn of the main loop is one dispatch of
// what is pending (a wait for the next event is not part of it).
//
// Figures:
// - first_cards_ms (wall): from the screen's creation (the holder built with it reads the caches) to the end of the
//   first paint that shows post cards; cache_applied_ms: the part until the holder published the cached posts
//   (the head document's newest posts); full_cache_ms: until the whole cache was in the state;
//   full_cache_slice_ms: the longest wait of the main loop after the pictures until then and until the list shows it;
//   longest_slice_ms: the longest wait of the main loop meanwhile;
// - pictures_ms (wall): from then until every picture of the cards on the first screen is painted;
// - scroll_p50_ms, scroll_p99_ms, scroll_max_ms: page steps down the whole list, each a scroll and its repaint;
// - pass_ui_ms: a user refresh (a real pass over the homeserver, merged with the 3,000 posts shown and applied to
//   the list), main-thread time from its start to its end; pass_apply_ms (wall): the part the screen took to put
//   the merged state on the list; pass_changed_rows: rows it told as changed;
// - reaction_ms: a reaction on a card on screen, from the tap's action to the repainted row; reaction_apply_ms
//   (wall): the screen's part of it;
// - cache_write_stall_ms: the longest wait of the main loop while the posts cache that reaction started is written
//   (other work of the session may fall in it); cache_write_call_ms: the main-thread part of the write call;
// - growth_mb: resident memory after scrolling everything over resident memory before.
//
// Run: build the Release tree, start a homeserver, then (two free cores)
//   ZV_HOMESERVER_DIR=/tmp/zv-feed-bench-hs ZV_HOMESERVER_PORT=18682 scripts/homeserver start
//   ZV_HOMESERVER_DIR=/tmp/zv-feed-bench-hs taskset -c 9,10 build-release/bench/feed_bench 2>/dev/null
// Without ZV_HOMESERVER_DIR the figures are skipped.

#include "bench_application.h"
#include "bench_media_cache.h"
#include "bench_session_support.h"
#include "bench_statistics.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/media/cache/local_media_cache_service.h"
#include "features/social/models/feed_list_model.h"
#include "features/social/screens/feed_screen.h"
#include "features/social/state/feed_cache_store.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/widgets/feed_pictures.h"
#include "features/social/widgets/post_card_painter.h"
#include "platform/state/provider_container.h"
#include "tests/support/homeserver.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace zv::bench {
namespace {

constexpr int kPosts = 3000;
constexpr int kComments = 6000;
constexpr int kStories = 200;
constexpr int kRooms = 50;
constexpr int kDistinctPictures = 48;

double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

QString loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"?"_s;
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

// A photo-like picture: gradients, shapes and grain, so that it decodes as a camera picture does.
QByteArray photo(int seed)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 1600, 1200);
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 200, 120));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(quint32(seed + 1));
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 120 + random.bounded(120), 100 + random.bounded(150),
                                         120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(random.bounded(1600), random.bounded(1200)), 20 + random.bounded(200),
                            20 + random.bounded(160));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24)) - 12;
            const QRgb pixel = line[x];
            line[x] = qRgb(std::clamp(qRed(pixel) + grain, 0, 255), std::clamp(qGreen(pixel) + grain, 0, 255),
                           std::clamp(qBlue(pixel) + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QString pictureUrl(int index)
{
    return u"mxc://localhost/feed_bench_picture_"_s + QString::number(index % kDistinctPictures);
}

struct Seed
{
    QByteArray posts;
    QByteArray comments;
    QByteArray stories;
};

Seed seedFor(const QString& viewer, qint64 nowMs)
{
    nlohmann::ordered_json posts = nlohmann::ordered_json::array();
    nlohmann::ordered_json comments = nlohmann::ordered_json::object();
    nlohmann::ordered_json stories = nlohmann::ordered_json::array();
    int picture = 0;
    static const QStringList words{u"dự án"_s, u"phát hành"_s, u"cả nhóm"_s, u"cuối tuần"_s, u"khách hàng"_s,
                                   u"báo cáo"_s, u"cảm ơn"_s, u"buổi họp"_s, u"kế hoạch"_s, u"mọi người"_s};
    for (int i = 0; i < kPosts; ++i) {
        PostDto post;
        post.id = u"$feed_bench_post_"_s + QString::number(i);
        post.roomId = u"!feed_bench_room_"_s + QString::number(i % kRooms) + u":localhost"_s;
        post.author.id = viewer;
        post.author.matrixId = viewer;
        post.author.displayName = u"Người đăng bài"_s;
        QString text;
        for (int w = 0; w < 12 + (i * 7) % 60; ++w)
            text += words[(i + w * 3) % words.size()] + u' ';
        post.content = text.trimmed();
        const int count = 1 + i % 5;
        for (int p = 0; p < count; ++p)
            post.mediaUrls << pictureUrl(picture++);
        post.mediaTypes = QStringList(count, u"image"_s);
        post.likesCount = i % 13;
        post.commentsCount = 2;
        post.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((nowMs - qint64(i) * 90'000) * 1000);
        post.updatedAt = post.createdAt;
        posts.push_back(post.toJson());
    }
    for (int c = 0; c < kComments; ++c) {
        const int postIndex = c / 2;
        PostComment comment;
        comment.id = u"$feed_bench_comment_"_s + QString::number(c);
        comment.postId = u"$feed_bench_post_"_s + QString::number(postIndex);
        comment.authorId = u"@colleague_"_s + QString::number(c % 40) + u":localhost"_s;
        comment.authorName = u"Đồng nghiệp "_s + QString::number(c % 40);
        comment.content = u"Tuyệt vời, "_s + words[c % words.size()];
        comment.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((nowMs - qint64(postIndex) * 90'000 + 30'000) * 1000);
        comments[comment.postId.toStdString()].push_back(comment.toJson());
    }
    for (int s = 0; s < kStories; ++s) {
        StoryItem story;
        story.id = u"$feed_bench_story_"_s + QString::number(s);
        story.authorId = u"@colleague_"_s + QString::number(s % 40) + u":localhost"_s;
        story.authorName = u"Đồng nghiệp "_s + QString::number(s % 40);
        story.mediaUrl = s % 2 ? pictureUrl(s) : u"gradient:"_s + QString::number(s % 6);
        story.caption = u"Tin "_s + QString::number(s);
        story.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((nowMs - qint64(s) * 300'000) * 1000);
        stories.push_back(story.toJson());
    }
    return {QByteArray::fromStdString(posts.dump()), QByteArray::fromStdString(comments.dump()),
            QByteArray::fromStdString(stories.dump())};
}

// Runs the event loop until `done` holds or `limitMs` passed, one turn of the loop at a time (one dispatch of what
// is pending). When nothing is pending it waits for the next event instead of spinning, so that the main thread's
// processor time counts the program's work and not this loop's waiting. Returns the longest turn: the wall time of
// a turn that found work pending, the processor time of one that waited for it first (the wait is no stall).
double spinUntil(const std::function<bool()>& done, int limitMs = 60000)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer total;
    total.start();
    // Ends a wait now and then, so that `done` and the limit are read again.
    QTimer wake;
    wake.start(5);
    double longest = 0;
    while (!done() && total.elapsed() < limitMs) {
        QElapsedTimer turn;
        turn.start();
        if (dispatcher->processEvents(QEventLoop::AllEvents)) {
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
            continue;
        }
        const double start = threadMs();
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, threadMs() - start);
    }
    return longest;
}

bool firstScreenPicturesPainted(FeedScreen& screen)
{
    QListView* list = screen.list();
    const QRect visible = list->viewport()->rect();
    for (int row = 0; row < screen.model()->rowCount(); ++row) {
        const QModelIndex index = screen.model()->index(row);
        const QRect rect = list->visualRect(index);
        if (!rect.intersects(visible))
            continue;
        const PostDto* post = screen.model()->postAt(row);
        if (!post || post->mediaUrls.isEmpty())
            continue;
        const QRect box = screen.painter()->pictureRect(rect, *post, screen.model()->revisionAt(row));
        const qreal ratio = list->devicePixelRatioF();
        const QSize pixels(int(std::lround(box.width() * ratio)), int(std::lround(box.height() * ratio)));
        if (!screen.pictures()->picture(post->mediaUrls.first(), pixels)
            && !screen.pictures()->hasFailed(post->mediaUrls.first(), pixels))
            return false;
    }
    return true;
}

// The sealed store with what its writes cost the main thread: the part of each write() before it first waits
// (the snapshot it takes), and whether writes are under way.
class TimedCacheStore final : public FeedCacheStore
{
public:
    explicit TimedCacheStore(std::shared_ptr<FeedCacheStore> inner) : inner_(std::move(inner)) {}

    QCoro::Task<std::optional<QByteArray>> read(QString userId, QString key) override
    {
        auto reading = inner_->read(std::move(userId), std::move(key));
        co_return co_await std::move(reading);
    }
    QCoro::Task<void> write(QString userId, QString key, DocumentBuilder build) override
    {
        ++running;
        const double start = threadMs();
        auto writing = inner_->write(std::move(userId), std::move(key), std::move(build));
        longestCallMs = std::max(longestCallMs, threadMs() - start);
        co_await std::move(writing);
        --running;
        ++written;
    }
    QCoro::Task<void> remove(QString userId, QString key) override
    {
        auto removing = inner_->remove(std::move(userId), std::move(key));
        co_await std::move(removing);
    }

    int running = 0;
    int written = 0;
    double longestCallMs = 0;

private:
    std::shared_ptr<FeedCacheStore> inner_;
};

// A coroutine of its own: its arguments live in its frame.
QCoro::Task<void> refreshThenMark(FeedNotifier* holder, bool* done)
{
    auto running = holder->refresh();
    co_await std::move(running);
    *done = true;
}

void BM_FeedScreen(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR")) {
        state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR to a running one (see the header)");
        return;
    }
    const QString loadBefore = loadAverage();
    const test::TestUser user = await(test::registerUser(u"feed-bench"_s));
    const QString homeserver = test::homeserverUrl().toString();
    MatrixService::Dependencies dependencies;
    dependencies.defaultHomeserverUrl = homeserver;
    auto matrix = std::make_unique<MatrixService>(std::move(dependencies));
    await(matrix->initialize());
    await(matrix->loginWithPassword(homeserver, user.password, user.userId));
    if (!matrix->isLoggedIn()) {
        state.SkipWithError("sign-in failed");
        return;
    }
    MatrixService* session = matrix.get();
    auto rooms = std::make_unique<MatrixRoomServiceImpl>(*matrix, RoomServiceNeighbours{});
    rooms->setClientSource([session] { return session->currentClient(); });
    auto social = std::make_unique<MatrixSocialService>([session] { return session->currentClient(); });
    social->attachRoomService(rooms.get());

    // The caches as the last run left them: sealed files of the feed and of the media.
    QTemporaryDir folder;
    auto keys = std::make_shared<MemoryKeys>();
    auto sealed = std::make_shared<SealedFeedCacheStore>(folder.filePath(u"feed"_s), keys);
    auto caches = std::make_shared<TimedCacheStore>(sealed);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const Seed seed = seedFor(user.userId, nowMs);
    const auto key = [&user](const char* base) { return *FeedNotifier::keyFor(QString::fromLatin1(base), user.userId); };
    await(caches->write(user.userId, key("qvr_social_posts_cache_v5"), [bytes = seed.posts] { return bytes; }));
    // The head the holder writes with every posts cache: its newest posts, sealed on their own.
    await(caches->write(user.userId, key("qvr_social_posts_head_v1"), [bytes = seed.posts] {
        QList<PostDto> posts;
        for (const nlohmann::json& element : nlohmann::json::parse(bytes.cbegin(), bytes.cend()))
            posts.append(PostDto::fromJson(element));
        nlohmann::ordered_json head = nlohmann::ordered_json::array();
        for (const PostDto& post : FeedNotifier::headPosts(posts))
            head.push_back(post.toJson());
        const std::string text = head.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    }));
    await(caches->write(user.userId, key("qvr_social_comments_cache_v4"), [bytes = seed.comments] { return bytes; }));
    await(caches->write(user.userId, key("qvr_social_stories_cache_v4"), [bytes = seed.stories] { return bytes; }));
    {
        LocalMediaCacheService::Environment environment;
        environment.documentsFolder = [&folder] { return folder.filePath(u"media"_s); };
        environment.keys = keys;
        LocalMediaCacheService writer(environment);
        for (int i = 0; i < kDistinctPictures; ++i)
            await(writer.saveMediaBytes(pictureUrl(i), photo(i), user.userId));
    }
    // A new process's media cache: nothing in memory, the sealed files on disk.
    LocalMediaCacheService::Environment environment;
    environment.documentsFolder = [&folder] { return folder.filePath(u"media"_s); };
    environment.keys = keys;
    auto media = std::make_shared<LocalMediaCacheService>(environment);
    const QString userId = user.userId;

    setFeedNotifierDependencies([session, &social, caches] {
        FeedNotifierDependencies deps;
        deps.matrix = session;
        deps.social = social.get();
        deps.caches = caches;
        return deps;
    });
    malloc_trim(0);
    const qint64 residentBefore = residentBytes();

    for (auto _ : state) {
        platform::state::ProviderContainer providers;
        QWidget window;
        window.resize(1100, 900);
        window.show();
        QCoreApplication::processEvents();

        // -- restart to the first painted cards, then the first screen's pictures --
        QElapsedTimer wall;
        wall.start();
        QElapsedTimer sinceStart;
        sinceStart.start();
        bool painted = false;
        auto* screen = new FeedScreen({
            .providers = providers,
            .router = nullptr,
            .bottomBar = {},
            .fetchPicture = [media, userId](QString url) { return media->getMediaBytes(url, userId); },
            .canOpen = {},
            .openScreen = {},
            .viewerIdentity = {},
            .stories = nullptr,
            .nowMs = {},
            .languageCode = {},
        }, &window);
        screen->setGeometry(window.rect());
        screen->show();
        // When the holder publishes the cached posts (the caches read, unsealed and parsed).
        double cacheAppliedMs = 0;
        double fullCacheMs = 0;
        QObject::connect(&providers.read(feedProvider), &platform::state::StateHolderBase::changed, screen, [&] {
            if (cacheAppliedMs == 0 && !providers.read(feedProvider).state().posts.isEmpty())
                cacheAppliedMs = double(wall.nsecsElapsed()) / 1e6;
            if (fullCacheMs == 0 && providers.read(feedProvider).isCacheApplied())
                fullCacheMs = double(sinceStart.nsecsElapsed()) / 1e6;
        });
        const double longestSlice = spinUntil([&] {
            if (screen->model()->postCount() == 0)
                return false;
            screen->list()->viewport()->repaint();
            painted = true;
            return true;
        });
        const double firstCardsMs = double(wall.nsecsElapsed()) / 1e6;
        wall.restart();
        spinUntil([&] {
            screen->list()->viewport()->repaint();
            return firstScreenPicturesPainted(*screen);
        });
        const double picturesMs = double(wall.nsecsElapsed()) / 1e6;
        // The whole cache replaces the head's posts in the state and on the list: the longest wait of the main loop
        // until then.
        const double fullCacheSlice = spinUntil([&] {
            return fullCacheMs != 0
                && screen->model()->postCount() == int(providers.read(feedProvider).state().posts.size());
        }, 10000);
        // The rest of the rows laid out, as the list does in its batches.
        screen->list()->doItemsLayout();
        spinUntil([] { return false; }, 300);

        // -- a pass merged and applied --
        const double passStart = threadMs();
        bool passDone = false;
        FeedNotifier& holder = providers.read(feedProvider);
        auto refreshing = refreshThenMark(&holder, &passDone);
        spinUntil([&passDone] { return passDone; });
        screen->list()->viewport()->repaint();
        const double passUiMs = threadMs() - passStart;
        const double passApplyMs = screen->lastApplyMs();
        const int passChanged = screen->model()->lastChange().changed;

        // -- a reaction on a card on screen, and the stall of the cache write it starts --
        const QModelIndex top = screen->list()->indexAt(QPoint(screen->list()->viewport()->width() / 2, 300));
        const PostDto* shown = screen->model()->postAt(top.row());
        const QString postId = shown ? shown->id : screen->model()->postAt(screen->model()->blockCount())->id;
        spinUntil([&caches] { return caches->running == 0; }, 10000);
        caches->longestCallMs = 0;
        const int writtenBefore = caches->written;
        const double reactionStart = threadMs();
        auto reacting = holder.reactPost(postId, ReactionType::love);
        screen->list()->viewport()->repaint();
        const double reactionMs = threadMs() - reactionStart;
        const double reactionApplyMs = screen->lastApplyMs();
        // The longest turn of the main loop while the posts cache is written (the document is built and sealed
        // on a worker); other work of the session may fall in it too.
        const double writeStall = spinUntil([&caches, writtenBefore] {
            return caches->written > writtenBefore && caches->running == 0;
        }, 10000);
        const double writeCallMs = caches->longestCallMs;

        // -- page steps down the whole list --
        malloc_trim(0);
        const qint64 residentBeforeScroll = residentBytes();
        // Every row laid out first (the list lays out the rows below the first screen in batches while idle), so
        // the steps go down all posts.
        screen->list()->setLayoutMode(QListView::SinglePass);
        screen->list()->doItemsLayout();
        QCoreApplication::processEvents();
        QScrollBar* bar = screen->list()->verticalScrollBar();
        bar->setValue(0);
        std::vector<double> frames;
        while (bar->value() < bar->maximum()) {
            const double start = threadMs();
            bar->setValue(bar->value() + bar->pageStep());
            screen->list()->viewport()->repaint();
            frames.push_back(threadMs() - start);
            QCoreApplication::processEvents();
        }
        spinUntil([screen] { return screen->pictures()->pending() == 0; }, 10000);
        malloc_trim(0);
        const qint64 residentAfterScroll = residentBytes();

        state.counters["first_cards_ms"] = firstCardsMs;
        state.counters["cache_applied_ms"] = cacheAppliedMs;
        // The whole cache in the state (after the head's posts), from the screen's creation.
        state.counters["full_cache_ms"] = fullCacheMs;
        state.counters["full_cache_slice_ms"] = fullCacheSlice;
        state.counters["longest_slice_ms"] = longestSlice;
        state.counters["pictures_ms"] = picturesMs;
        state.counters["scroll_frames"] = double(frames.size());
        state.counters["scroll_p50_ms"] = percentile(frames, 0.5);
        state.counters["scroll_p99_ms"] = percentile(frames, 0.99);
        state.counters["scroll_max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
        state.counters["pass_ui_ms"] = passUiMs;
        state.counters["pass_changed_rows"] = passChanged;
        state.counters["reaction_ms"] = reactionMs;
        state.counters["cache_write_stall_ms"] = writeStall;
        state.counters["cache_write_call_ms"] = writeCallMs;
        state.counters["reaction_apply_ms"] = reactionApplyMs;
        state.counters["pass_apply_ms"] = passApplyMs;
        state.counters["growth_mb"] = double(residentAfterScroll - residentBeforeScroll) / (1024.0 * 1024.0);
        state.counters["resident_mb"] = double(residentAfterScroll - residentBefore) / (1024.0 * 1024.0);
        Q_UNUSED(painted);
        delete screen;
        setFeedNotifierDependencies({});
    }
    std::fprintf(stderr, "load before %s, after %s\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf("load average before: %s, after: %s\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    social.reset();
    rooms.reset();
}
BENCHMARK(BM_FeedScreen)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + u"/zv-feed-bench-XXXXXX"_s);
    zv::bench::useHomeAndHomeserver(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"ZentrivoBench"_s);
    QCoreApplication::setApplicationName(u"feed-bench"_s);
    zv::MatrixSocialService::configure({});
    zv::bench::BenchProgramOptions options;
    options.preferences = true;
    options.secureStorage = std::make_shared<zv::bench::MemorySecrets>();
    return zv::bench::runBenchmarkProgram(argc, argv, options);
}
