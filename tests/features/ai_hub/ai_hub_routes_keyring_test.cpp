// The AI hub and the summary history as the application mounts them: opened through the router in the root view,
// over the installed AI stores (the usage log in a real preferences file, the configuration and the sealed
// summaries over the real Secret Service of the keyring fixture).
#include "app/feature_screens.h"
#include "app/root_view.h"
#include "app/route_pages.h"
#include "app/router_view.h"
#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_summary_history_service.h"
#include "core/ai/ai_usage_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/ai_hub/ai_hub_screen.h"
#include "features/ai_hub/ai_summary_history_screen.h"
#include "features/ai_hub/ai_summary_list.h"
#include "features/ai_hub/ai_usage_stats_screen.h"
#include "shared/widgets/ai_markdown_message.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "tests/app/app_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/first_visible.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

inline void PrintTo(ThemeMode mode, std::ostream* os)
{
    *os << (mode == ThemeMode::dark ? "dark" : "light");
}

namespace {

class AiScreensOverStores : public test::AppShellTest
{
protected:
    void SetUp() override
    {
        test::AppShellTest::SetUp();
        host::registerSecureStorage(platformRegistry_.registrarFor(platform::names::secureStorage));
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        user_ = u"@hub-"_s + QUuid::createUuid().toString(QUuid::Id128) + u":hs.test"_s;
        providers().overrideWith(currentUserIdProvider, [this](platform::state::Ref&) {
            return std::optional<QString>(user_);
        });
        usage_ = std::make_shared<AIUsageService>();
        AIUsageService::setInstance(usage_);
        history_ = std::make_shared<AISummaryHistoryService>();
        AISummaryHistoryService::setInstance(history_);
        theme_ = std::make_unique<ThemeController>(providers());
        registerFeatureScreens(screens_);
        setOnboardingSeen(true);
        session_.set(MatrixServiceState::syncing, true);
    }

    void TearDown() override
    {
        root_.reset();
        router_.reset();
        try {
            test::runTask(history_->clear(user_));
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the test's summaries stay in the keyring: " << error.what();
        }
        theme_.reset();
        providers_.reset();
        AISummaryHistoryService::setInstance(nullptr);
        AIUsageService::setInstance(nullptr);
        test::AppShellTest::TearDown();
    }

