// The birthdays list and the banners as the application mounts them: the list opened through the router in the root
// view, the banners as the room list and a direct chat get them from the app; the preferences are the real INI file
// of the test's registry and the one fixed clock is handed to every part.
#include "app/birthdays_screens.h"
#include "app/feature_screens.h"
#include "app/root_view.h"
#include "app/router_view.h"
#include "core/ai/ai_chat_messages.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/birthdays/birthday_candidates.h"
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/birthdays/birthday_card_screen.h"
#include "features/birthdays/birthday_views.h"
#include "shared/widgets/ai_third_party_notice.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "platform/http/http_client.h"
#include "host/services/settings_preferences.h"
#include "tests/app/app_test_support.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/features/birthdays/card_test_pictures.h"
#include "tests/support/fault_server.h"
#include "tests/support/build_paths.h"
#include "tests/support/first_visible.h"
#include "tests/support/wait_until.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::birthdays {
namespace {

// --- texts ---

struct BannerTextCase
{
    const char* name;
    QStringList names;
    QString expected;
};

class BannerText : public ::testing::TestWithParam<BannerTextCase>
{
};

TEST_P(BannerText, NamesOneToFour)
{
    EXPECT_EQ(birthdayBannerText(GetParam().names), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BannerText,
    ::testing::Values(BannerTextCase{"None", {}, u""_s},
                      BannerTextCase{"One", {u"An"_s}, u"Hôm nay sinh nhật An"_s},
                      BannerTextCase{"Two", {u"An"_s, u"Bình"_s}, u"Hôm nay sinh nhật An và Bình"_s},
                      BannerTextCase{"Three", {u"An"_s, u"Bình"_s, u"Châu"_s},
                                     u"Hôm nay sinh nhật An, Bình và 1 người khác"_s},
                      BannerTextCase{"Four", {u"An"_s, u"Bình"_s, u"Châu"_s, u"Dũng"_s},
                                     u"Hôm nay sinh nhật An, Bình và 2 người khác"_s}),
    [](const auto& info) { return std::string(info.param.name); });

struct CardRouteCase
{
    const char* name;
    QString userId;
    QString displayName;
    QString expected;
};

class CardRoute : public ::testing::TestWithParam<CardRouteCase>
{
};

TEST_P(CardRoute, IsFormEncoded)
{
    const BirthdayPerson person{GetParam().userId, GetParam().displayName, std::nullopt, BirthdayDate(1, 1), 0};
    EXPECT_EQ(BirthdaysScreen::cardRoute(person), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardRoute,
    ::testing::Values(CardRouteCase{"Plain", u"@an:hs.test"_s, u"An"_s, u"/ai/birthdays/card?u=%40an%3Ahs.test&n=An"_s},
                      CardRouteCase{"SpaceAndAccents", u"@b:x"_s, u"Bình Trần"_s,
                                    u"/ai/birthdays/card?u=%40b%3Ax&n=B%C3%ACnh+Tr%E1%BA%A7n"_s},
                      CardRouteCase{"QueryCharacters", u"@c:x"_s, u"A&B=C+D"_s,
                                    u"/ai/birthdays/card?u=%40c%3Ax&n=A%26B%3DC%2BD"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadgeText, LastWordsFirstGraphemeInCapitals)
{
    EXPECT_EQ(birthdayBadgeText(u"Nguyễn Văn An"_s), u"A"_s);
    EXPECT_EQ(birthdayBadgeText(u"  lê   ước "_s), u"Ư"_s);
    EXPECT_EQ(birthdayBadgeText(u"   "_s), u"?"_s);
    // A letter with a combining mark is one grapheme.
    EXPECT_EQ(birthdayBadgeText(u"Trần e\u0301n"_s), u"E\u0301"_s);
}

// --- the views over the app ---

const QDateTime kNow(QDate(2026, 6, 1), QTime(9, 0));

class BirthdayViews : public test::AppShellTest
{
protected:
    void SetUp() override
    {
        test::AppShellTest::SetUp();
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        install(providers());
        theme_ = std::make_unique<ThemeController>(providers());
        registerFeatureScreens(screens_);
        setOnboardingSeen(true);
        session_.set(MatrixServiceState::syncing, true);
    }

    void TearDown() override
    {
        root_.reset();
        router_.reset();
        theme_.reset();
        providers_.reset();
        test::AppShellTest::TearDown();
    }

    // The sources over the registry's preferences and the fixed clock; profiles from the table below.
    void install(platform::state::ProviderContainer& container)
    {
        container.overrideWith(currentUserIdProvider, [](platform::state::Ref&) {
            return std::optional<QString>(u"@me:hs.test"_s);
        });
        container.overrideWith(companyDirectoryProvider, [this](platform::state::Ref&) {
            CompanyDirectory directory;
            for (const auto& [id, profile] : profiles_)
                directory.entries.append(MatrixProfile{id, QString::fromStdString(profile.value("full_name", "")),
                                                       std::nullopt, PeerAvailabilityStatus::active});
            return platform::state::AsyncValue<CompanyDirectory>::data(directory);
        });
        container.overrideWith(birthdaySourcesProvider, [this](platform::state::Ref&) {
            BirthdaySources sources;
            sources.socialProfile = [this](const QString& id) {
                const auto it = profiles_.find(id);
                return it == profiles_.end() ? json::object() : it->second;
            };
            sources.loadRecords = []() -> QCoro::Task<UserRecords> { co_return UserRecords{}; };
            sources.fetchVanuProfile = [](QString) -> QCoro::Task<std::optional<json>> { co_return std::nullopt; };
            sources.prefs = std::make_shared<platform::prefs::Preferences>();
            sources.now = [this] { return now_; };
            return sources;
        });
    }

    void colleague(const QString& id, const QString& name, const QString& birthday)
    {
        profiles_[id] = json{{"full_name", name.toStdString()}, {"birthday", birthday.toStdString()}};
    }

    RootView& open(const QString& location, QSize size = {900, 720})
    {
        if (!root_) {
            AppRouter& router = makeRouter();
            root_ = std::make_unique<RootView>(providers(), router);
            root_->show();
        }
        root_->resize(size);
        router_->router().go(location);
        settle();
        return *root_;
    }

    static void settle()
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void setMode(ThemeMode mode)
    {
        providers().read(themeModeProvider).setThemeMode(mode);
        settle();
    }

    static bool shoot(QWidget& widget, const QString& name)
    {
        const QString dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        return widget.grab().save(dir + u'/' + name + u".png"_s);
    }

    std::map<QString, json> profiles_;
    QDateTime now_ = kNow;
    std::unique_ptr<ThemeController> theme_;
    std::unique_ptr<RootView> root_;
};

TEST_F(BirthdayViews, TheListShowsItsThreeSectionsTheSentChipAndOpensTheComposer)
{
    colleague(u"@an:hs.test"_s, u"Nguyễn Văn An"_s, u"01/06"_s);        // today
    colleague(u"@binh:hs.test"_s, u"Trần Bình"_s, u"08/06/1990"_s);     // 7 days
    colleague(u"@chau:hs.test"_s, u"Lê Châu"_s, u"09/06"_s);            // 8 days
    colleague(u"@far:hs.test"_s, u"Far Away"_s, u"2-7"_s);              // 31 days
    colleague(u"@me:hs.test"_s, u"Me"_s, u"01/06"_s);
    const BirthdaySources sources = providers().read(birthdaySourcesProvider);
    ASSERT_TRUE(BirthdayService::markSent(*sources.prefs, u"@me:hs.test"_s, u"@binh:hs.test"_s, now_));

    RootView& root = open(u"/ai/birthdays"_s);
    auto* screen = test::firstVisible<BirthdaysScreen>(root);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->sectionTitles().isEmpty(); }));
    EXPECT_EQ(screen->sectionTitles(), (QStringList{u"HÔM NAY"_s, u"7 NGÀY TỚI"_s, u"TRONG 30 NGÀY"_s}));
    EXPECT_NE(screen->findChild<QWidget*>(u"birthday-@an:hs.test"_s), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(u"birthday-@far:hs.test"_s), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(u"birthday-@me:hs.test"_s), nullptr);
    QWidget* binh = screen->findChild<QWidget*>(u"birthday-@binh:hs.test"_s);
    ASSERT_NE(binh, nullptr);
    EXPECT_NE(binh->findChild<QLabel*>(u"birthday_sent_chip"_s), nullptr);
    EXPECT_EQ(binh->findChild<QPushButton*>(u"birthday_card_button"_s), nullptr);

    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(root, mode == ThemeMode::dark ? u"birthdays-list-dark"_s : u"birthdays-list-light"_s));
    }
    root.resize(380, 720);
    settle();
    EXPECT_TRUE(shoot(root, u"birthdays-list-narrow-light"_s));

