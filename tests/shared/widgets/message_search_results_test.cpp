// The message search result list over a real client and its SQLite store: rooms whose stored events reach
// their creation are searched in full on the device. The fault server stands in for the homeserver only for
// the history pages the real one will not give on demand (a failed page, an `end` equal to the token sent).
#include "shared/widgets/message_search_results.h"

#include "core/matrix/providers/message_search_providers.h"
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "tests/shared/widgets/widget_test_support.h"
#include "tests/support/event_json.h"
#include "tests/support/fault_server.h"
#include "tests/support/message_search_seeding.h"
#include "tests/support/offline_client.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv {
namespace {

const std::string kAlice = "@alice:example.org";
const std::string kBob = "@bob:example.org";

using test::event;
using test::historyPage;
using test::historyPath;
using test::idsOf;
using test::kHistoryRoom;
using test::text;

class MessageSearchResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        platform::setRegistry(&registry_);
        client_ = test::openOfflineClient(folder_.filePath(u"store.db"_s), server_.url(u"/"_s), QString::fromStdString(kAlice),
                                          u"message search results test"_s);
        service_ = makeService();
        providers_.overrideWith(messageSearchServiceProvider,
                                [this](platform::state::Ref&) { return service_; });
    }

    void TearDown() override
    {
        results_.reset();
        service_.reset();
        test::runTask(client_->dispose());
        platform::setRegistry(nullptr);
    }

    std::shared_ptr<MessageSearchService> makeService()
    {
        return std::make_shared<MessageSearchService>(*client_, [] { return false; });
    }

    // A joined room whose store reaches its creation: `count` messages "họp nhóm <i>", one a minute apart,
    // ending `newestAgo` before now.
    QString seedRoom(const QString& roomId, const QString& name, int count, qint64 newestAgo = 60'000)
    {
        test::joinSeededRoom(*client_, roomId, name, kAlice);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        json timeline = json::array({event("$create" + roomId.toStdString(), kAlice, 1000,
                                           {{"room_version", "10"}}, "m.room.create")});
        for (int i = 0; i < count; ++i) {
            const qint64 ts = now - newestAgo - qint64(count - 1 - i) * 60'000;
            timeline.push_back(event("$" + roomId.mid(1, 4).toStdString() + std::to_string(i), kBob, ts,
                                     text("Họp nhóm " + std::to_string(i) + " lúc chín giờ")));
        }
        client_->store().events().appendEvents(roomId, timeline);
        return roomId;
    }

    // A room of which the store holds only the newest event, its history behind the token "t0".
    QString seedHistoryRoom(qint64 newestTs = 5000) { return test::seedHistoryRoom(*client_, kAlice, newestTs); }

    MessageSearchResults& show(MessageSearchResults::Options options)
    {
        results_ = std::make_unique<MessageSearchResults>(providers_, std::move(options));
        results_->resize(420, 640);
        results_->show();
        return *results_;
    }

    // Waits for the search under way (debounce included) to settle.
    bool settled()
    {
        return test::waitUntil([&] { return !results_->isLoading(); }, 10s);
    }

    static bool shown(const QWidget* widget) { return widget && widget->isVisible(); }

    bool textShown(const QString& text) const
    {
        for (const QLabel* label : results_->findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisible())
                return true;
        }
        return false;
    }

    platform::PlatformRegistry registry_;
    QTemporaryDir folder_;
    test::FaultServer server_;
    std::unique_ptr<matrix::Client> client_;
    std::shared_ptr<MessageSearchService> service_;
    platform::state::ProviderContainer providers_;
    std::unique_ptr<MessageSearchResults> results_;
};

TEST_F(MessageSearchResultsTest, OneCharacterShowsTheHintAndASecondStartsOneSearchAfterThePause)
{
    seedRoom(u"!team:example.org"_s, u"Nhóm dự án"_s, 3);
    MessageSearchResults& results = show({.query = u" h "_s});
    QSignalSpy started(&results, &MessageSearchResults::searchStarted);
    QTest::qWait(MessageSearchResults::kDebounceMs + 150);
    EXPECT_TRUE(textShown(u"Nhập ít nhất 2 ký tự để tìm tin nhắn"_s));
    EXPECT_FALSE(results.isLoading());
    EXPECT_EQ(started.count(), 0);

    // Typing "họp" a letter at a time, faster than the pause: one search, for the final text.
    QElapsedTimer typing;
    typing.start();
    results.setQuery(u"h"_s);
    results.setQuery(u"họ"_s);
    results.setQuery(u"họp"_s);
    EXPECT_FALSE(textShown(u"Nhập ít nhất 2 ký tự để tìm tin nhắn"_s));
    EXPECT_TRUE(results.isLoading());
    ASSERT_TRUE(test::waitUntil([&] { return started.count() > 0; }, 5s));
    EXPECT_GE(typing.elapsed(), MessageSearchResults::kDebounceMs);
    ASSERT_TRUE(settled());
    QTest::qWait(MessageSearchResults::kDebounceMs);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toString(), u"họp"_s);
    EXPECT_EQ(results.hits().size(), 3);
}