    RootView& open(const QString& location, QSize size = {1100, 800})
    {
        if (!root_) {
            AppRouter& router = makeRouter();
            root_ = std::make_unique<RootView>(providers(), router);
            root_->resize(size);
            root_->show();
        }
        root_->resize(size);
        router_->router().go(location);
        settle();
        return *root_;
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    template <class T>
    T* shown() const
    {
        return root_ ? test::firstVisible<T>(*root_) : nullptr;
    }

    QWidget* page() const { return root_->routerView()->currentPage(); }

    void setMode(ThemeMode mode)
    {
        providers().read(themeModeProvider).setThemeMode(mode);
        settle();
    }

    bool shoot(QWidget& widget, const QString& name) const
    {
        const QString dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        return widget.grab().save(dir + u'/' + name + u".png"_s);
    }

    void book(const QDateTime& at, AIUsageOutcome outcome = AIUsageOutcome::success)
    {
        AIUsageEvent event;
        event.at = at;
        event.provider = u"system"_s;
        event.model = u"qvrzentrivo"_s;
        event.feature = AIFeature::assistant;
        event.outcome = outcome;
        test::runTask(usage_->record(user_, event));
    }

    AISummaryRecord summarise(const QString& content, const QString& roomId, const QString& roomName, int count = 12)
    {
        const auto record = test::runTask(history_->add(content, count, roomId, roomName, user_));
        EXPECT_TRUE(record.has_value());
        return record.value_or(AISummaryRecord{});
    }

    // The history through its route once it lists `rows` summaries; null when it does not come to that.
    AiSummaryHistoryScreen* openHistory(int rows)
    {
        open(u"/ai/summary-history"_s);
        AiSummaryHistoryScreen* screen = shown<AiSummaryHistoryScreen>();
        if (!screen || !test::waitUntil([&] { return screen->model()->rowCount() == rows; }, 10s))
            return nullptr;
        return screen;
    }

    static QDialog* confirmation()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"ai_confirm_dialog"_s && widget->isVisible())
                return static_cast<QDialog*>(widget);
            for (auto* dialog : widget->findChildren<QDialog*>(u"ai_confirm_dialog"_s))
                if (dialog->isVisible())
                    return dialog;
        }
        return nullptr;
    }

    // Answers the confirmation that must be open now and hands back its title and text.
    std::pair<QString, QString> answer(bool yes)
    {
        std::pair<QString, QString> asked;
        EXPECT_TRUE(test::waitUntil([] { return confirmation() != nullptr; }, 2s));
        QDialog* dialog = confirmation();
        if (!dialog)
            return asked;
        asked = {dialog->findChild<QLabel*>(u"ai_confirm_title"_s)->text(),
            dialog->findChild<QLabel*>(u"ai_confirm_text"_s)->text()};
        QTest::mouseClick(dialog->findChild<QPushButton*>(yes ? u"ai_confirm_delete"_s : u"ai_confirm_cancel"_s),
            Qt::LeftButton);
        settle();
        return asked;
    }

    static DraggableSheet* sheet()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            for (auto* found : widget->findChildren<DraggableSheet*>(u"ai_summary_sheet"_s))
                if (found->isVisible() && !found->isDismissed())
                    return found;
        return nullptr;
    }

    void clickCard(AiSummaryHistoryScreen* screen, int row, bool onDelete = false)
    {
        QListView* list = screen->listView();
        const QModelIndex index = screen->model()->index(row);
        list->scrollTo(index);
        const AISummaryCardGeometry g = screen->delegate()->geometry(list->visualRect(index),
            screen->model()->recordAt(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onDelete ? g.remove.center() : g.content.center());
        settle();
    }

    QString user_;
    std::shared_ptr<AIUsageService> usage_;
    std::shared_ptr<AISummaryHistoryService> history_;
    std::unique_ptr<ThemeController> theme_;
    std::unique_ptr<RootView> root_;
};

// -- hub --

TEST_F(AiScreensOverStores, TheHubTellsTheProviderTodaysCallsAndErrorsAndTheSavedSummaries)
{
    const QDateTime now = QDateTime::currentDateTime();
    book(now.addSecs(-30));
    book(now.addSecs(-20), AIUsageOutcome::error);
    book(now.addSecs(-10));
    book(now.addDays(-2));
    summarise(u"Họp dời sang thứ Sáu"_s, u"!a:hs.test"_s, u"Kế toán"_s);
    summarise(u"Giao hàng đợt hai"_s, u"!b:hs.test"_s, u"Kho"_s);
    open(u"/ai/hub"_s);
    AIHubScreen* hub = shown<AIHubScreen>();
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return hub->header()->pills().size() == 3
        && hub->header()->pills().last() == u"2 bản tóm tắt"_s; }, 10s)) << hub->header()->pills().join(u"|"_s).toStdString();
    EXPECT_EQ(hub->header()->pills(), (QStringList{u"Hôm nay: 3 lượt gọi"_s, u"1 lỗi"_s, u"2 bản tóm tắt"_s}));
    AIConfigNotifier& config = providers().read(aiConfigProvider);
    test::runTask(config.loaded());
    EXPECT_EQ(hub->header()->providerLine(), u"Đang dùng: "_s + config.value().displayName());
    EXPECT_EQ(hub->header()->modelLine(), u"Model "_s + config.value().effectiveModel() + u" · tự chuyển dự phòng bật"_s);

    // A change of the configuration's state shows at once.
    AIConfig gemini = config.value();
    gemini.provider = AIProvider::gemini;
    gemini.model = u"gemini-3.8-flash"_s;
    gemini.enableAutoFallback = false;
    config.set(gemini);
    EXPECT_EQ(hub->header()->providerLine(), u"Đang dùng: Google Gemini"_s);
    EXPECT_EQ(hub->header()->modelLine(), u"Model "_s + gemini.effectiveModel());
    gemini.enableAutoFallback = true;
    config.set(gemini);
    EXPECT_TRUE(hub->header()->modelLine().endsWith(u" · tự chuyển dự phòng bật"_s));

    open(u"/ai/cloud"_s);
    EXPECT_NE(shown<AIHubScreen>(), nullptr) << "/ai/cloud shows the hub too";
}