    QWidget* chau = test::firstVisible<BirthdaysScreen>(root)->findChild<QWidget*>(u"birthday-@chau:hs.test"_s);
    ASSERT_NE(chau, nullptr);
    auto* button = chau->findChild<QPushButton*>(u"birthday_card_button"_s);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(router_->router().location(), u"/ai/birthdays/card?u=%40chau%3Ahs.test&n=L%C3%AA+Ch%C3%A2u"_s);
}

TEST_F(BirthdayViews, AnEmptyListSaysWhereBirthdaysComeFromAndTheRefreshAlsoRecomputesTheBanner)
{
    // A colleague without a birthday yet; the profile gains one later.
    colleague(u"@an:hs.test"_s, u"An"_s, u""_s);
    RootView& root = open(u"/ai/birthdays"_s);
    auto* screen = test::firstVisible<BirthdaysScreen>(root);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->messageText().isEmpty(); }));
    EXPECT_EQ(screen->messageText(), u"Không có sinh nhật nào trong 30 ngày tới.\nDanh sách lấy từ trường \"Ngày sinh\" "
                                     u"trong hồ sơ của mỗi người."_s);
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(root, mode == ThemeMode::dark ? u"birthdays-empty-dark"_s : u"birthdays-empty-light"_s));
    }

    BirthdayTodayBanner banner(providers(), &router_->router());
    settle();
    EXPECT_TRUE(banner.isHidden());
    colleague(u"@an:hs.test"_s, u"An"_s, u"01/06"_s);
    QTest::mouseClick(screen->findChild<QToolButton*>(u"birthdays_refresh"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !banner.isHidden(); }));
    EXPECT_EQ(banner.strip()->text(), u"Hôm nay sinh nhật An · Gửi thiệp"_s);
}

