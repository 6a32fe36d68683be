// The Contacts screen and the add-friend screen on Qt's offscreen platform, over a container whose session
// parts are replaced where the test must see or steer them: a presence repository that records what is asked,
// a known-contacts list, and a user search whose answers the test releases in the order it wants.
#include "core/matrix/contacts/matrix_directory_search.h"
#include "core/matrix/providers/known_contacts.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/sync_services.h"
#include "features/contacts/screens/add_friend_screen.h"
#include "features/contacts/screens/contacts_screen.h"
#include "features/navigation/vanu_bottom_nav.h"
#include "features/qr_scanner/logic/qr_payload.h"
#include "platform/qr/qr_decoder.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/contacts/clock_scheduler.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

// Keeps what was asked of it; answers from the values the test stored.
class RecordingPresenceRepository final : public MatrixPresenceRepository
{
public:
    std::optional<PresencePresentation> cached(const QString& userId) const override
    {
        const auto found = values.constFind(userId);
        return found == values.constEnd() ? std::nullopt : std::optional(*found);
    }
    bool isFresh(const QString& userId) const override { return values.contains(userId); }
    void prefetch(const QString& userId) override { prefetched.append(userId); }
    QCoro::Task<PresencePresentation> refresh(QString userId, bool) override
    {
        co_return cached(userId).value_or(PresencePresentation::offline());
    }
    QCoro::Task<void> refreshWatched() override { co_return; }
    std::unique_ptr<PresenceWatch> watch(const QString&) override
    {
        return std::make_unique<PresenceWatch>(nullptr);
    }
    void ingest(const QString& userId, const PresencePresentation& presentation) override
    {
        values.insert(userId, presentation);
        emit changed(userId);
    }
    void clear() override { values.clear(); }

    QHash<QString, PresencePresentation> values;
    QStringList prefetched;
};

QList<ContactEntry> colleagues(int count)
{
    QList<ContactEntry> list;
    for (int i = 0; i < count; ++i) {
        ContactEntry entry = ContactEntry::fromProfile(
            MatrixProfile{.userId = u"@u%1:corp.vn"_s.arg(i, 2, 10, QChar(u'0')),
                          .displayName = u"Đồng nghiệp %1"_s.arg(i, 2, 10, QChar(u'0'))});
        list.append(entry);
    }
    // The first is deactivated, the second has an id without a server part.
    list[0].unavailable = true;
    list[1].userId = u"@nocolon"_s;
    return list;
}

class ContactsScreenWidgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        providers_ = std::make_unique<platform::state::ProviderContainer>();
        repository_ = std::make_unique<RecordingPresenceRepository>();
        RecordingPresenceRepository* repository = repository_.get();
        providers_->overrideWith(matrixPresenceRepositoryProvider,
                                 [repository](platform::state::Ref&) -> MatrixPresenceRepository* { return repository; });
        int* revision = &revision_;
        providers_->overrideWith(matrixPresenceRevisionProvider, [revision](platform::state::Ref&) { return *revision; });
        providers_->overrideWith(directPeerProfileRevisionProvider, [](platform::state::Ref&) { return 0; });
        providers_->overrideWith(directPeerProfileRepositoryProvider,
                                 [](platform::state::Ref&) -> DirectPeerProfileRepository* { return nullptr; });
        providers_->overrideWith(matrixRoomServiceProvider,
                                 [](platform::state::Ref&) -> MatrixRoomService* { return nullptr; });
        providers_->overrideWith(matrixDirectorySearchGatewayProvider,
                                 [](platform::state::Ref&) { return std::shared_ptr<MatrixDirectorySearchGateway>(); });
        QList<ContactEntry> people = colleagues(40);
        providers_->overrideWith(knownContactsProvider, [people](platform::state::Ref&) {
            return platform::state::AsyncValue<QList<ContactEntry>>::data(people);
        });
        window_ = std::make_unique<QWidget>();
        screen_ = new ContactsScreen(*providers_, nullptr, {}, window_.get());
        resize(1100, 700);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override
    {
        window_.reset();
        providers_.reset();
    }

    void resize(int width, int height)
    {
        window_->resize(width, height);
        screen_->setGeometry(0, 0, width, height);
        QCoreApplication::processEvents();
    }

    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<platform::state::ProviderContainer> providers_;
    std::unique_ptr<RecordingPresenceRepository> repository_;
    std::unique_ptr<QWidget> window_;
    ContactsScreen* screen_ = nullptr;
    int revision_ = 1;
};

