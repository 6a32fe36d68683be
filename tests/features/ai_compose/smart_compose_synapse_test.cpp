// Smart compose through its route over a real account on the local homeserver, its drafts sealed with the key in
// the keyring: the picker offers the joined rooms only (not the invitation, the space or the room left) and folds
// accents in its search, and the hand-over merges the text into the encrypted room's draft, opens the room, and its
// composer shows the merged draft; nothing is sent.
#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/storage/encrypted_draft_store.h"
#include "features/ai_compose/smart_compose_screen.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preferences.h"
#include "shared/widgets/ai_room_picker.h"
#include "tests/app/shell_over_account.h"
#include "tests/core/ai/ai_test_deployment.h"
#include "tests/core/ai/ai_test_endpoint.h"
#include "tests/support/fault_server.h"

#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class SmartComposeOverAccount : public test::ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        ShellOverAccountFixture::TearDown();
        AIConfigService::setInstance(nullptr);
        AIAccount::setCurrentUserIdSource({});
    }

    // The room's message events as `reader` reads them from the server.
    static int messageCount(const test::TestUser& reader, const QString& roomId)
    {
        auto api = apiFor(reader);
        const nlohmann::json page = test::runTask(api->request("GET",
            matrix::Api::clientPath({u"rooms"_s, roomId, u"messages"_s}), {{u"dir"_s, u"b"_s}, {u"limit"_s, u"50"_s}}));
        int count = 0;
        for (const nlohmann::json& event : page.value("chunk", nlohmann::json::array()))
            count += event.value("type", "") == "m.room.message" || event.value("type", "") == "m.room.encrypted";
        return count;
    }

    test::FaultServer server_;
    test::ScopedAiDeployment deployment_{server_.url(u"/builtin/v1"_s).toString()};
};

TEST_F(SmartComposeOverAccount, TheHandOverMergesIntoTheJoinedRoomsDraftAndItsComposerShowsIt)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"compose-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"compose-bob"_s), 60s);
    const QString power = createRoomAs(alice, {{"name", "Điện lực"}, {"preset", "private_chat"},
        {"initial_state", nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"}, {"state_key", ""},
            {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}})}});
    const QString accounts = createRoomAs(alice, {{"name", "Kế toán"}});
    createRoomAs(alice, {{"name", "Không gian điện"}, {"creation_content", {{"type", "m.space"}}}});
    createRoomAs(bob, {{"name", "Điện thoại mời"}, {"invite", nlohmann::json::array({alice.userId.toStdString()})}});
    const QString left = createRoomAs(alice, {{"name", "Điện cũ"}});
    call(alice, "POST", {u"rooms"_s, left, u"leave"_s}, nlohmann::json::object());

    server_.on("/p/v1/chat/completions", test::streamedAnswer({"  Nội dung ", "từ AI  "}));
    AIConfig config = test::customEndpoint(server_, u"/p/v1"_s);
    AIAccount::setCurrentUserIdSource([id = alice.userId] { return std::optional<QString>(id); });
    AIConfigService::setInstance(std::make_shared<StoredAIConfigService>());
    test::storeAiConfig(platform::prefs::Preferences(), alice.userId, config);
    auto client = std::make_shared<HttpDirectAIClient>(std::make_shared<platform::http::HttpClient>());
    providers_.overrideWith(directAiClientProvider, [client](platform::state::Ref&) -> DirectAIClient* {
        return client.get();
    });

    MatrixService& service = signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] {
        return roomService().getRoomInfoById(power).has_value() && roomService().getRoomInfoById(accounts).has_value();
    }, 60s));
    // A draft the room already holds, with white space at its end.
    const DraftScope scope{DraftOwner(*service.homeserverUrl(), alice.userId), power, std::nullopt};
    EncryptedDraftStore& drafts = EncryptedDraftStore::instance();
    test::runTask(drafts.save(scope, TextDraft{u"Chào anh,   "_s, std::nullopt}, drafts.epoch(scope.owner)));

    show(u"/ai/compose"_s, QSize(560, 860));
    auto* screen = shown<SmartComposeScreen>();
    ASSERT_NE(screen, nullptr);
    screen->briefField()->setPlainText(u"nhắc họp giao ban"_s);
    screen->findChild<QPushButton*>(u"compose-generate"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->phase() == SmartComposeScreen::Phase::done; }, 30s));
    EXPECT_EQ(screen->resultField()->toPlainText(), u"Nội dung từ AI"_s);

    screen->findChild<QPushButton*>(u"compose-send"_s)->click();
    settle();
    auto* picker = screen->window()->findChild<AIRoomPicker*>();
    ASSERT_NE(picker, nullptr);
    QStringList names = picker->shownNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Kế toán"_s, u"Điện lực"_s}));
    EXPECT_TRUE(shoot(u"smart-compose-picker-over-account"_s));
    for (const QString& query : {u"dien"_s, u"ĐIỆN"_s, u"lực"_s}) {
        picker->searchField()->setText(query);
        EXPECT_EQ(picker->shownNames(), QStringList{u"Điện lực"_s}) << query.toStdString();
    }
    QListView* list = picker->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(picker->model()->index(0)).center());

    ASSERT_TRUE(test::waitUntil([&] { return router().location().startsWith(u"/chat/"_s); }, 30s));
    EXPECT_EQ(router().location(), u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(power, "!*'()")));
    // The room's composer, once the room's screen shows.
    QPlainTextEdit* field = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        field = nullptr;
        for (QPlainTextEdit* candidate : root_->findChildren<QPlainTextEdit*>(u"composer_text_field"_s))
            if (candidate->isVisible())
                field = candidate;
        return field && field->toPlainText() == u"Chào anh,\n\nNội dung từ AI"_s;
    }, 30s)) << (field ? field->toPlainText().toStdString() : std::string("no composer"));
    EXPECT_TRUE(shoot(u"smart-compose-handed-over"_s));

    // The draft is sealed in the store, and nothing went to the room.
    EncryptedDraftStore durable{PreferenceDraftStorage(), SecureDraftKeys()};
    const std::optional<TextDraft> stored = test::runTask(durable.load(scope), 10s);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->text, u"Chào anh,\n\nNội dung từ AI"_s);
    EXPECT_EQ(messageCount(alice, power), 0);
}

} // namespace
} // namespace zv