TEST_F(BirthdayViews, TheRoomListBannerNamesTodaysUngreetedAndStaysClosedUntilMidnightAcrossARestart)
{
    colleague(u"@an:hs.test"_s, u"An"_s, u"01/06"_s);
    colleague(u"@binh:hs.test"_s, u"Bình"_s, u"1990-06-01"_s);
    colleague(u"@chau:hs.test"_s, u"Châu"_s, u"1.6"_s);
    colleague(u"@dung:hs.test"_s, u"Dũng"_s, u"02/06"_s);
    const BirthdaySources sources = providers().read(birthdaySourcesProvider);
    ASSERT_TRUE(BirthdayService::markSent(*sources.prefs, u"@me:hs.test"_s, u"@chau:hs.test"_s, now_));
    open(u"/ai/hub"_s);

    auto* host = new QWidget;
    std::unique_ptr<QWidget> owner(host);
    host->resize(420, 60);
    auto* layout = new QVBoxLayout(host);
    QWidget* made = birthdayTodayBannerMaker(providers(), &router_->router())(host);
    layout->addWidget(made);
    host->show();
    auto* banner = qobject_cast<BirthdayTodayBanner*>(made);
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !banner->isHidden(); }));
    EXPECT_EQ(banner->strip()->text(), u"Hôm nay sinh nhật An và Bình · Gửi thiệp"_s);
    EXPECT_EQ(banner->strip()->objectName(), u"birthday_today_banner"_s);
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(*host, mode == ThemeMode::dark ? u"birthday-room-list-banner-dark"_s
                                                         : u"birthday-room-list-banner-light"_s));
    }

    QTest::mouseClick(banner->strip(), Qt::LeftButton, {}, QPoint(40, 10));
    settle();
    EXPECT_EQ(router_->router().location(), u"/ai/birthdays"_s);

    now_ = QDateTime(QDate(2026, 6, 1), QTime(23, 59));
    QTest::mouseClick(banner->strip()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(banner->isHidden());

    // A restart on the same day: a new container over the same file keeps it closed; at midnight it comes back.
    owner.reset();
    root_.reset();
    router_.reset();
    theme_.reset();
    providers_.reset();
    install(providers());
    BirthdayTodayBanner restarted(providers(), nullptr);
    settle();
    EXPECT_TRUE(restarted.isHidden());
    now_ = QDateTime(QDate(2026, 6, 2), QTime(0, 0));
    colleague(u"@dung:hs.test"_s, u"Dũng"_s, u"02/06"_s);
    providers().invalidate(cachedBirthdaysProvider);
    ASSERT_TRUE(test::waitUntil([&] { return !restarted.isHidden(); }));
    EXPECT_EQ(restarted.strip()->text(), u"Hôm nay sinh nhật Dũng · Gửi thiệp"_s);
}

