// The walls' values (names, counts, descriptions, the posts a wall lists, roles, people searches), and the social
// directory and page creation over lookups whose answers the test releases in any order: only the newest text's
// answers are applied, people merge without repeats or the viewer, and the create sheet's rules hold.
#include "core/matrix/social_service/matrix_social_service.h"
#include "features/social/models/feed_list_model.h"
#include "features/social/screens/feed_screen.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/walls/group_social_feed_screen.h"
#include "features/social/walls/group_wall_rules.h"
#include "features/social/walls/group_wall_sheets.h"
#include "features/social/walls/social_directory.h"
#include "features/social/walls/social_row_list.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QPushButton>
#include <QTabBar>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// -- values --

struct CountCase
{
    std::optional<int> record;
    std::optional<qint64> summary;
    int loaded;
    int shown;
};

class GroupWallMemberCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(GroupWallMemberCount, TakesTheRoomsCountRaisedToTheLoadedMembersAndAtLeastOne)
{
    const CountCase& c = GetParam();
    EXPECT_EQ(groupWallMemberCount(c.record, c.summary, c.loaded), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, GroupWallMemberCount, ::testing::Values(
    CountCase{0, std::nullopt, 3, 3}, CountCase{12, std::nullopt, 3, 12}, CountCase{std::nullopt, std::nullopt, 0, 1},
    CountCase{std::nullopt, 7, 2, 7}, CountCase{2, 40, 0, 2}));

PostDto post(const QString& id, const QString& room, std::optional<QString> group)
{
    PostDto value;
    value.id = id;
    value.roomId = room;
    value.groupId = std::move(group);
    return value;
}

TEST(GroupWallValues, PostsOfTheWallByRoomOrGroupIdInFeedOrder)
{
    const QList<PostDto> feed{post(u"$1"_s, u"!wall:hs"_s, u"!other:hs"_s), post(u"$2"_s, u"!own:hs"_s, std::nullopt),
                              post(u"$3"_s, u"!own:hs"_s, u"!wall:hs"_s), post(u"$4"_s, u"!wall:hs"_s, std::nullopt)};
    QStringList ids;
    for (const PostDto& shown : groupWallPosts(feed, u"!wall:hs"_s))
        ids << shown.id;
    EXPECT_EQ(ids, (QStringList{u"$1"_s, u"$3"_s, u"$4"_s}));
}

TEST(GroupWallValues, NamesDescriptionsAndRoles)
{
    EXPECT_EQ(groupWallName(u"  "_s, std::nullopt, std::nullopt, false), u"Nhóm trò chuyện"_s);
    EXPECT_EQ(groupWallName(QString(), std::nullopt, std::nullopt, true), u"Trang thông tin"_s);
    EXPECT_EQ(groupWallName(u" Dự án "_s, u"Bản ghi"_s, u"Phòng"_s, false), u"Dự án"_s);
    EXPECT_EQ(groupWallName(QString(), u"Bản ghi"_s, u"Phòng"_s, false), u"Bản ghi"_s);
    EXPECT_EQ(groupWallName(QString(), std::nullopt, u"Phòng"_s, false), u"Phòng"_s);

    EXPECT_EQ(groupWallDescription(u" [PAGE] "_s), QString());
    EXPECT_EQ(groupWallDescription(u"[PAGE] Tin nội bộ [PAGE]"_s), u"Tin nội bộ"_s);
    EXPECT_EQ(groupWallDescriptionLine(u"Dòng một  \n\n  dòng hai\ndòng ba"_s), u"Dòng một dòng hai dòng ba"_s);
    EXPECT_EQ(groupWallAboutText(u"Một\r\n\r\n\r\n\r\nHai\n\n\n\nBa\n"_s), u"Một\n\nHai\n\nBa"_s);
    EXPECT_EQ(groupWallMembersHeading(false, 25), u"Thành viên trong nhóm (25 • chạm xem tường):"_s);
    EXPECT_EQ(groupWallMembersHeading(true, 3), u"Ban quản trị & Người theo dõi (3):"_s);

    EXPECT_EQ(socialRoleBadge(100, true)->label, u"👑 Chủ trang"_s);
    EXPECT_EQ(socialRoleBadge(150, false)->label, u"👑 Trưởng nhóm"_s);
    EXPECT_EQ(socialRoleBadge(75, true)->label, u"🛡️ Biên tập viên"_s);
    EXPECT_EQ(socialRoleBadge(50, false)->label, u"🛡️ Phó nhóm"_s);
    EXPECT_FALSE(socialRoleBadge(49, false));
}

TEST(GroupWallValues, PeopleSearchMatchesNameOrIdAndBlanksKeepEveryone)
{
    const std::vector<MatrixProfile> people{{u"@lan:hs"_s, u"Lan Nguyễn"_s, std::nullopt},
                                            {u"@minh.tran:hs"_s, u"Anh Minh"_s, std::nullopt},
                                            {u"@hoa:hs"_s, std::nullopt, std::nullopt}};
    EXPECT_EQ(filterSocialPeople(people, u"   "_s).size(), 3u);
    EXPECT_EQ(filterSocialPeople(people, u"n"_s).size(), 2u);
    ASSERT_EQ(filterSocialPeople(people, u"TRAN"_s).size(), 1u);
    EXPECT_EQ(filterSocialPeople(people, u"TRAN"_s).front().userId, u"@minh.tran:hs"_s);
    EXPECT_EQ(filterSocialPeople(people, u"hoa"_s).size(), 1u);
}

// -- the directory over released answers --

class Release : public QObject
{
    Q_OBJECT

signals:
    void released();
};

// Lookups that wait until the test releases them; what they answer is set by the test.
class HeldDirectory final : public SocialDirectorySource
{
public:
    struct Held
    {
        QString text;
        std::shared_ptr<Release> gate = std::make_shared<Release>();
        bool fail = false;
    };