TEST_F(MessageSearchResultsTest, AllRoomsListsTheNewestHitsUpToTheLimitTitledByRoom)
{
    seedRoom(u"!team:example.org"_s, u"Nhóm dự án"_s, 4, 60'000);
    seedRoom(u"!ops:example.org"_s, u"Vận hành"_s, 4, 30'000);
    MessageSearchResults& results = show({.query = u"hop nhom"_s, .limit = 5});
    ASSERT_TRUE(settled());
    EXPECT_TRUE(textShown(u"Tin nhắn"_s));
    ASSERT_EQ(results.hits().size(), 5);
    for (int i = 1; i < results.hits().size(); ++i)
        EXPECT_GE(results.hits()[i - 1].timestamp, results.hits()[i].timestamp);
    EXPECT_EQ(results.hits().front().roomId, u"!ops:example.org"_s);
    EXPECT_TRUE(results.isPartial());
    EXPECT_TRUE(textShown(u"Kết quả có thể chưa đầy đủ: chỉ tìm trong dữ liệu trên thiết bị."_s));
    EXPECT_FALSE(shown(results.olderButton()));

    const QModelIndex first = results.model()->index(0, 0);
    EXPECT_EQ(first.data(MessageSearchHitsModel::TitleRole).toString(), u"Vận hành · bob"_s);
    EXPECT_EQ(first.data(MessageSearchHitsModel::KeyRole).toString(),
              u"search-!ops:example.org-"_s + results.hits().front().eventId);
}

TEST_F(MessageSearchResultsTest, NothingFoundSaysSo)
{
    seedRoom(u"!team:example.org"_s, u"Nhóm dự án"_s, 2);
    MessageSearchResults& results = show({.query = u"sinh nhật"_s, .roomId = u"!team:example.org"_s});
    ASSERT_TRUE(settled());
    EXPECT_TRUE(results.hasSearched());
    EXPECT_TRUE(textShown(u"Không tìm thấy tin nhắn phù hợp"_s));
    EXPECT_FALSE(textShown(u"Tin nhắn"_s)); // a room search has no heading
    EXPECT_FALSE(shown(results.olderButton())); // the whole room was on the device
}

TEST_F(MessageSearchResultsTest, ARoomSearchPagesBackUntilTheServerRepeatsItsToken)
{
    const QString roomId = seedHistoryRoom();
    server_.onEach(historyPath(), {
        historyPage(json::array({event("$h2", kAlice, 4000, text("lịch họp tháng hai"))}), "t1"),
        test::FaultReply::body(500, R"({"errcode":"M_UNKNOWN","error":"boom"})", "application/json"),
        historyPage(json::array({event("$h1", kAlice, 3000, text("lịch họp tháng một"))}), "t1"),
    });
    MessageSearchResults& results = show({.query = u"lich hop"_s, .roomId = roomId});
    ASSERT_TRUE(settled());
    EXPECT_EQ(idsOf(results.hits()), (QStringList{u"$newest"_s, u"$h2"_s}));
    EXPECT_EQ(results.model()->index(0, 0).data(MessageSearchHitsModel::TitleRole).toString(), u"alice"_s);
    ASSERT_TRUE(shown(results.olderButton()));

    // A failed page keeps what was found and offers to try the older page again.
    QTest::mouseClick(results.olderButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return results.hasFailed(); }, 10s));
    EXPECT_TRUE(textShown(u"Không thể tìm tin nhắn. Vui lòng thử lại."_s));
    EXPECT_EQ(idsOf(results.hits()), (QStringList{u"$newest"_s, u"$h2"_s}));

    QTest::mouseClick(results.retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !results.isLoading() && !results.hasFailed(); }, 10s));
    EXPECT_FALSE(textShown(u"Không thể tìm tin nhắn. Vui lòng thử lại."_s));
    EXPECT_EQ(idsOf(results.hits()), (QStringList{u"$newest"_s, u"$h2"_s, u"$h1"_s}));
    // That page's `end` was the token it was asked with: nothing older is offered.
    EXPECT_TRUE(results.isExhausted());
    EXPECT_FALSE(shown(results.olderButton()));
    EXPECT_EQ(server_.requests().size(), 3);
}

TEST_F(MessageSearchResultsTest, WithoutASearchServiceItFailsUntilOneComes)
{
    seedRoom(u"!team:example.org"_s, u"Nhóm dự án"_s, 2);
    auto kept = std::exchange(service_, nullptr); // signed out
    MessageSearchResults& results = show({.query = u"họp"_s});
    ASSERT_TRUE(test::waitUntil([&] { return results.hasFailed(); }, 5s));
    EXPECT_TRUE(textShown(u"Không thể tìm tin nhắn. Vui lòng thử lại."_s));
    EXPECT_TRUE(shown(results.retryButton()));
    QTest::mouseClick(results.retryButton(), Qt::LeftButton);
    EXPECT_TRUE(results.hasFailed());

    service_ = kept; // signed in again: the provider gives a service
    providers_.invalidate(messageSearchServiceProvider);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(results.hasFailed());
    EXPECT_EQ(results.hits().size(), 2);
}