TEST_F(ContactsScreenWidgets, PresenceIsAskedOnlyForRowsPaintedInTheShownSettledTab)
{
    ContactRowsView* directory = screen_->listOf(ContactsTab::contacts);
    // A page the user is not on (as while dragging between pages) is painted but asks nothing.
    directory->grab();
    settle();
    EXPECT_TRUE(repository_->prefetched.isEmpty());

    screen_->setCurrentTab(ContactsTab::contacts);
    ASSERT_TRUE(test::waitUntil([&] { return !repository_->prefetched.isEmpty(); }, 5s));
    settle();
    const QStringList asked = repository_->prefetched;
    EXPECT_TRUE(asked.contains(u"@u02:corp.vn"_s));
    EXPECT_FALSE(asked.contains(u"@u00:corp.vn"_s)) << "unavailable person";
    EXPECT_FALSE(asked.contains(u"@nocolon"_s)) << "id without a server part";
    EXPECT_FALSE(asked.contains(u"@u39:corp.vn"_s)) << "row below the viewport";

    // Scrolled into view, the last row asks once it is painted.
    directory->verticalScrollBar()->setValue(directory->verticalScrollBar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return repository_->prefetched.contains(u"@u39:corp.vn"_s); }, 5s));
}

TEST_F(ContactsScreenWidgets, EachTabKeepsItsOwnQuery)
{
    QLineEdit* search = screen_->searchField();
    QTest::keyClicks(search, u"an"_s);
    screen_->setCurrentTab(ContactsTab::groups);
    EXPECT_TRUE(search->text().isEmpty());
    QTest::keyClicks(search, u"team"_s);
    screen_->setCurrentTab(ContactsTab::direct);
    EXPECT_EQ(search->text(), u"an"_s);
    EXPECT_EQ(search->cursorPosition(), 2);
    EXPECT_EQ(screen_->queryFor(ContactsTab::groups), u"team"_s);
    screen_->setCurrentTab(ContactsTab::contacts);
    QTest::keyClicks(search, u"09"_s);
    // The directory filters with its own query: only "Đồng nghiệp 09" is left.
    const auto& rows = screen_->listOf(ContactsTab::contacts)->rowsModel()->rows();
    EXPECT_EQ(rows.first().title, u"Danh bạ (1)"_s);
}

TEST_F(ContactsScreenWidgets, WideBodyShowsThePickedPersonAndAnAccountSwitchClearsIt)
{
    resize(1024, 700);
    ASSERT_TRUE(screen_->isWide());
    EXPECT_TRUE(screen_->emptyDetail()->isVisible());
    EXPECT_EQ(screen_->emptyDetail()->total(), 40);
    repository_->ingest(u"@u05:corp.vn"_s, PresencePresentation::online());
    EXPECT_EQ(screen_->emptyDetail()->online(), 1);

    screen_->setCurrentTab(ContactsTab::contacts);
    settle();
    ContactRowsView* list = screen_->listOf(ContactsTab::contacts);
    const int row = list->rowsModel()->indexOf(u"@u03:corp.vn"_s);
    ASSERT_GT(row, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->rowsModel()->index(row)).center());
    ASSERT_TRUE(screen_->selection().has_value());
    EXPECT_EQ(screen_->selection()->userId, u"@u03:corp.vn"_s);
    ASSERT_NE(screen_->detailView(), nullptr);
    EXPECT_TRUE(list->rowsModel()->rowAt(list->rowsModel()->indexOf(u"@u03:corp.vn"_s)).selected);
    EXPECT_TRUE(screen_->headerButton(u"contactDetail"_s)->isVisible());

    ++revision_;
    providers_->invalidate(matrixPresenceRevisionProvider);
    settle();
    EXPECT_FALSE(screen_->selection().has_value());
    EXPECT_TRUE(screen_->emptyDetail()->isVisible());
}