TEST_F(BirthdayViews, TheChatBannerCountsDownOpensTheComposerAndClosesForOnePeerOnly)
{
    colleague(u"@an:hs.test"_s, u"An"_s, u"04/06"_s);
    colleague(u"@binh:hs.test"_s, u"Bình"_s, u"01/06"_s);
    colleague(u"@far:hs.test"_s, u"Far"_s, u"09/06"_s);
    open(u"/ai/hub"_s);
    auto maker = chatBirthdayBannerMaker(providers(), &router_->router());
    QWidget host;
    host.resize(520, 44);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* an = qobject_cast<ChatBirthdayBanner*>(maker(&host, u"@an:hs.test"_s));
    auto* binh = qobject_cast<ChatBirthdayBanner*>(maker(&host, u"@binh:hs.test"_s));
    auto* far = qobject_cast<ChatBirthdayBanner*>(maker(&host, u"@far:hs.test"_s));
    ASSERT_TRUE(an && binh && far);
    layout->addWidget(an);
    layout->addWidget(binh);
    layout->addWidget(far);
    host.show();
    ASSERT_TRUE(test::waitUntil([&] { return !an->isHidden() && !binh->isHidden(); }));
    EXPECT_EQ(an->strip()->text(), u"An sắp sinh nhật · còn 3 ngày · Gửi thiệp"_s);
    EXPECT_EQ(binh->strip()->text(), u"Hôm nay là sinh nhật Bình · Gửi thiệp"_s);
    EXPECT_TRUE(far->isHidden());
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(host, mode == ThemeMode::dark ? u"birthday-chat-banner-dark"_s
                                                        : u"birthday-chat-banner-light"_s));
    }

    QTest::mouseClick(an->strip(), Qt::LeftButton, {}, QPoint(40, 10));
    settle();
    EXPECT_EQ(router_->router().location(), u"/ai/birthdays/card?u=%40an%3Ahs.test&n=An"_s);

    QTest::mouseClick(an->strip()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(an->isHidden());
    EXPECT_FALSE(binh->isHidden());
    const BirthdaySources sources = providers().read(birthdaySourcesProvider);
    EXPECT_TRUE(BirthdayService::chatBannerDismissedOn(*sources.prefs, u"@me:hs.test"_s, u"@an:hs.test"_s, now_));
}

