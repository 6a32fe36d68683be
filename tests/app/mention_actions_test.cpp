#include "app/mention_actions_binding.h"

#include "app_test_support.h"
#include "core/matrix/providers/room_providers.h"
#include "features/contacts/user_profile_modal.h"
#include "shared/widgets/message_document.h"
#include "shared/widgets/vanu_mention_text.h"
#include "tests/shared/widgets/mention_text_geometry.h"

#include <QCoreApplication>
#include <QTest>
#include <QTextDocument>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using test::centreOf;

const QString kOpenRoom = u"!here:example.org"_s;

// The first position of the body that is a link or a person pill.
int tappablePosition(const VanuMentionText& text)
{
    QTextDocument* document = text.document();
    for (int position = 0; position < document->characterCount(); ++position) {
        if (MessageDocument::linkAt(*document, position))
            return position;
        if (const auto pill = MessageDocument::pillAt(*document, position); pill && !pill->isGroup)
            return position;
    }
    return -1;
}

struct TapCase
{
    const char* name;
    const char* body;
    const char* location; // where the router is after the tap
    const char* jumpEvent; // the message the conversation is asked to show, or null
    const char* profile = nullptr; // the person whose profile card opens (as a page: the text is narrow), or null
};

std::ostream& operator<<(std::ostream& out, const TapCase& c)
{
    return out << c.name;
}

// Message text of a conversation over the application's router, with the mention actions the app installs.
class MessageTextTaps : public test::AppShellTest, public ::testing::WithParamInterface<TapCase>
{
protected:
    void SetUp() override
    {
        test::AppShellTest::SetUp();
        registerRecordingScreens({u"ChatDetailScreen"_s, u"ChatListScreen"_s, u"WebDesktopScaffold"_s});
        session_.set(MatrixServiceState::syncing, true);
        makeRouter();
        router_->router().go(u"/chats/"_s + kOpenRoom);
        binding_ = std::make_unique<MentionActionsBinding>(providers(), router_->router());
        UserProfileHostServices hosts;
        hosts.providers = &providers();
        hosts.router = &router_->router();
        hosts.presentPage = [this](QWidget*, const UserProfileView::Arguments& arguments) -> UserProfilePage* {
            profiles_.append(arguments.userId + u" in "_s + arguments.roomId.value_or(QString()));
            return nullptr;
        };
        UserProfileModal::install(std::move(hosts));
    }

    void TearDown() override
    {
        UserProfileModal::uninstall();
        binding_.reset();
        test::AppShellTest::TearDown();
    }

    void tap(const QString& body)
    {
        VanuMentionText text(body, kOpenRoom);
        text.resize(420, text.heightForWidth(420));
        text.show();
        const int position = tappablePosition(text);
        ASSERT_GE(position, 0) << "nothing to tap in " << body.toStdString();
        QTest::mouseClick(&text, Qt::LeftButton, {}, centreOf(text, position));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<MentionActionsBinding> binding_;
    QStringList profiles_;
};

TEST_P(MessageTextTaps, OpenWhatTheLinkNames)
{
    const TapCase& c = GetParam();
    tap(QString::fromUtf8(c.body));
    EXPECT_EQ(location(), QString::fromUtf8(c.location));
    if (c.profile)
        EXPECT_EQ(profiles_, QStringList{QString::fromUtf8(c.profile) + u" in "_s + kOpenRoom});
    else
        EXPECT_TRUE(profiles_.isEmpty());
    const std::optional<JumpToEventTarget> jump = providers().read(chatJumpToEventProvider).value();
    if (c.jumpEvent) {
        ASSERT_TRUE(jump.has_value());
        EXPECT_EQ(jump->roomId, u"!other:example.org"_s);
        EXPECT_EQ(jump->eventId, QString::fromUtf8(c.jumpEvent));
    } else {
        EXPECT_FALSE(jump.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageTextTaps,
    ::testing::Values(
        TapCase{"PersonPill", "<p>hỏi <a href=\"https://matrix.to/#/@zed:other.org\">Zed</a> nhé</p>",
                "/chats/!here:example.org", nullptr, "@zed:other.org"},
        TapCase{"UserPermalinkWithQuery", "xem https://matrix.to/#/%40zed%3Aother.org?via=other.org",
                "/chats/!here:example.org", nullptr, "@zed:other.org"},
        TapCase{"RoomPermalink", "vào https://matrix.to/#/!other:example.org?via=example.org",
                "/chats/!other:example.org", nullptr},
        TapCase{"EventPermalink",
                "<p>xem <a href=\"https://matrix.to/#/!other:example.org/$ev1:example.org?via=example.org\">tin "
                "nhắn này</a></p>",
                "/chats/!other:example.org", "$ev1:example.org"},
        TapCase{"EncodedEventPermalink", "https://matrix.to/#/%21other%3Aexample.org/%24ev2",
                "/chats/!other:example.org", "$ev2"},
        TapCase{"AliasIsLeftAlone", "https://matrix.to/#/#lobby:example.org", "/chats/!here:example.org",
                nullptr},
        TapCase{"MalformedEscapeIsLeftAlone", "https://matrix.to/#/!other%zzexample.org/$ev3",
                "/chats/!here:example.org", nullptr}),
    [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

TEST_F(MessageTextTaps, JumpInTheOpenRoomKeepsTheWayBack)
{
    router_->router().go(u"/"_s);
    auto pushed = router_->router().push(u"/chats/!other:example.org"_s);
    tap(u"https://matrix.to/#/!other:example.org/$ev4"_s);
    EXPECT_EQ(location(), u"/chats/!other:example.org"_s);
    EXPECT_TRUE(router_->router().canPop());
    const std::optional<JumpToEventTarget> jump = providers().read(chatJumpToEventProvider).value();
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->eventId, u"$ev4"_s);
}

TEST_F(MessageTextTaps, TapsOpenNothingOnceTheBindingIsGone)
{
    binding_.reset();
    EXPECT_EQ(SharedWidgetServices::mentionActions(), nullptr);
    tap(u"https://matrix.to/#/!other:example.org"_s);
    EXPECT_EQ(location(), u"/chats/!here:example.org"_s);
}

} // namespace

} // namespace zv
