// The card composer over a real account on the local homeserver: the first card creates the direct chat and the
// next, drawn by the image model (played by the fault server), reuses it and goes out as the JPEG it is; the colleague's client receives the picture with its caption; a marker that cannot be stored
// still reports the one send as a success.
#include "app/birthdays_screens.h"
#include "core/ai/ai_chat_messages.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/birthdays/birthday_candidates.h"
#include "features/birthdays/birthday_card_screen.h"
#include "features/birthdays/birthday_views.h"
#include "host/services/settings_preferences.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/shell_over_account.h"
#include "platform/matrix/api/profile_api.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/features/birthdays/card_test_pictures.h"
#include "tests/support/fault_server.h"
#include "tests/support/wait_until.h"
#include "platform/http/http_client.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::birthdays {
namespace {

// A real preferences file that refuses to store the sent markers: the fault a full disk or a locked file gives.
class RefusingSentMarkers final : public platform::PreferencesService
{
public:
    explicit RefusingSentMarkers(const QString& path) : inner_(std::make_shared<host::SettingsPreferences>(path)) {}
    QVariant value(const QString& key) const override { return inner_->value(key); }
    bool contains(const QString& key) const override { return inner_->contains(key); }
    QStringList keys(const QString& prefix) const override { return inner_->keys(prefix); }
    bool setValue(const QString& key, const QVariant& value) override
    {
        if (key.startsWith(u"vanu_birthday_sent_v1_"_s))
            return false;
        return inner_->setValue(key, value);
    }
    bool remove(const QString& key) override { return inner_->remove(key); }
    void reload() override { inner_->reload(); }
    QString filePath() const override { return inner_->filePath(); }

private:
    std::shared_ptr<host::SettingsPreferences> inner_;
};

class BirthdayCardOverAccount : public test::ShellOverAccountFixture
{
protected:
    void useSources(const test::TestUser& me, const test::TestUser& colleague,
                    std::shared_ptr<platform::PreferencesService> store)
    {
        prefs_ = std::make_shared<platform::prefs::Preferences>(std::move(store));
        providers_.overrideWith(birthdaySourcesProvider, [this, me, colleague](platform::state::Ref&) {
            BirthdaySources sources;
            sources.ownUserId = [id = me.userId] { return id; };
            sources.socialProfile = [colleague, me](const QString& id) -> json {
                if (id == colleague.userId)
                    return json{{"full_name", "Trần Thị Bình"}, {"birthday", "15/06"}};
                if (id == me.userId)
                    return json{{"full_name", "Lê An"}};
                return json::object();
            };
            sources.loadRecords = []() -> QCoro::Task<UserRecords> { co_return UserRecords{}; };
            sources.fetchVanuProfile = [](QString) -> QCoro::Task<std::optional<json>> { co_return std::nullopt; };
            sources.prefs = prefs_;
            sources.now = [] { return QDateTime(QDate(2026, 6, 14), QTime(10, 0)); };
            return sources;
        });
    }

    // The composer on its route; the route's name differs from the colleague's own.
    BirthdayCardScreen& openComposer(const test::TestUser& colleague)
    {
        router().go(u"/ai/birthdays"_s);
        settle();
        router().push(BirthdaysScreen::cardRoute({colleague.userId, u"Ai đó khác"_s, std::nullopt,
                                                  BirthdayDate(15, 6), 1}));
        settle();
        auto* screen = shown<BirthdayCardScreen>();
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    // The messages `sender` put into the room, as the colleague's server hands them out (sealed in an encrypted
    // room: then only their count tells).
    static std::vector<json> messagesFrom(const test::TestUser& reader, const QString& sender, const QString& roomId)
    {
        std::vector<json> found;
        matrix::Query query;
        query.emplace_back(u"dir"_s, u"b"_s);
        auto api = apiFor(reader);
        const json messages = test::runTask(api->request(
            "GET", matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}), std::move(query)));
        for (const json& event : messages.value("chunk", json::array())) {
            const std::string type = event.value("type", "");
            if (event.value("sender", "") == sender.toStdString() && (type == "m.room.message" || type == "m.room.encrypted"))
                found.push_back(event);
        }
        return found;
    }