TEST_F(BirthdayViews, TheComposerShowsTheNameKnownForTheRecipientAndRefusesWhatItCannotSend)
{
    colleague(u"@an:hs.test"_s, u"Nguyễn Văn An"_s, u"01/06"_s);
    colleague(u"@me:hs.test"_s, u"Lê Tôi"_s, u""_s);
    RootView& root = open(u"/ai/birthdays/card?u=%40an%3Ahs.test&n=Gi%E1%BA%A3+m%E1%BA%A1o"_s);
    auto* composer = test::firstVisible<BirthdayCardScreen>(root);
    ASSERT_NE(composer, nullptr);
    // The name comes from what is known for the id the card goes to, not from the route.
    EXPECT_EQ(composer->displayName(), u"Nguyễn Văn An"_s);
    EXPECT_EQ(composer->cardView()->content().name, u"Nguyễn Văn An"_s);
    EXPECT_EQ(composer->signature(), u"Lê Tôi"_s);
    // The 1st is an odd day.
    EXPECT_TRUE(composer->wish().startsWith(u"Sinh nhật vui vẻ!"_s));

    QTest::mouseClick(composer->findChild<QPushButton*>(u"birthday_template_2"_s), Qt::LeftButton);
    EXPECT_EQ(composer->cardTemplate(), BirthdayCardTemplate::cake);
    EXPECT_EQ(composer->cardView()->content().cardTemplate, BirthdayCardTemplate::cake);

    // Without the room service nothing is sent.
    QTest::mouseClick(composer->findChild<QPushButton*>(u"birthday_send"_s), Qt::LeftButton);
    settle();
    ASSERT_NE(SnackBarOverlay::current(composer), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(composer)->text(), u"Chưa kết nối máy chủ chat, thử lại sau."_s);
    composer->findChild<QPlainTextEdit*>(u"birthday_wish_field"_s)->setPlainText(u"   "_s);
    QTest::mouseClick(composer->findChild<QPushButton*>(u"birthday_send"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(SnackBarOverlay::current(composer)->text(), u"Hãy nhập lời chúc trước khi gửi."_s);
    EXPECT_TRUE(BirthdayService::sentThisYear(*providers().read(birthdaySourcesProvider).prefs, u"@me:hs.test"_s, 2026)
                    .isEmpty());

    // A recipient nothing is known about keeps the route's name; an id that is no user id shows the list.
    RootView& again = open(u"/ai/birthdays/card?u=%40stranger%3Ahs.test&n=Kh%C3%A1ch"_s);
    ASSERT_NE(test::firstVisible<BirthdayCardScreen>(again), nullptr);
    EXPECT_EQ(test::firstVisible<BirthdayCardScreen>(again)->displayName(), u"Khách"_s);
    open(u"/ai/birthdays/card?u=stranger&n=Kh%C3%A1ch"_s);
    EXPECT_NE(test::firstVisible<BirthdaysScreen>(again), nullptr);
}

// --- the AI background and the AI card, the vendors played by the fault server ---

class BirthdayComposerAi : public BirthdayViews
{
protected:
    void SetUp() override
    {
        BirthdayViews::SetUp();
        AIDeployment deployment = AIDeployment::current();
        deployment.textToImageBaseUrl = server_.url(u"/tti"_s).toString();
        AIDeployment::install(deployment);
        providers().overrideWith(directAiClientProvider, [this](platform::state::Ref&) -> DirectAIClient* {
            return client_.get();
        });
        colleague(u"@an:hs.test"_s, u"Nguyễn Văn An"_s, u"01/06"_s);
        colleague(u"@me:hs.test"_s, u"Lê Tôi"_s, u""_s);
    }

    BirthdayCardScreen* composer(QSize size = {900, 720})
    {
        RootView& root = open(u"/ai/birthdays/card?u=%40an%3Ahs.test&n=An"_s, size);
        return test::firstVisible<BirthdayCardScreen>(root);
    }

    QDialog* dialogNamed(const QString& name)
    {
        QDialog* found = nullptr;
        test::waitUntil([&] {
            found = root_->window()->findChild<QDialog*>(name);
            return found && found->isVisible();
        }, 3s);
        return found && found->isVisible() ? found : nullptr;
    }

    QString snackText(QWidget* screen) const
    {
        const SnackBarOverlay* snack = SnackBarOverlay::current(screen);
        return snack ? snack->text() : QString();
    }

    test::FaultServer server_;
    test::ScopedAiDeployment deployment_{server_.url(u"/builtin/v1"_s).toString()};
    std::shared_ptr<HttpDirectAIClient> client_ =
        std::make_shared<HttpDirectAIClient>(std::make_shared<platform::http::HttpClient>());
};

TEST_F(BirthdayComposerAi, TheBackgroundWaitsForTheNoticeThenReplacesTheTemplateUntilItIsDropped)
{
    const QByteArray tti = "/tti/prompt/pastel%20balloons%2C%20modern%20digital%20illustration%2C%20high%20quality%2C"
                           "%20vibrant%20lighting";
    server_.on("/builtin/v1/chat/completions", test::FaultReply::body(
        200, R"({"choices":[{"message":{"content":"pastel balloons"}}]})", "application/json"));
    server_.on(tti, test::FaultReply::body(200, test::grainyPicture({640, 400}, QColor(40, 90, 200), "png"), "image/png"));
    BirthdayCardScreen* screen = composer();
    ASSERT_NE(screen, nullptr);
    auto* background = screen->findChild<QPushButton*>(u"birthday_ai_background"_s);
    EXPECT_EQ(background->text(), u"🖼 Để AI vẽ nền khác"_s);
    const QString ackKey = AiThirdPartyNotice::ackKey(u"@me:hs.test"_s);

    // Ticked, then "Huỷ": nothing stored, nothing sent.
    QTest::mouseClick(background, Qt::LeftButton);
    QDialog* notice = dialogNamed(u"ai_third_party_notice"_s);
    ASSERT_NE(notice, nullptr);
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(*root_, mode == ThemeMode::dark ? u"birthday-card-notice-dark"_s
                                                          : u"birthday-card-notice-light"_s));
    }
    notice->findChild<QCheckBox*>(u"ai_third_party_notice_dont_ask"_s)->setChecked(true);
    QTest::mouseClick(notice->findChild<QPushButton*>(u"ai_third_party_notice_cancel"_s), Qt::LeftButton);
    settle();
    EXPECT_FALSE(screen->busy());
    EXPECT_FALSE(screen->hasAiBackground());
    EXPECT_TRUE(server_.requests().isEmpty());
    EXPECT_FALSE(platform::prefs::Preferences().getBool(ackKey));

    // Ticked and "Tiếp tục": remembered, and the painted picture takes the template's place.
    QTest::mouseClick(background, Qt::LeftButton);
    notice = dialogNamed(u"ai_third_party_notice"_s);
    ASSERT_NE(notice, nullptr);
    notice->findChild<QCheckBox*>(u"ai_third_party_notice_dont_ask"_s)->setChecked(true);
    QTest::mouseClick(notice->findChild<QPushButton*>(u"ai_third_party_notice_continue"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return screen->hasAiBackground() && !screen->busy(); }, 10s))
        << snackText(screen).toStdString();
    EXPECT_TRUE(platform::prefs::Preferences().getBool(ackKey));
    ASSERT_EQ(server_.requests().size(), 2);
    // The template's description is what the rewrite gets; the picture is asked at the service's default size.
    EXPECT_TRUE(server_.requests()[0].body.contains(
        QByteArray(R"("content":"Nền thiệp sinh nhật với nhiều bóng bay pastel, không có chữ, khoảng trống ở giữa")")));
    EXPECT_TRUE(server_.requests()[1].target.startsWith(tti + "?width=1024&height=1024&"))
        << server_.requests()[1].target.toStdString();
    EXPECT_EQ(screen->cardView()->content().background.size(), QSize(640, 400));
    EXPECT_EQ(background->text(), u"🖼 AI vẽ nền khác nữa"_s);
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"birthday_template_0"_s)->isChecked());
    auto* drop = screen->findChild<QPushButton*>(u"birthday_drop_ai_background"_s);
    EXPECT_TRUE(drop->isVisible());
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"birthday_drop_ai_card"_s)->isVisible());
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(*root_, mode == ThemeMode::dark ? u"birthday-card-ai-background-dark"_s
                                                          : u"birthday-card-ai-background-light"_s));
    }
    // The sent picture carries the background too.
    const QImage sent = QImage::fromData(screen->renderPng(), "PNG");
    ASSERT_EQ(sent.size(), QSize(1080, 1080));
    const QColor corner = sent.pixelColor(540, 40);
    EXPECT_GT(corner.blue(), corner.red()) << "the blue background under the veil, not the pink template";

    // A service that fails, or answers with bytes that are no picture, keeps the card; the notice is not shown
    // again.
    for (const QByteArray& answer : {QByteArray(), QByteArray(4000, 'x')}) {
        SCOPED_TRACE(answer.size());
        server_.on(tti, test::FaultReply::body(answer.isEmpty() ? 502 : 200, answer, "image/png"));
        QTest::mouseClick(background, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] {
            return snackText(screen) == u"Dịch vụ vẽ ảnh đang lỗi, thiệp giữ mẫu có sẵn. Thử lại sau ít phút."_s
                && !screen->busy();
        }, 10s)) << snackText(screen).toStdString();
        EXPECT_EQ(root_->window()->findChild<QDialog*>(u"ai_third_party_notice"_s), nullptr);
        EXPECT_EQ(screen->cardView()->content().background.size(), QSize(640, 400));
        SnackBarOverlay::current(screen)->hideCurrent();
    }

    QTest::mouseClick(drop, Qt::LeftButton);
    EXPECT_FALSE(screen->hasAiBackground());
    EXPECT_TRUE(screen->cardView()->content().background.isNull());
    EXPECT_TRUE(screen->findChild<QPushButton*>(u"birthday_template_0"_s)->isChecked());
    EXPECT_FALSE(drop->isVisible());
}

