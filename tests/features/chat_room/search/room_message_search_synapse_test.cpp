// The in-room search page of a real account on the local homeserver: a query typed without accents finds the
// accented Vietnamese message, and choosing it closes the page and asks the room to jump to it with the query.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "core/matrix/providers/message_search_providers.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/chat_room/search/room_message_search_delegate.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/message_search_results.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class RoomMessageSearchSynapse : public RoomServiceSynapseFixture {};

bool saveScreenshot(QWidget& widget, const QString& name)
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    return widget.grab().save(dir + u'/' + name + u".png"_s);
}

TEST_F(RoomMessageSearchSynapse, AnAccentFreeQueryFindsTheAccentedMessageAndJumpsToIt)
{
    const TestUser aliceUser = runTask(registerUser(u"insearch-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"insearch-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    const QString roomId = createRoom(alice, "Phòng kế hoạch", false, &bob);
    const QString otherRoom = createRoom(alice, "Phòng khác", false, &bob);
    ASSERT_FALSE(HasFatalFailure());
    const QString wanted = runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"Kế hoạch tuần sau: họp với khách hàng lúc chín giờ"_s)), 60s);
    runTask(bob.client().sender().sendEvent(otherRoom, u"m.room.message"_s,
        matrix::content::plain(u"Kế hoạch của phòng khác"_s)), 60s);
    const QString last = runTask(bob.client().sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"Đã nhận"_s)), 60s);
    ASSERT_TRUE(waitUntil([&] {
        const auto room = alice.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->id() == last;
    }, 60s));

    AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
    AppFonts::loadBundledFonts();
    platform::state::ProviderContainer providers;
    ThemeController theme(providers);
    auto service = std::make_shared<MessageSearchService>(alice.client(), [] { return false; });
    providers.overrideWith(messageSearchServiceProvider, [service](platform::state::Ref&) { return service; });

    QWidget window;
    window.resize(480, 720);
    auto* screen = new QWidget(&window);
    window.show();
    QList<JumpToEventTarget> targets;
    QPointer<RoomMessageSearchDelegate> page = RoomMessageSearchDelegate::showRoomMessageSearch(screen, providers,
        roomId, [&](const JumpToEventTarget& target) { targets.append(target); });
    QTest::keyClicks(page->queryField(), u"ke hoach"_s);
    ASSERT_NE(page->results(), nullptr);
    MessageSearchResults& results = *page->results();
    ASSERT_TRUE(waitUntil([&] { return results.hasSearched() && !results.isLoading(); }, 30s));
    ASSERT_EQ(results.hits().size(), 1) << "only this room is searched";
    EXPECT_EQ(results.hits().front().eventId, wanted);

    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        providers.read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
        EXPECT_TRUE(saveScreenshot(window,
            u"chat_room_search_hits_"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }

    QListView* list = results.listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(results.model()->index(0, 0)).center());
    ASSERT_TRUE(waitUntilDeleted(page, 5s)) << "the page closes before the jump";
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0], (JumpToEventTarget{.roomId = roomId, .eventId = wanted, .threadRootId = std::nullopt,
        .searchQuery = u"ke hoach"_s}));
}

} // namespace
} // namespace zv::test