    QString viewerId() const override { return u"@me:hs"_s; }
    std::vector<MatrixProfile> knownColleagues(const QString& query) override
    {
        return filterSocialPeople(colleagues, query);
    }
    std::vector<socialpages::SocialPageSummary> joinedPages(const QString& query) override
    {
        std::vector<socialpages::SocialPageSummary> kept;
        for (const auto& page : pages)
            if (page.name.toLower().contains(query.toLower()))
                kept.push_back(page);
        return kept;
    }
    std::vector<RoomInfo> joinedGroups(const QString&) override { return {}; }
    QCoro::Task<std::vector<socialpages::SocialPageSummary>> discoverPages(QString term) override
    {
        discovered.push_back({term});
        auto gate = discovered.back().gate;
        co_await qCoro(gate.get(), &Release::released);
        socialpages::SocialPageSummary found;
        found.roomId = u"!found_"_s + term + u":hs"_s;
        found.name = u"Trang tìm thấy cho "_s + term;
        co_return std::vector<socialpages::SocialPageSummary>{found};
    }
    QCoro::Task<QList<MatrixProfile>> searchUsers(QString text) override
    {
        searched.push_back({text});
        auto gate = searched.back().gate;
        co_await qCoro(gate.get(), &Release::released);
        co_return serverPeople.value(text);
    }
    QCoro::Task<bool> followOrJoinPage(QString roomId) override
    {
        joined << roomId;
        throw std::runtime_error("join refused");
        co_return false;
    }
    QCoro::Task<QString> createPage(MatrixSocialService::NewSocialPage page) override
    {
        created.push_back(page);
        co_return u"!new:hs"_s;
    }

    // Lets the lookups of that text answer, and what follows them run.
    static void release(std::deque<Held>& held, const QString& text)
    {
        for (Held& entry : held)
            if (entry.text == text)
                emit entry.gate->released();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::vector<MatrixProfile> colleagues;
    std::vector<socialpages::SocialPageSummary> pages;
    QHash<QString, QList<MatrixProfile>> serverPeople;
    std::deque<Held> discovered;
    std::deque<Held> searched;
    QStringList joined;
    std::vector<MatrixSocialService::NewSocialPage> created;
};

class SocialDirectoryTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 820);
        window_->show();
        source_ = std::make_shared<HeldDirectory>();
        source_->colleagues = {{u"@lan:hs"_s, u"Lan Nguyễn"_s, std::nullopt},
                               {u"@anh:hs"_s, u"Anh Trần"_s, std::nullopt},
                               {u"@me:hs"_s, u"Tôi"_s, std::nullopt}};
        socialpages::SocialPageSummary page;
        page.roomId = u"!hr:hs"_s;
        page.name = u"Thông báo Nhân sự"_s;
        page.isJoined = true;
        page.memberCount = 48;
        page.config.category = u"ANNOUNCEMENT"_s;
        source_->pages = {page};
        services_ = std::make_shared<SocialWallServices>();
        services_->providers = env_.container.get();
        services_->canOpen = [](const QString&) { return true; };
        services_->openScreen = [this](QWidget*, const QString& screen, const QVariantMap& arguments) {
            opened_.append({screen, arguments});
        };
    }

    bool screenshot(const QString& name)
    {
        QCoreApplication::processEvents();
        const QString theme = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
        return env_.screenshot(*window_, u"social-"_s + name + u'-' + theme);
    }

    static QStringList titles(SocialRowModel* model)
    {
        QStringList texts;
        for (const SocialRow& row : model->rows())
            texts << row.title;
        return texts;
    }

    test::WorkspaceEnvironment env_;
    std::unique_ptr<QWidget> window_;
    std::shared_ptr<HeldDirectory> source_;
    std::shared_ptr<SocialWallServices> services_;
    QList<std::pair<QString, QVariantMap>> opened_;
};