    static QString directRoomWith(MatrixRoomServiceImpl& rooms, const QString& peer)
    {
        for (const RoomInfo& room : rooms.getRooms())
            if (room.isDirect && room.directPeerUserId.value_or(QString()) == peer)
                return room.roomId;
        return {};
    }

    QTemporaryDir folder_;
    std::shared_ptr<platform::prefs::Preferences> prefs_;
};

TEST_F(BirthdayCardOverAccount, ACardCreatesTheDirectChatTheNextReusesItAndEachIsMarkedSent)
{
    const test::TestUser me = test::runTask(test::registerUser(u"card-sender"_s), 60s);
    const test::TestUser colleague = test::runTask(test::registerUser(u"card-colleague"_s), 60s);
    // The image model's endpoint, for the second card.
    test::FaultServer vendor;
    test::ScopedAiDeployment deployment(vendor.url(u"/builtin/v1"_s).toString());
    auto ai = std::make_shared<HttpDirectAIClient>(std::make_shared<platform::http::HttpClient>());
    providers_.overrideWith(directAiClientProvider, [ai](platform::state::Ref&) -> DirectAIClient* { return ai.get(); });
    const QByteArray drawn = test::grainyPicture({1024, 768}, QColor(230, 120, 40), "jpeg");
    vendor.on("/builtin/v1/images/generations", test::FaultReply::body(
        200, R"({"data":[{"b64_json":")" + drawn.toBase64() + R"("}]})", "application/json"));
    MatrixService& service = signIn(me);
    attachShell(service);
    useSources(me, colleague, std::make_shared<host::SettingsPreferences>(folder_.filePath(u"p.ini"_s)));
    show(u"/ai/birthdays"_s, QSize(1000, 760));

    BirthdayCardScreen& composer = openComposer(colleague);
    // The name is the one known for the id the card goes to, not the route's.
    EXPECT_EQ(composer.displayName(), u"Trần Thị Bình"_s);
    EXPECT_EQ(composer.signature(), u"Lê An"_s);
    composer.findChild<QPlainTextEdit*>(u"birthday_wish_field"_s)->setPlainText(u"  Chúc bạn tuổi mới rực rỡ!  "_s);
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(mode == ThemeMode::dark ? u"birthday-card-composer-wide-dark"_s
                                                  : u"birthday-card-composer-wide-light"_s));
    }
    QTest::mouseClick(composer.findChild<QPushButton*>(u"birthday_send"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !shown<BirthdayCardScreen>(); }, 60s));
    ASSERT_TRUE(test::waitUntil([&] { return !directRoomWith(roomService(), colleague.userId).isEmpty(); }, 30s));
    const QString roomId = directRoomWith(roomService(), colleague.userId);
    EXPECT_EQ(BirthdayService::sentThisYear(*prefs_, me.userId, 2026), QSet<QString>{colleague.userId});
    auto* overlay = SnackBarOverlay::current(root_.get());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->text(), u"Đã gửi thiệp cho Trần Thị Bình."_s);

    // What went out, as the sender's own client holds it, before the colleague's join becomes the room's last event.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto room = roomService().getRoomInfoById(roomId);
        return room && room->lastMessage && room->lastMessage->contains(u"Chúc bạn tuổi mới rực rỡ!"_s);
    }, 30s)) << roomService().getRoomInfoById(roomId)->lastMessage.value_or(u"-"_s).toStdString();

    // The first went out as the card face's 1080-pixel PNG.
    const auto sentImage = [&](const QString& fileName) {
        const std::shared_ptr<matrix::Room> room = service.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->content().value("msgtype", "") == "m.image"
            && room->lastEvent()->content().value("filename", "") == fileName.toStdString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return sentImage(u"thiep-sinh-nhat.png"_s); }, 30s));
    const nlohmann::json face = service.client().room(roomId)->lastEvent()->content();
    EXPECT_EQ(face["info"].value("mimetype", ""), "image/png");
    EXPECT_EQ(face["info"].value("w", 0), 1080);
    EXPECT_EQ(face["info"].value("h", 0), 1080);
    join(colleague, roomId);
    ASSERT_TRUE(test::waitUntil([&] { return messagesFrom(colleague, me.userId, roomId).size() == 1; }, 30s));

    // The second card, drawn by the image model, goes into the same room as the JPEG it is, with its own size.
    BirthdayCardScreen& again = openComposer(colleague);
    QTest::mouseClick(again.findChild<QPushButton*>(u"birthday_ai_card"_s), Qt::LeftButton);
    QDialog* confirm = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        confirm = again.window()->findChild<QDialog*>(u"birthday_ai_card_confirm"_s);
        return confirm && confirm->isVisible();
    }, 5s));
    QTest::mouseClick(confirm->findChild<QPushButton*>(u"birthday_ai_card_continue"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return again.hasAiCard() && !again.busy(); }, 20s));
    QTest::mouseClick(again.findChild<QPushButton*>(u"birthday_send"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return messagesFrom(colleague, me.userId, roomId).size() == 2; }, 60s));
    ASSERT_TRUE(test::waitUntil([&] { return sentImage(u"thiep-sinh-nhat.jpg"_s); }, 30s));
    const nlohmann::json card = service.client().room(roomId)->lastEvent()->content();
    EXPECT_EQ(card["info"].value("mimetype", ""), "image/jpeg");
    EXPECT_EQ(card["info"].value("w", 0), 1024);
    EXPECT_EQ(card["info"].value("h", 0), 768);
    EXPECT_EQ(QString::fromStdString(card.value("body", "")), u"🎂 "_s + defaultWish(QDate(2026, 6, 14)));
    int directRooms = 0;
    for (const RoomInfo& room : roomService().getRooms())
        directRooms += room.isDirect && room.directPeerUserId.value_or(QString()) == colleague.userId;
    EXPECT_EQ(directRooms, 1);
}