TEST_F(ContactsScreenWidgets, NarrowBodyPicksNobodyAndTheBottomBarShowsBelow768)
{
    resize(1023, 700);
    EXPECT_FALSE(screen_->isWide());
    screen_->setCurrentTab(ContactsTab::contacts);
    settle();
    ContactRowsView* list = screen_->listOf(ContactsTab::contacts);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->rowsModel()->index(3)).center());
    EXPECT_FALSE(screen_->selection().has_value());
    EXPECT_FALSE(screen_->emptyDetail()->isVisible());
    EXPECT_FALSE(screen_->bottomNav()->isVisible());

    resize(767, 900);
    EXPECT_TRUE(screen_->bottomNav()->isVisible());
    EXPECT_EQ(screen_->bottomNav()->currentIndex(), 1);
    resize(768, 900);
    EXPECT_FALSE(screen_->bottomNav()->isVisible());
}

TEST_F(ContactsScreenWidgets, DirectorySortMenuListsItsThreeModesWithTheCurrentChecked)
{
    screen_->setCurrentTab(ContactsTab::contacts);
    settle();
    ContactRowsView* list = screen_->listOf(ContactsTab::contacts);
    const QRect sort = list->partRect(0, {ContactRowHit::Part::sort});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, sort.center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        menu = screen_->findChild<QMenu*>(u"contacts_sort_menu"_s);
        return menu && menu->isVisible();
    }, 5s));
    QStringList labels;
    QStringList checked;
    for (QAction* action : menu->actions()) {
        labels.append(action->text());
        if (action->isChecked())
            checked.append(action->text());
    }
    EXPECT_EQ(labels, (QStringList{u"Tên A→Z"_s, u"Đang trực tuyến trước"_s, u"Gần đây liên hệ"_s}));
    EXPECT_EQ(checked.size(), 1);
    menu->close();
}

// --- add friend ---

class AddFriendWidgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        providers_ = std::make_unique<platform::state::ProviderContainer>();
        providers_->overrideWith(matrixRoomServiceProvider,
                                 [](platform::state::Ref&) -> MatrixRoomService* { return nullptr; });
        clock_ = std::make_unique<ManualRoomServiceClock>();
        AddFriendServices services;
        services.defaultServerName = u"corp.vn"_s;
        services.scheduler = std::make_shared<ClockScheduler>(*clock_);
        services.searchUsers = [this](QString query) -> QCoro::Task<QList<MatrixProfile>> {
            asked_.append(query);
            auto promise = std::make_shared<QPromise<QList<MatrixProfile>>>();
            promise->start();
            answers_[query] = promise;
            QFuture<QList<MatrixProfile>> future = promise->future();
            co_return co_await future;
        };
        window_ = std::make_unique<QWidget>();
        screen_ = new AddFriendScreen(*providers_, nullptr, std::move(services), window_.get());
        resize(800, 800);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override
    {
        // Searches still waiting end while the screen is alive, so none resumes into a torn-down test.
        for (auto& [query, promise] : answers_) {
            if (!promise->future().isFinished()) {
                promise->addResult(QList<MatrixProfile>{});
                promise->finish();
            }
        }
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        window_.reset();
        providers_.reset();
    }

    void resize(int width, int height)
    {
        window_->resize(width, height);
        screen_->setGeometry(0, 0, width, height);
        QCoreApplication::processEvents();
    }

    void answer(const QString& query, const QList<MatrixProfile>& profiles)
    {
        auto& promise = answers_.at(query);
        promise->addResult(profiles);
        promise->finish();
    }

    std::unique_ptr<platform::state::ProviderContainer> providers_;
    std::unique_ptr<ManualRoomServiceClock> clock_;
    std::unique_ptr<QWidget> window_;
    AddFriendScreen* screen_ = nullptr;
    QStringList asked_;
    std::map<QString, std::shared_ptr<QPromise<QList<MatrixProfile>>>> answers_;
};