TEST_P(SocialDirectoryTest, OnlyTheNewestTextsAnswersChangeTheLists)
{
    SocialDirectorySheet* sheet = SocialDirectorySheet::open(window_.get(), services_, source_, 1);
    EXPECT_EQ(sheet->currentTab(), 1);
    EXPECT_EQ(sheet->tabs()->tabText(0), u"👤 Đồng nghiệp (3)"_s);
    EXPECT_EQ(titles(sheet->model(1)), QStringList{u"Thông báo Nhân sự"_s});
    ASSERT_EQ(source_->discovered.size(), 1u); // the first lookup, with an empty term
    EXPECT_TRUE(screenshot(u"directory-pages"_s));

    // One character: local lists at once and the page directory, no people search.
    sheet->searchField()->setText(u"a"_s);
    EXPECT_EQ(source_->discovered.size(), 2u);
    EXPECT_TRUE(source_->searched.empty());
    EXPECT_EQ(titles(sheet->model(0)), (QStringList{u"Lan Nguyễn"_s, u"Anh Trần"_s}));
    // Two texts in quick succession; the older one answers last.
    source_->serverPeople.insert(u"an"_s, {{u"@old:hs"_s, u"Cũ"_s, std::nullopt}});
    source_->serverPeople.insert(u"anh"_s, {{u"@anh:hs"_s, u"Anh Trần"_s, std::nullopt},
                                            {u"@me:hs"_s, u"Tôi"_s, std::nullopt},
                                            {u"@khanh:hs"_s, std::nullopt, std::nullopt},
                                            {u"@tuan:hs"_s, u"@tuan:hs"_s, std::nullopt}});
    sheet->searchField()->setText(u"an"_s);
    sheet->searchField()->setText(u"anh"_s);
    HeldDirectory::release(source_->discovered, u"anh"_s);
    HeldDirectory::release(source_->searched, u"anh"_s);
    HeldDirectory::release(source_->discovered, u"an"_s);
    HeldDirectory::release(source_->searched, u"an"_s);
    // The first lookup answers last of all: the search text is not empty, so it changes nothing.
    HeldDirectory::release(source_->discovered, QString());
    EXPECT_EQ(titles(sheet->model(1)), QStringList{u"Trang tìm thấy cho anh"_s});
    // Local people first, then the server's without repeats or the viewer; raw names as their local part.
    EXPECT_EQ(titles(sheet->model(0)), (QStringList{u"Anh Trần"_s, u"khanh"_s, u"tuan"_s}));
    sheet->tabs()->setCurrentIndex(0);
    EXPECT_TRUE(screenshot(u"directory-people"_s));
}

TEST_P(SocialDirectoryTest, TabIndexIsClampedAndAPageFoundOnlyInTheDirectoryOpensEvenWhenJoiningFails)
{
    SocialDirectorySheet* low = SocialDirectorySheet::open(window_.get(), services_, source_, -1);
    EXPECT_EQ(low->currentTab(), 0);
    low->sheet()->dismiss();
    SocialDirectorySheet* high = SocialDirectorySheet::open(window_.get(), services_, source_, 5);
    EXPECT_EQ(high->currentTab(), 2);
    EXPECT_EQ(high->emptyText(2), u"Bạn chưa tham gia nhóm trò chuyện nào"_s);
    HeldDirectory::release(source_->discovered, QString());
    QCoreApplication::processEvents();
    ASSERT_EQ(high->model(1)->rows().size(), 1u);
    const SocialRow found = high->model(1)->rows().front();
    EXPECT_EQ(found.tag, u"Khám phá"_s);
    high->openRow(1, found.key);
    QCoreApplication::processEvents();
    EXPECT_EQ(source_->joined, QStringList{found.key});
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.front().first, u"GroupSocialFeedScreen"_s);
    EXPECT_EQ(opened_.front().second.value(u"groupId"_s).toString(), found.key);
    EXPECT_FALSE(opened_.front().second.value(u"openedFromChat"_s).toBool());
    EXPECT_EQ(SocialDirectorySheet::serverPersonName({u"@:hs"_s, std::nullopt, std::nullopt}), u"Đồng nghiệp"_s);
}