TEST_F(BirthdayCardOverAccount, AMarkerThatCannotBeStoredStillReportsTheOneSendAsASuccess)
{
    const test::TestUser me = test::runTask(test::registerUser(u"card-marker"_s), 60s);
    const test::TestUser colleague = test::runTask(test::registerUser(u"card-marker-peer"_s), 60s);
    MatrixService& service = signIn(me);
    attachShell(service);
    useSources(me, colleague, std::make_shared<RefusingSentMarkers>(folder_.filePath(u"p.ini"_s)));
    show(u"/ai/birthdays"_s, QSize(420, 800));

    BirthdayCardScreen& composer = openComposer(colleague);
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(mode == ThemeMode::dark ? u"birthday-card-composer-narrow-dark"_s
                                                  : u"birthday-card-composer-narrow-light"_s));
    }
    QTest::mouseClick(composer.findChild<QPushButton*>(u"birthday_send"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !shown<BirthdayCardScreen>(); }, 60s));
    auto* overlay = SnackBarOverlay::current(root_.get());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->text(), u"Đã gửi thiệp cho Trần Thị Bình."_s);
    EXPECT_TRUE(BirthdayService::sentThisYear(*prefs_, me.userId, 2026).isEmpty());
    const QString roomId = directRoomWith(roomService(), colleague.userId);
    ASSERT_FALSE(roomId.isEmpty());
    join(colleague, roomId);
    ASSERT_TRUE(test::waitUntil([&] { return messagesFrom(colleague, me.userId, roomId).size() == 1; }, 30s));
}