TEST_F(AiScreensOverStores, WithoutCallsTodayTheHubHasNoErrorsPill)
{
    book(QDateTime::currentDateTime().addDays(-1), AIUsageOutcome::error);
    open(u"/ai/hub"_s);
    AIHubScreen* hub = shown<AIHubScreen>();
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return hub->header()->pills().size() == 2; }, 10s));
    EXPECT_EQ(hub->header()->pills(), (QStringList{u"Hôm nay: 0 lượt gọi"_s, u"0 bản tóm tắt"_s}));
}

struct ColumnCase
{
    int width;
    int columns;
};

class HubColumns : public AiScreensOverStores, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(HubColumns, FollowTheWindowWidthAndKeepTheTilesProportion)
{
    open(u"/ai/hub"_s, {GetParam().width, 800});
    AIHubScreen* hub = shown<AIHubScreen>();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->columns(), GetParam().columns);
    const AIHubTile* first = hub->tiles().front();
    const double ratio = GetParam().columns == 1 ? 4.2 : 3.2;
    EXPECT_NEAR(double(first->width()) / first->height(), ratio, 0.05);
    EXPECT_EQ(hub->tiles()[std::size_t(GetParam().columns) - 1]->y(), first->y()) << "a full first row";
    if (GetParam().columns < 9)
        EXPECT_GT(hub->tiles()[std::size_t(GetParam().columns)]->y(), first->y());
    EXPECT_LE(hub->tiles().back()->width(), AIHubScreen::kMaxContentWidth);
    for (const AIHubTile* tile : hub->tiles())
        EXPECT_LE(tile->subtitleLines().size(), 2) << tile->entry().route.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, HubColumns, ::testing::Values(ColumnCase{600, 1}, ColumnCase{639, 1},
    ColumnCase{640, 2}, ColumnCase{900, 2}, ColumnCase{1099, 2}, ColumnCase{1100, 3}, ColumnCase{1400, 3}),
    [](const auto& info) { return "Width" + std::to_string(info.param.width); });