TEST_F(BirthdayComposerAi, AWholeCardIsDrawnOnlyAfterItsConfirmationAndAPickedTemplateTakesItsPlaceAgain)
{
    const QByteArray drawn = test::grainyPicture({1024, 768}, QColor(200, 60, 90), "jpeg");
    test::FaultReply reply = test::FaultReply::body(
        200, R"({"data":[{"b64_json":")" + drawn.toBase64() + R"("}]})", "application/json");
    // Late enough for the busy state to be seen.
    reply.headerDelay = 400ms;
    server_.on("/builtin/v1/images/generations", reply);
    BirthdayCardScreen* screen = composer({420, 900});
    ASSERT_NE(screen, nullptr);
    auto* card = screen->findChild<QPushButton*>(u"birthday_ai_card"_s);
    auto* wish = screen->findChild<QPlainTextEdit*>(u"birthday_wish_field"_s);

    wish->setPlainText(u"  "_s);
    QTest::mouseClick(card, Qt::LeftButton);
    settle();
    EXPECT_EQ(snackText(screen), u"Hãy nhập lời chúc trước khi để AI vẽ thiệp."_s);
    EXPECT_EQ(root_->window()->findChild<QDialog*>(u"birthday_ai_card_confirm"_s), nullptr);
    SnackBarOverlay::current(screen)->hideCurrent();

    wish->setPlainText(u" Tuổi mới rực rỡ! "_s);
    QTest::mouseClick(card, Qt::LeftButton);
    QDialog* confirm = dialogNamed(u"birthday_ai_card_confirm"_s);
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->findChild<QPushButton*>(u"birthday_ai_card_cancel"_s), Qt::LeftButton);
    settle();
    EXPECT_FALSE(screen->busy());
    EXPECT_TRUE(server_.requests().isEmpty());

    QTest::mouseClick(card, Qt::LeftButton);
    confirm = dialogNamed(u"birthday_ai_card_confirm"_s);
    ASSERT_NE(confirm, nullptr);
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(*root_, mode == ThemeMode::dark ? u"birthday-card-ai-confirm-dark"_s
                                                          : u"birthday-card-ai-confirm-light"_s));
    }
    QTest::mouseClick(confirm->findChild<QPushButton*>(u"birthday_ai_card_continue"_s), Qt::LeftButton);
    // The busy rule: while the card is drawn every chip and button waits; the texts stay editable.
    ASSERT_TRUE(test::waitUntil([&] { return screen->busy(); }, 3s));
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"birthday_send"_s)->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"birthday_template_1"_s)->isEnabled());
    EXPECT_TRUE(wish->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return screen->hasAiCard() && !screen->busy(); }, 10s))
        << snackText(screen).toStdString();
    ASSERT_EQ(server_.requests().size(), 1);
    const auto request = nlohmann::json::parse(server_.requests()[0].body.toStdString());
    EXPECT_EQ(QString::fromStdString(request["prompt"]),
              aiCardPrompt(BirthdayCardTemplate::balloons, u"Nguyễn Văn An"_s, u"Tuổi mới rực rỡ!"_s, u"Lê Tôi"_s));
    EXPECT_EQ(screen->cardView()->aiCard().size(), QSize(1024, 768));
    EXPECT_EQ(card->text(), u"🎨 AI vẽ thiệp khác"_s);
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"birthday_ai_background"_s)->isEnabled());
    EXPECT_TRUE(screen->findChild<QPushButton*>(u"birthday_drop_ai_card"_s)->isVisible());
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"birthday_drop_ai_background"_s)->isVisible());
    EXPECT_TRUE(screen->findChild<QLabel*>(u"birthday_ai_card_note"_s)->isVisible());
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(*root_, mode == ThemeMode::dark ? u"birthday-card-ai-card-dark"_s
                                                          : u"birthday-card-ai-card-light"_s));
    }

    // A card service with nothing to give keeps the drawn card.
    server_.on("/builtin/v1/images/generations", test::FaultReply::body(503, "busy"));
    QTest::mouseClick(card, Qt::LeftButton);
    confirm = dialogNamed(u"birthday_ai_card_confirm"_s);
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->findChild<QPushButton*>(u"birthday_ai_card_continue"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] {
        return snackText(screen) == u"Dịch vụ vẽ thiệp đang bận, giữ thiệp mẫu. Thử lại sau ít phút."_s && !screen->busy();
    }, 10s)) << snackText(screen).toStdString();
    EXPECT_TRUE(screen->hasAiCard());

    // Picking a template shows the card face again.
    QTest::mouseClick(screen->findChild<QPushButton*>(u"birthday_template_3"_s), Qt::LeftButton);
    EXPECT_FALSE(screen->hasAiCard());
    EXPECT_TRUE(screen->cardView()->aiCard().isNull());
    EXPECT_EQ(screen->cardView()->content().cardTemplate, BirthdayCardTemplate::minimal);
    EXPECT_TRUE(screen->findChild<QPushButton*>(u"birthday_template_3"_s)->isChecked());
    EXPECT_TRUE(screen->findChild<QPushButton*>(u"birthday_ai_background"_s)->isEnabled());
}

} // namespace
} // namespace zv::birthdays