TEST_F(MessageSearchResultsTest, ANewSearchServiceRestartsTheSearchFromScratch)
{
    seedRoom(u"!team:example.org"_s, u"Nhóm dự án"_s, 2);
    MessageSearchResults& results = show({.query = u"họp"_s});
    ASSERT_TRUE(settled());
    ASSERT_EQ(results.hits().size(), 2);
    QSignalSpy started(&results, &MessageSearchResults::searchStarted);

    service_ = makeService(); // what an account switch does to the provider
    providers_.invalidate(messageSearchServiceProvider);
    EXPECT_TRUE(results.hits().isEmpty());
    EXPECT_TRUE(results.isLoading());
    ASSERT_TRUE(settled());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(results.hits().size(), 2);
}

TEST_F(MessageSearchResultsTest, ClickingAHitHandsItOver)
{
    seedRoom(u"!team:example.org"_s, u"Nhóm dự án"_s, 2);
    std::optional<MessageSearchHit> chosen;
    MessageSearchResults& results =
        show({.query = u"nhóm 1"_s, .onSelect = [&](const MessageSearchHit& hit) { chosen = hit; }});
    ASSERT_TRUE(settled());
    ASSERT_EQ(results.hits().size(), 1);
    const QRect row = results.listView()->visualRect(results.model()->index(0, 0));
    QTest::mouseClick(results.listView()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->eventId, results.hits().front().eventId);
    EXPECT_EQ(chosen->roomId, u"!team:example.org"_s);
}

TEST_F(MessageSearchResultsTest, InAPageThatScrollsAsAWholeTheListIsAsTallAsItsRows)
{
    seedRoom(u"!team:example.org"_s, u"Nhóm dự án"_s, 3);
    MessageSearchResults& results = show({.query = u"họp"_s, .growWithContent = true});
    ASSERT_TRUE(settled());
    ASSERT_EQ(results.hits().size(), 3);
    EXPECT_EQ(results.listView()->height(), 3 * MessageSearchHitDelegate::kRowHeight);
    EXPECT_FALSE(results.listView()->verticalScrollBar()->isVisible());
    results.setQuery(u"không có gì như vậy"_s);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(results.listView()->isVisible());
}

class MessageSearchResultsScreenshots : public MessageSearchResultsTest,
                                        public ::testing::WithParamInterface<const char*> {};

// Hits of an all-rooms search with the partial note, a room search with older results, nothing found, and a
// failure, side by side in one theme.
TEST_P(MessageSearchResultsScreenshots, RenderStatesToPng)
{
    seedRoom(u"!team:example.org"_s, u"Nhóm dự án Sao Mai"_s, 3, 5 * 60'000);
    seedRoom(u"!ops:example.org"_s, u"Vận hành"_s, 2, 3 * 3'600'000);
    const qint64 day = 24 * 3'600'000;
    const QString history = seedHistoryRoom(QDateTime::currentMSecsSinceEpoch() - 2 * day);
    server_.on(historyPath(), historyPage(json::array({event("$h2", kAlice, QDateTime::currentMSecsSinceEpoch() - 9 * day,
        text("Lịch họp tháng hai: phòng họp lớn tầng ba, mang theo báo cáo quý và bản kế hoạch ngân sách đã chỉnh "
             "sửa theo góp ý của ban giám đốc trong cuộc họp trước"))}), "t1"));
    const bool dark = QString::fromUtf8(GetParam()) == u"dark"_s;
    QWidget window;
    window.setPalette(dark ? test::darkPalette() : test::lightPalette());
    window.setAutoFillBackground(true);
    window.resize(4 * 380, 560);
    auto* row = new QHBoxLayout(&window);
    row->setSpacing(1);
    auto add = [&](MessageSearchResults::Options options) {
        auto* results = new MessageSearchResults(providers_, std::move(options), &window);
        results->setFixedWidth(376);
        row->addWidget(results);
        return results;
    };
    auto* all = add({.query = u"họp nhóm"_s, .limit = 4});
    auto* room = add({.query = u"lịch họp"_s, .roomId = history});
    auto* none = add({.query = u"sinh nhật"_s});
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return all->hasSearched() && room->hasSearched() && none->hasSearched(); }, 10s));
    platform::state::ProviderContainer signedOut;
    signedOut.overrideWith(messageSearchServiceProvider,
                           [](platform::state::Ref&) { return std::shared_ptr<MessageSearchService>(); });
    auto* failed = new MessageSearchResults(signedOut, {.query = u"họp"_s}, &window);
    failed->setFixedWidth(376);
    row->addWidget(failed);
    failed->show();
    ASSERT_TRUE(test::waitUntil([&] { return failed->hasFailed(); }, 10s));
    QTest::qWait(50);

    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    const QImage image = window.grab().toImage();
    ASSERT_TRUE(image.save(dir + u"/message-search-results-%1.png"_s.arg(QString::fromUtf8(GetParam()))));
}

INSTANTIATE_TEST_SUITE_P(Themes, MessageSearchResultsScreenshots, ::testing::Values("light", "dark"));

} // namespace
} // namespace zv