TEST_F(AiScreensOverStores, EveryTileOpensItsRouteOnTopOfTheHub)
{
    // The screen each route shows; those not registered yet show the router's page.
    const std::map<QString, QString> screens{{u"/ai"_s, u"AIAssistantScreen"_s},
        {u"/ai/compose"_s, u"SmartComposeScreen"_s}, {u"/ai/summary-history"_s, u"AiSummaryHistoryScreen"_s},
        {u"/ai/editor"_s, u"AIMediaEditorScreen"_s}, {u"/ai/tag-suggestions"_s, u"AiTagSuggestionsScreen"_s},
        {u"/ai/liveness-sandbox"_s, u"FaceLivenessSandboxScreen"_s}, {u"/ai/birthdays"_s, u"BirthdaysScreen"_s},
        {u"/ai/stats"_s, u"AIUsageStatsScreen"_s}, {u"/ai/config"_s, u"AIConfigScreen"_s}};
    ASSERT_EQ(aiHubEntries().size(), screens.size());
    EXPECT_TRUE(screens_.contains(u"AiSummaryHistoryScreen"_s));
    EXPECT_TRUE(screens_.contains(u"AIUsageStatsScreen"_s));
    for (const AIHubEntry& entry : aiHubEntries()) {
        open(u"/ai/hub"_s);
        AIHubScreen* hub = shown<AIHubScreen>();
        ASSERT_NE(hub, nullptr);
        AIHubTile* tile = hub->findChild<AIHubTile*>(u"ai-hub-"_s + entry.route);
        ASSERT_NE(tile, nullptr) << entry.route.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton);
        settle();
        EXPECT_EQ(router_->router().location(), entry.route);
        EXPECT_TRUE(router_->router().canPop()) << "on top of the hub";
        const bool notFound = page()->findChild<QLabel*>(u"pageNotFoundMessage"_s) != nullptr
            || qobject_cast<PageNotFoundPage*>(page()) != nullptr;
        EXPECT_EQ(notFound, !screens_.contains(screens.at(entry.route))) << entry.route.toStdString();
    }
    open(u"/ai/hub"_s);
    shown<AIHubScreen>()->tile(u"/ai/stats"_s)->click();
    settle();
    ASSERT_NE(shown<AIUsageStatsScreen>(), nullptr);
    // Back goes to the hub below.
    QTest::mouseClick(shown<AIUsageStatsScreen>()->appBar()->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router_->router().location(), u"/ai/hub"_s);
    // With nothing below, back goes to the assistant.
    QTest::mouseClick(shown<AIHubScreen>()->appBar()->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router_->router().location(), u"/ai"_s);
}

class HubPictures : public AiScreensOverStores, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(HubPictures, AtThreeWidths)
{
    book(QDateTime::currentDateTime().addSecs(-5), AIUsageOutcome::error);
    book(QDateTime::currentDateTime().addSecs(-4));
    summarise(u"Tóm tắt"_s, u"!a:hs.test"_s, u"Kế toán"_s);
    setMode(GetParam());
    const QString suffix = GetParam() == ThemeMode::dark ? u"-dark"_s : u"-light"_s;
    for (const int width : {600, 900, 1100, 1400}) {
        open(u"/ai/hub"_s, {width, width == 600 ? 1250 : 760});
        AIHubScreen* hub = shown<AIHubScreen>();
        ASSERT_NE(hub, nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return hub->header()->pills().value(2) == u"1 bản tóm tắt"_s; }, 10s));
        settle();
        EXPECT_TRUE(shoot(*root_, u"ai-hub-"_s + QString::number(width) + suffix));
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, HubPictures, ::testing::Values(ThemeMode::light, ThemeMode::dark));

// -- summary history --

TEST_F(AiScreensOverStores, WithoutSummariesTheHistoryExplainsWhereTheyComeFrom)
{
    open(u"/ai/summary-history"_s);
    AiSummaryHistoryScreen* screen = shown<AiSummaryHistoryScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isLoading(); }, 10s));
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_FALSE(screen->clearAllAction()->isEnabled());
    QStringList texts;
    for (const QLabel* label : screen->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"Chưa có bản tóm tắt nào"_s));
    EXPECT_TRUE(texts.contains(u"Trong một phòng chat, mở menu AI và chọn \"Tóm tắt cuộc trò chuyện\". Bản tóm tắt "
                               u"sẽ được lưu ở đây để xem lại."_s));
}