TEST_P(SocialDirectoryTest, CreatePageRulesAndAnEmptyNameMakesNoCall)
{
    CreateSocialPageSheet* sheet = CreateSocialPageSheet::open(window_.get(), services_, source_);
    EXPECT_EQ(sheet->category(), u"COMPANY"_s);
    EXPECT_EQ(sheet->postingMode(), u"ADMINS_ONLY"_s);
    sheet->chooseCategory(u"COMMUNITY"_s);
    EXPECT_EQ(sheet->postingMode(), u"ALL_MEMBERS"_s);
    sheet->chooseCategory(u"COMPANY"_s);
    EXPECT_EQ(sheet->postingMode(), u"ALL_MEMBERS"_s);
    sheet->chooseCategory(u"ANNOUNCEMENT"_s);
    EXPECT_EQ(sheet->postingMode(), u"ADMINS_ONLY"_s);

    sheet->toggleInvitee(u"@lan:hs"_s);
    sheet->toggleInvitee(u"@anh:hs"_s);
    sheet->toggleEditor(u"@lan:hs"_s);
    EXPECT_EQ(sheet->selectedCountText(), u"Đã chọn 2"_s);
    EXPECT_EQ(sheet->editors(), QStringList{u"@lan:hs"_s});
    EXPECT_EQ(sheet->model()->rows().front().chip, u"🛡️ Biên tập viên"_s);
    EXPECT_TRUE(screenshot(u"create-page"_s));
    sheet->toggleInvitee(u"@lan:hs"_s);
    EXPECT_TRUE(sheet->editors().isEmpty());
    sheet->toggleInvitee(u"@anh:hs"_s);
    EXPECT_TRUE(sheet->selectedCountText().isEmpty());

    sheet->nameField()->setText(u"   "_s);
    sheet->submit();
    EXPECT_TRUE(source_->created.empty());
    ASSERT_TRUE(SnackBarOverlay::current(window_.get()));
    EXPECT_EQ(SnackBarOverlay::current(window_.get())->text(), u"Vui lòng nhập tên Trang trước khi tạo"_s);
    EXPECT_FALSE(sheet->sheet()->isDismissed());
}

TEST_P(SocialDirectoryTest, AWallTheClientDoesNotHoldListsTheFeedsPostsOfItsRoomAndOffersAFollow)
{
    MatrixSocialService social([]() -> matrix::Client* { return nullptr; });
    services_->social = &social;
    services_->nowMs = [] { return 1'767'000'000'000LL; };
    services_->openNotifications = [this](QWidget*, QWidget*) { opened_.append({u"bell"_s, {}}); };
    FeedNotifier& holder = env_.container->read(feedProvider);
    QList<PostDto> posts;
    for (int i = 0; i < 12; ++i) {
        PostDto value = post(u"$p"_s + QString::number(i), i % 3 ? u"!wall:hs"_s : u"!other:hs"_s,
                             i % 3 ? std::nullopt : std::optional<QString>(u"!wall:hs"_s));
        value.author.id = value.author.matrixId = u"@lan:hs"_s;
        value.author.displayName = u"Lan Nguyễn"_s;
        value.content = u"Cập nhật tiến độ tuần "_s + QString::number(i) + u": <b>đã xong</b> phần giao diện 🎉"_s;
        value.createdAt = MicroDateTime::fromMicrosecondsSinceEpoch((1'767'000'000'000LL - i * 3'600'000LL) * 1000);
        posts << value;
    }
    QList<SocialNotificationItem> unread;
    for (int i = 0; i < 10; ++i) {
        SocialNotificationItem item;
        item.id = u"n"_s + QString::number(i);
        unread << item;
    }
    holder.set(holder.state().copyWith({.posts = posts, .notifications = unread}));
    auto* wall = new GroupSocialFeedScreen(services_, {u"!wall:hs"_s, QString(), false, std::nullopt}, window_.get());
    wall->setGeometry(window_->rect());
    wall->show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    wall->list()->doItemsLayout();
    EXPECT_EQ(wall->titleText(), u"Dadu vu • Nhóm trò chuyện"_s);
    EXPECT_EQ(wall->subtitleText(), u"1 thành viên • 12 bài viết"_s);
    EXPECT_EQ(wall->model()->postCount(), 12);
    EXPECT_EQ(wall->bellBadgeText(), u"9+"_s);
    // Not held, not joined: a follow, no management; the posting rule lets everyone post.
    EXPECT_EQ(wall->coverActions(), (QStringList{u"Theo dõi Trang"_s, u"Giới thiệu"_s}));
    EXPECT_TRUE(wall->inviteButton()->isHidden());
    EXPECT_TRUE(wall->showsComposer());
    EXPECT_EQ(wall->chatButton()->toolTip(), u"Mở phòng trò chuyện nhóm"_s);
    wall->bellButton()->click();
    EXPECT_EQ(opened_.last().first, u"bell"_s);
    EXPECT_TRUE(screenshot(u"wall"_s));
    // The floating button shows past 340 pixels of scrolling only.
    EXPECT_TRUE(wall->floatingPostButton()->isHidden());
    wall->list()->verticalScrollBar()->setValue(600);
    EXPECT_FALSE(wall->floatingPostButton()->isHidden());
    EXPECT_EQ(wall->floatingPostButton()->text(), u"Đăng bài nhóm"_s);
    wall->list()->verticalScrollBar()->setValue(340);
    EXPECT_TRUE(wall->floatingPostButton()->isHidden());

    wall->showWallAboutDetailsSheet();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshot(u"wall-about"_s));
    delete wall;
}

TEST_P(SocialDirectoryTest, TheFeedShowsThePagesStripForPagesAndCompanyAndTheGroupsStripOnlyWithGroups)
{
    FeedNotifier& holder = env_.container->read(feedProvider);
    QStringList directoryTabs;
    int createPages = 0;
    FeedScreenDependencies dependencies{
        .providers = *env_.container,
        .router = nullptr,
        .bottomBar = {},
        .fetchPicture = {},
        .canOpen = [](const QString&) { return false; },
        .openScreen = {},
        .viewerIdentity = {},
        .stories = {},
        .nowMs = [] { return 1'767'000'000'000LL; },
        .languageCode = {},
        .openNotifications = {},
        .openDirectory = [&directoryTabs](QWidget*, int tab) { directoryTabs << QString::number(tab); },
        .createPage = [&createPages](QWidget*) { ++createPages; },
        .socialStrip = [this](QWidget* parent, const QString& strip) -> QWidget* {
            if (strip == u"pages"_s)
                return new SocialPagesStrip(services_, source_, parent);
            return new JoinedGroupsStrip(services_, source_, parent);
        },
    };
    auto* feed = new FeedScreen(std::move(dependencies), window_.get());
    feed->setGeometry(window_->rect());
    feed->show();
    ASSERT_NE(feed->searchButton(), nullptr);
    EXPECT_EQ(feed->searchButton()->toolTip(), u"Tìm trang cá nhân đồng nghiệp & Tường nhóm"_s);
    feed->searchButton()->click();
    EXPECT_EQ(directoryTabs, QStringList{u"0"_s});
    EXPECT_EQ(feed->menuEntries().value(0), u"Tạo Trang (Page) mới"_s);
    feed->triggerMenuEntry(u"Tạo Trang (Page) mới"_s);
    EXPECT_EQ(createPages, 1);

    EXPECT_EQ(feed->blockWidget(u"pages"_s), nullptr);
    for (const QString& filter : {u"PAGES"_s, u"COMPANY"_s}) {
        holder.setFilter(filter);
        auto* strip = qobject_cast<SocialPagesStrip*>(feed->blockWidget(u"pages"_s));
        ASSERT_NE(strip, nullptr) << filter.toStdString();
        EXPECT_EQ(strip->headerText(), u"Trang thông tin & Fanpage (1)"_s);
        EXPECT_EQ(strip->cardNames(), QStringList{u"Thông báo Nhân sự"_s});
    }
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(screenshot(u"feed-pages-strip"_s));
    // Without group rooms the groups strip shows nothing at all.
    holder.setFilter(u"GROUPS"_s);
    EXPECT_EQ(feed->blockWidget(u"pages"_s), nullptr);
    auto* groups = qobject_cast<JoinedGroupsStrip*>(feed->blockWidget(u"groups"_s));
    ASSERT_NE(groups, nullptr);
    EXPECT_FALSE(groups->hasGroups());
    EXPECT_TRUE(groups->isHidden());
    holder.setFilter(u"FRIENDS"_s);
    EXPECT_EQ(feed->blockWidget(u"groups"_s), nullptr);
    delete feed;
}

INSTANTIATE_TEST_SUITE_P(Themes, SocialDirectoryTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return info.param == ThemeMode::dark ? "Dark" : "Light"; });

} // namespace
} // namespace zv

#include "walls_test.moc"
