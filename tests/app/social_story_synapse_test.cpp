// The stories over a real account on the local homeserver, as the application wires them: media uploaded
// through the stories' services come back through the homeserver's authenticated media API (and nothing but the
// homeserver's or the web's media is read), and a text story published from the creation sheet reaches the
// server through the feed holder, leads the stories bar as the user's own, turns viewed when its viewer opens
// and goes when the viewer deletes it.
#include "app/social_story_adapter.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/stories/stories_bar.h"
#include "features/social/stories/story_creation_sheet.h"
#include "features/social/stories/story_viewer.h"
#include "host/services/registrations.h"
#include "platform/matrix/api/event_api.h"
#include "platform/services/service_names.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"

#include <QBuffer>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class StoriesOverAccount : public test::ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        installStoryServices(nullptr);
        setFeedNotifierDependencies({});
        providers_.invalidate(feedProvider);
        social_.reset();
        test::ShellOverAccountFixture::TearDown();
    }

    // The stories' services and the feed holder over the signed-in `service`.
    std::shared_ptr<SocialStoryAdapter> wire(MatrixService& service)
    {
        social_ = std::make_unique<MatrixSocialService>([&service] { return service.currentClient(); });
        MatrixSocialService* social = social_.get();
        setFeedNotifierDependencies([&service, social] {
            FeedNotifierDependencies dependencies;
            dependencies.matrix = &service;
            dependencies.social = social;
            return dependencies;
        });
        auto adapter = std::make_shared<SocialStoryAdapter>(service, &roomService(), providers_,
                                                            [this] { return &router(); });
        installStoryServices(adapter);
        return adapter;
    }

    std::unique_ptr<MatrixSocialService> social_;
};

QByteArray jpeg()
{
    QImage image(48, 64, QImage::Format_RGB32);
    image.fill(QColor(0x0EA5E9));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

TEST_F(StoriesOverAccount, MediaComeBackThroughTheHomeserverAndNothingElseIsRead)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"story-media"_s), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    auto adapter = wire(service);
    EXPECT_EQ(adapter->viewerId(), alice.userId);

    const QByteArray bytes = jpeg();
    const QString mxc = test::runTask(adapter->uploadFile(bytes, u"story.jpg"_s), 60s);
    ASSERT_TRUE(mxc.startsWith(u"mxc://"_s)) << mxc.toStdString();
    const QString download = adapter->mxcToHttpUrl(mxc);
    EXPECT_TRUE(download.startsWith(test::homeserverUrl().toString(QUrl::StripTrailingSlash))) << download.toStdString();
    EXPECT_EQ(test::runTask(adapter->fetchMedia(mxc), 60s), std::optional<QByteArray>(bytes));
    EXPECT_EQ(test::runTask(adapter->fetchMedia(download), 60s), std::optional<QByteArray>(bytes));
    for (const QString& refused : {u"file:///etc/hostname"_s, u"/etc/hostname"_s, u"blob:http://x/1"_s,
                                   u"mxc://localhost/doesnotexist"_s})
        EXPECT_EQ(test::runTask(adapter->fetchMedia(refused), 60s), std::nullopt) << refused.toStdString();
}

TEST_F(StoriesOverAccount, AStoryFromTheSheetLeadsTheBarTurnsViewedAndGoesWhenItsViewerDeletesIt)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"story-author"_s), 60s);
    MatrixService& service = signIn(alice);
    attachShell(service);
    auto adapter = wire(service);
    FeedNotifier& feed = providers_.read(feedProvider);

    QWidget window;
    window.resize(720, 900);
    window.show();
    StoriesBar bar(feed, &window);
    bar.setGeometry(0, 0, 720, StoriesBar::kHeight);
    bar.show();
    ASSERT_EQ(bar.list()->model()->rowCount(), 1);

    StoryCreationSheet* sheet = StoryCreationSheet::open(&window);
    ASSERT_TRUE(sheet);
    sheet->setTextMode(true);
    sheet->setGradientIndex(2);
    sheet->captionField()->setPlainText(u"Họp sprint lúc 9 giờ 🚀"_s);
    QTest::mouseClick(sheet->publishButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !feed.state().stories.isEmpty(); }, 60s));
    const StoryItem story = feed.state().stories.first();
    EXPECT_TRUE(story.id.startsWith(u'$')) << story.id.toStdString();
    EXPECT_EQ(story.mediaUrl, std::optional<QString>(u"gradient:2"_s));
    EXPECT_EQ(story.caption, std::optional<QString>(u"Họp sprint lúc 9 giờ 🚀"_s));
    EXPECT_TRUE(story.isMe);

    // The bar follows the holder: the user's own card right after the create card.
    ASSERT_TRUE(test::waitUntil([&] { return bar.list()->model()->rowCount() == 2; }, 5s));
    EXPECT_EQ(bar.list()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), u"Tin của bạn"_s);

    QTest::mouseClick(bar.list()->viewport(), Qt::LeftButton, {}, bar.cardRect(1).center());
    QPointer<StoryViewer> viewer = window.findChild<StoryViewer*>();
    ASSERT_TRUE(viewer);
    viewer->setManualTicks(true);
    ASSERT_TRUE(test::waitUntil([&] { return !feed.state().stories.isEmpty() && feed.state().stories.first().isViewed; }, 5s));
    EXPECT_TRUE(bar.groups().front().first().isViewed);

    ASSERT_TRUE(viewer->deleteButton()->isVisible());
    QTest::mouseClick(viewer->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntilDeleted(viewer, 60s));
    EXPECT_TRUE(feed.state().stories.isEmpty());
    EXPECT_EQ(bar.list()->model()->rowCount(), 1);
}

} // namespace
} // namespace zv