TEST_F(AiScreensOverStores, RoomChipsComeInFirstOccurrenceAndFilterWithTheQuery)
{
    summarise(u"Kho: hop dong van chuyen"_s, u"!kho:hs.test"_s, u"Kho"_s);
    summarise(u"Ký hợp đồng với đối tác mới"_s, u"!kt:hs.test"_s, u"Kế toán"_s);
    summarise(u"Kế toán: hợp đồng thuê văn phòng"_s, u"!kt:hs.test"_s, u"Kế toán"_s);
    AiSummaryHistoryScreen* screen = openHistory(3);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->showsRoomChips());
    QStringList chips;
    for (QPushButton* chip : screen->roomChips())
        chips.append(chip->text());
    EXPECT_EQ(chips, (QStringList{u"Tất cả"_s, u"Kế toán"_s, u"Kho"_s})) << "the newest room first";
    EXPECT_TRUE(screen->roomChips().front()->isChecked());

    screen->searchField()->insert(u" Hợp Đồng "_s); // typed: the test keyboard knows only ASCII keys
    settle();
    ASSERT_EQ(screen->model()->rowCount(), 2) << "no accent folding: \"hop dong\" does not match";
    EXPECT_EQ(screen->model()->recordAt(0).content, u"Kế toán: hợp đồng thuê văn phòng"_s);

    QTest::mouseClick(screen->roomChips()[2], Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen->showsNoMatch());
    EXPECT_TRUE(screen->roomChips()[2]->isChecked());
    EXPECT_FALSE(screen->roomChips().front()->isChecked());
    screen->searchField()->clear();
    settle();
    ASSERT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(screen->model()->recordAt(0).roomId, u"!kho:hs.test"_s);
    QTest::mouseClick(screen->roomChips().front(), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->model()->rowCount(), 3);
}

TEST_F(AiScreensOverStores, SummariesOfOneRoomShowNoChips)
{
    summarise(u"Một"_s, u"!a:hs.test"_s, u"A"_s);
    summarise(u"Hai"_s, u"!a:hs.test"_s, u"A"_s);
    AiSummaryHistoryScreen* screen = openHistory(2);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->showsRoomChips());
}

TEST_F(AiScreensOverStores, TheSheetShowsTheSummaryAndOpensItsRoomCopiesOrDeletes)
{
    const AISummaryRecord record = summarise(u"## Kết luận\n**Chốt** giao hàng <b>thứ Hai</b>"_s,
        u"!abc:hs"_s, u"Kho vận"_s, 25);
    AiSummaryHistoryScreen* screen = openHistory(1);
    ASSERT_NE(screen, nullptr);
    clickCard(screen, 0);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_DOUBLE_EQ(sheet()->size().initial, 0.75);
    EXPECT_DOUBLE_EQ(sheet()->size().max, 0.95);
    EXPECT_EQ(sheet()->findChild<QLabel*>(u"ai_summary_title"_s)->text(), u"Kho vận"_s);
    EXPECT_EQ(sheet()->findChild<QLabel*>(u"ai_summary_meta"_s)->text(),
        record.at.toString(u"HH:mm dd/MM/yyyy"_s) + u" · 25 tin nhắn"_s);
    auto* content = sheet()->findChild<AIMarkdownMessage*>(u"ai_summary_content"_s);
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->isStreaming());
    EXPECT_EQ(content->displayedText(), u"Kết luận\nChốt giao hàng <b>thứ Hai</b>"_s);

    QApplication::clipboard()->clear();
    QTest::mouseClick(sheet()->findChild<QPushButton*>(u"ai_summary_copy"_s), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), record.content);
    ASSERT_NE(SnackBarOverlay::current(sheet()), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(sheet())->text(), u"Đã sao chép bản tóm tắt"_s);

    QTest::mouseClick(sheet()->findChild<QPushButton*>(u"ai_summary_open_room"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(router_->router().location(), u"/chat/!abc%3Ahs"_s);
    EXPECT_TRUE(router_->router().canPop());
    router_->router().pop();
    settle();

    screen = shown<AiSummaryHistoryScreen>();
    ASSERT_NE(screen, nullptr);
    // From the keyboard this time.
    screen->listView()->setFocus();
    screen->listView()->setCurrentIndex(screen->model()->index(0));
    QTest::keyClick(screen->listView(), Qt::Key_Return);
    settle();
    ASSERT_NE(sheet(), nullptr);
    QTest::mouseClick(sheet()->findChild<QPushButton*>(u"ai_summary_delete"_s), Qt::LeftButton);
    const auto asked = answer(true);
    EXPECT_EQ(asked.first, u"Xoá bản tóm tắt?"_s);
    EXPECT_EQ(asked.second, u"Bản tóm tắt \"Kho vận\" sẽ bị xoá khỏi thiết bị."_s);
    EXPECT_TRUE(test::waitUntil([&] { return screen->showsEmptyState(); }, 10s));
    EXPECT_TRUE(test::runTask(history_->load(user_)).empty());
}

TEST_F(AiScreensOverStores, ARecordWithoutRoomHasNoOpenButtonAndItsLabelStandsIn)
{
    summarise(u"Ghi chú không rõ phòng"_s, {}, {});
    AiSummaryHistoryScreen* screen = openHistory(1);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(summaryRoomLabel(screen->model()->recordAt(0)), u"Phòng chat"_s);
    clickCard(screen, 0);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->findChild<QLabel*>(u"ai_summary_title"_s)->text(), u"Phòng chat"_s);
    EXPECT_EQ(sheet()->findChild<QPushButton*>(u"ai_summary_open_room"_s), nullptr);
    sheet()->dismiss();
    settle();
    // The card's own delete button asks with the stored (empty) room name.
    clickCard(screen, 0, true);
    const auto asked = answer(false);
    EXPECT_EQ(asked.second, u"Bản tóm tắt \"\" sẽ bị xoá khỏi thiết bị."_s);
    EXPECT_EQ(test::runTask(history_->load(user_)).size(), 1u) << "cancelling keeps it";
    EXPECT_EQ(screen->model()->rowCount(), 1);
}