TEST_F(BirthdayCardOverAccount, ThreeColleaguesOneHidingItGiveTheListFromTheirProfileFields)
{
    const test::TestUser me = test::runTask(test::registerUser(u"list-owner"_s), 60s);
    const test::TestUser an = test::runTask(test::registerUser(u"list-an"_s), 60s);
    const test::TestUser binh = test::runTask(test::registerUser(u"list-binh"_s), 60s);
    const test::TestUser chau = test::runTask(test::registerUser(u"list-chau"_s), 60s);
    setDisplayName(an, u"Nguyễn An - NV01 - Kho"_s);
    setDisplayName(binh, u"Trần Bình"_s);
    setDisplayName(chau, u"Lê Châu"_s);
    const auto field = [](const test::TestUser& user, json value) {
        auto api = apiFor(user);
        test::runTask(matrix::setProfileField(*api, user.userId, u"im.vanu.profile"_s, std::move(value)));
    };
    field(an, {{"birthday", "01/06"}});
    field(binh, {{"birthday", "1991-06-05"}});
    field(chau, {{"birthday", "02/06"}, {"birthday_hidden", true}});

    MatrixService& service = signIn(me);
    attachShell(service);
    const QString roomId = createRoomAs(me, {{"preset", "private_chat"}, {"name", "Nhóm kho"},
                                             {"invite", json::array({an.userId.toStdString(), binh.userId.toStdString(),
                                                                     chau.userId.toStdString()})}});
    for (const test::TestUser* user : {&an, &binh, &chau})
        join(*user, roomId);

    prefs_ = std::make_shared<platform::prefs::Preferences>(
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"p.ini"_s)));
    QStringList fetched;
    providers_.overrideWith(birthdaySourcesProvider, [this, me, &fetched](platform::state::Ref&) {
        BirthdaySources sources;
        sources.ownUserId = [id = me.userId] { return id; };
        sources.socialProfile = [](const QString&) { return json::object(); };
        sources.loadRecords = []() -> QCoro::Task<UserRecords> { co_return UserRecords{}; };
        // The profile field on the homeserver, as the signed-in user reads it.
        sources.fetchVanuProfile = [me, &fetched](QString id) -> QCoro::Task<std::optional<json>> {
            fetched.append(id);
            auto api = apiFor(me);
            co_return co_await matrix::getProfileField(*api, id, u"im.vanu.profile"_s);
        };
        sources.prefs = prefs_;
        sources.now = [] { return QDateTime(QDate(2026, 6, 1), QTime(8, 0)); };
        return sources;
    });
    show(u"/ai/birthdays"_s, QSize(900, 700));
    auto* list = shown<BirthdaysScreen>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        return list->findChild<QWidget*>(u"birthday-"_s + an.userId) && list->findChild<QWidget*>(u"birthday-"_s + binh.userId);
    }, 60s));
    EXPECT_EQ(list->findChild<QWidget*>(u"birthday-"_s + chau.userId), nullptr);
    EXPECT_EQ(list->findChild<QWidget*>(u"birthday-"_s + me.userId), nullptr);
    EXPECT_EQ(list->sectionTitles(), (QStringList{u"HÔM NAY"_s, u"7 NGÀY TỚI"_s}));
    // The fetched birthdays are kept for the other list and the banners; the hidden one is not.
    const auto cache = BirthdayService::loadBirthdayCache(*prefs_, QDateTime(QDate(2026, 6, 1), QTime(8, 0)));
    EXPECT_EQ(cache.value(an.userId), u"01/06"_s);
    EXPECT_EQ(cache.value(binh.userId), u"1991-06-05"_s);
    EXPECT_FALSE(cache.contains(chau.userId));
    EXPECT_FALSE(fetched.contains(me.userId));
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        setMode(mode);
        EXPECT_TRUE(shoot(mode == ThemeMode::dark ? u"birthdays-synapse-list-dark"_s : u"birthdays-synapse-list-light"_s));
    }
}

} // namespace
} // namespace zv::birthdays