TEST_F(AddFriendWidgets, SearchStartsOnce350msAfterTheLastKeystroke)
{
    QTest::keyClicks(screen_->searchField(), u"anh"_s);
    clock_->advance(349ms);
    EXPECT_TRUE(asked_.isEmpty());
    // The direct card for the completed id shows while nothing is found yet.
    EXPECT_TRUE(screen_->directCard()->isVisible());
    EXPECT_EQ(screen_->directCardTarget(), u"@anh:corp.vn"_s);
    clock_->advance(1ms);
    EXPECT_EQ(asked_, QStringList{u"anh"_s});

    // Emptied before the wait ends: nothing starts and the quick options are back.
    screen_->searchField()->setText(u"bao"_s);
    screen_->searchField()->clear();
    clock_->advance(1s);
    EXPECT_EQ(asked_, QStringList{u"anh"_s});
    EXPECT_TRUE(screen_->quickOptions()->isVisible());
    EXPECT_TRUE(screen_->qrCard()->isVisible());
}

TEST_F(AddFriendWidgets, AnOlderAnswerArrivingLastIsDropped)
{
    screen_->searchField()->setText(u"an"_s);
    screen_->performSearch(u"an"_s);
    screen_->searchField()->setText(u"anh"_s);
    QSignalSpy settled(screen_, &AddFriendScreen::searchSettled);
    screen_->performSearch(u"anh"_s);
    answer(u"anh"_s, {MatrixProfile{.userId = u"@anh:corp.vn"_s, .displayName = u"Ánh"_s}});
    ASSERT_TRUE(test::waitUntil([&] { return settled.count() == 1; }, 5s));
    answer(u"an"_s, {MatrixProfile{.userId = u"@an:corp.vn"_s}, MatrixProfile{.userId = u"@anna:corp.vn"_s}});
    QTest::qWait(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(screen_->results().size(), 1);
    EXPECT_EQ(screen_->results().first().userId, u"@anh:corp.vn"_s);
    EXPECT_FALSE(screen_->isSearching());
    EXPECT_TRUE(screen_->resultsList()->isVisible());
    // A result without a name shows its localpart.
    screen_->searchField()->setText(u"x"_s);
    screen_->performSearch(u"x"_s);
    answer(u"x"_s, {MatrixProfile{.userId = u"@xuan:corp.vn"_s}});
    ASSERT_TRUE(test::waitUntil([&] { return settled.count() == 2; }, 5s));
    EXPECT_EQ(screen_->resultsList()->rowsModel()->rowAt(0).title, u"xuan"_s);
}

TEST_F(AddFriendWidgets, OwnQrCodeDecodesToTheOwnIdThatTheScannerReadsAsThatUser)
{
    // Signed out: the placeholder id on the default server.
    EXPECT_EQ(screen_->ownId(), u"@user:corp.vn"_s);
    const QImage image = screen_->qrImage()->pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), int(AddFriendScreen::kQrSize * image.devicePixelRatio()));
    const QStringList decoded = platform::decodeQrCodes(image);
    ASSERT_EQ(decoded, QStringList{u"@user:corp.vn"_s});
    const QrPayload payload = classifyQrPayload(decoded.first(), u"matrix.to"_s);
    EXPECT_EQ(payload.kind, QrPayload::Kind::userId);
    EXPECT_EQ(payload.userId, u"@user:corp.vn"_s);

    // A longer id in the larger symbol it needs still decodes exactly, finder patterns in colour.
    const QString id = u"@nguyen.van.an.phong.kinh.doanh:chi-nhanh-ha-noi.corp.vn"_s;
    EXPECT_EQ(platform::decodeQrCodes(renderAddFriendQrCode(id, 300, QColor(0x1E, 0x88, 0xE5))), QStringList{id});
}

TEST_F(AddFriendWidgets, QrCardStaysBesideResultsFrom720AndPhoneBookSaysThereIsNone)
{
    resize(719, 800);
    EXPECT_FALSE(screen_->isTwoColumns());
    screen_->searchField()->setText(u"minh"_s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen_->qrCard()->isVisible());
    resize(720, 800);
    EXPECT_TRUE(screen_->isTwoColumns());
    EXPECT_TRUE(screen_->qrCard()->isVisible());

    screen_->searchField()->clear();
    QWidget* phone = screen_->button(u"phone"_s);
    ASSERT_TRUE(phone->isVisible());
    QTest::mouseClick(phone, Qt::LeftButton);
    ASSERT_NE(SnackBarOverlay::current(screen_), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(screen_)->text(), u"Máy tính này không có danh bạ điện thoại để đồng bộ."_s);
}

} // namespace
} // namespace zv