TEST_F(AiScreensOverStores, DeletingOneKeepsTheRoomFilterAndClearingAllAsksAndEmpties)
{
    summarise(u"A1"_s, u"!a:hs.test"_s, u"A"_s);
    summarise(u"B1"_s, u"!b:hs.test"_s, u"B"_s);
    summarise(u"A2"_s, u"!a:hs.test"_s, u"A"_s);
    AiSummaryHistoryScreen* screen = openHistory(3);
    ASSERT_NE(screen, nullptr);
    screen->setRoomFilter(u"!a:hs.test"_s);
    ASSERT_EQ(screen->model()->rowCount(), 2);
    clickCard(screen, 0, true);
    answer(true);
    ASSERT_TRUE(test::waitUntil([&] { return screen->model()->rowCount() == 1; }, 10s));
    EXPECT_EQ(screen->roomFilter(), std::optional<QString>(u"!a:hs.test"_s));
    EXPECT_EQ(screen->model()->recordAt(0).content, u"A1"_s);

    QTest::mouseClick(screen->clearAllAction(), Qt::LeftButton);
    const auto kept = answer(false);
    EXPECT_EQ(kept.first, u"Xoá toàn bộ lịch sử?"_s);
    EXPECT_EQ(kept.second, u"Mọi bản tóm tắt của tài khoản này trên thiết bị sẽ bị xoá. Không ảnh hưởng tới tin nhắn "
                           u"trong phòng."_s);
    EXPECT_EQ(test::runTask(history_->load(user_)).size(), 2u);

    QTest::mouseClick(screen->clearAllAction(), Qt::LeftButton);
    answer(true);
    ASSERT_TRUE(test::waitUntil([&] { return screen->showsEmptyState(); }, 10s));
    EXPECT_FALSE(screen->roomFilter().has_value());
    EXPECT_FALSE(screen->clearAllAction()->isEnabled());
    EXPECT_TRUE(test::runTask(history_->load(user_)).empty());
}

TEST_F(AiScreensOverStores, TheStatisticsAndTheHistoryFollowALiveThemeSwitch)
{
    setMode(ThemeMode::light);
    for (const QString& route : {u"/ai/stats"_s, u"/ai/summary-history"_s}) {
        setMode(ThemeMode::light);
        open(route);
        QWidget* screen = page();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return !screen->findChildren<QLabel*>().isEmpty(); }, 5s));
        // A secondary text of each screen: the footnote, the empty state's explanation.
        QLabel* secondary = screen->findChild<QLabel*>(route == u"/ai/stats"_s ? u"ai_stats_footnote"_s
                                                                                : u"ai_history_no_match"_s);
        ASSERT_NE(secondary, nullptr) << route.toStdString();
        EXPECT_EQ(secondary->palette().color(QPalette::WindowText), QColor::fromRgb(0xFF64748B))
            << route.toStdString();
        setMode(ThemeMode::dark);
        EXPECT_EQ(secondary->palette().color(QPalette::WindowText), QColor::fromRgb(0xFF9DB8A8))
            << route.toStdString();
    }
}

TEST_F(AiScreensOverStores, DeletingTheLastSummaryOfTheFilteredRoomLiftsTheFilter)
{
    summarise(u"A1"_s, u"!a:hs.test"_s, u"A"_s);
    summarise(u"B1"_s, u"!b:hs.test"_s, u"B"_s);
    AiSummaryHistoryScreen* screen = openHistory(2);
    ASSERT_NE(screen, nullptr);
    screen->setRoomFilter(u"!b:hs.test"_s);
    ASSERT_EQ(screen->model()->rowCount(), 1);
    clickCard(screen, 0, true);
    answer(true);
    // One room is left, so there is no chip strip: the filter goes with its room and the rest shows.
    ASSERT_TRUE(test::waitUntil([&] { return !screen->roomFilter().has_value(); }, 10s));
    EXPECT_FALSE(screen->showsNoMatch());
    ASSERT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(screen->model()->recordAt(0).content, u"A1"_s);
    EXPECT_FALSE(screen->showsRoomChips());
}

class HistoryPictures : public AiScreensOverStores, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(HistoryPictures, EmptyListSheetAndConfirmation)
{
    setMode(GetParam());
    const QString suffix = GetParam() == ThemeMode::dark ? u"-dark"_s : u"-light"_s;
    open(u"/ai/summary-history"_s, {900, 760});
    AiSummaryHistoryScreen* screen = shown<AiSummaryHistoryScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isLoading(); }, 10s));
    EXPECT_TRUE(shoot(*root_, u"ai-history-empty"_s + suffix));
    summarise(u"Nhóm thống nhất dời buổi họp quý sang **thứ Sáu** lúc 9h. Lan gửi báo cáo doanh thu trước thứ Năm; "
              u"Minh kiểm tra lại hợp đồng vận chuyển và báo giá mới của đối tác. Các việc còn lại chuyển sang tuần sau."_s,
        u"!kt:hs.test"_s, u"Phòng kế toán"_s, 25);
    summarise(u"Kho đã nhận đủ hàng đợt hai."_s, u"!kho:hs.test"_s, u"Kho vận miền Bắc"_s, 8);
    summarise(u"## Kết luận\n- Ký hợp đồng\n- Gửi `bao-gia-v2.pdf` cho khách"_s, u"!kt:hs.test"_s, u"Phòng kế toán"_s, 40);
    ASSERT_TRUE(test::waitUntil([&] { return screen->model()->rowCount() == 3; }, 10s));
    settle();
    EXPECT_TRUE(shoot(*root_, u"ai-history-list"_s + suffix));
    clickCard(screen, 1);
    ASSERT_NE(sheet(), nullptr);
    settle();
    EXPECT_TRUE(shoot(*root_, u"ai-history-sheet"_s + suffix));
    sheet()->dismiss();
    settle();
    QTest::mouseClick(screen->clearAllAction(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([] { return confirmation() != nullptr; }, 2s));
    settle();
    EXPECT_TRUE(shoot(*root_, u"ai-history-confirm"_s + suffix));
    answer(false);
}

INSTANTIATE_TEST_SUITE_P(Themes, HistoryPictures, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv
