// Preview lines, event descriptions and membership sentences of rooms.
#include "core/matrix/rooms/room_texts.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "host/services/settings_preferences.h"
#include "tests/core/matrix/rooms/room_test_events.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::makeEvent;
using test::member;

std::optional<QString> opt(const char* text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

// ---- describeMembershipChange ----

struct ChangeCase
{
    const char* name;
    const char* membership;
    const char* previous;
    const char* newName;
    const char* oldName;
    const char* newAvatar;
    const char* oldAvatar;
    const char* sender;
    const char* expected;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DescribeMembershipChange : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(DescribeMembershipChange, GivesTheSentenceOfTheFirstMatchingRow)
{
    const ChangeCase& c = GetParam();
    MembershipChangeFacts facts{.actorName = u"An"_s,
        .newAvatarUrl = opt(c.newAvatar),
        .newDisplayName = opt(c.newName),
        .newMembership = opt(c.membership),
        .previousAvatarUrl = opt(c.oldAvatar),
        .previousMembership = opt(c.previous),
        .previousDisplayName = opt(c.oldName),
        .senderId = QString::fromUtf8(c.sender),
        .targetName = u"Bình"_s,
        .targetId = u"@binh:hs"_s};
    EXPECT_EQ(describeMembershipChange(facts), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, DescribeMembershipChange,
    ::testing::Values(
        ChangeCase{"accept", "join", "invite", "B", nullptr, nullptr, nullptr, "@binh:hs",
            "Bình đã chấp nhận lời mời và tham gia nhóm"},
        ChangeCase{"join", "join", nullptr, "B", nullptr, nullptr, nullptr, "@binh:hs", "Bình đã tham gia nhóm"},
        ChangeCase{"rejoin", "join", "leave", "B", "B", nullptr, nullptr, "@binh:hs", "Bình đã tham gia nhóm"},
        ChangeCase{"sameProfile", "join", "join", "B", "B", "mxc://a/1", "mxc://a/1", "@binh:hs", ""},
        ChangeCase{"avatar", "join", "join", "B", "B", "mxc://a/2", "mxc://a/1", "@binh:hs",
            "Bình đã cập nhật ảnh đại diện"},
        ChangeCase{"rename", "join", "join", " Bé ", "Bình cũ", nullptr, nullptr, "@binh:hs",
            "Bình cũ đã đổi tên hiển thị thành Bé"},
        ChangeCase{"setName", "join", "join", "Bé", "  ", nullptr, nullptr, "@binh:hs",
            "Bình đã đặt tên hiển thị thành Bé"},
        ChangeCase{"dropName", "join", "join", nullptr, "Bình cũ", nullptr, nullptr, "@binh:hs",
            "Bình cũ đã xoá tên hiển thị"},
        ChangeCase{"blankNames", "join", "join", " ", nullptr, nullptr, nullptr, "@binh:hs",
            "Bình đã cập nhật tên hiển thị"},
        ChangeCase{"inviteByOther", "invite", nullptr, nullptr, nullptr, nullptr, nullptr, "@an:hs",
            "An đã mời Bình vào nhóm"},
        ChangeCase{"inviteNoSender", "invite", nullptr, nullptr, nullptr, nullptr, nullptr, "",
            "Bình đã được mời vào nhóm"},
        ChangeCase{"revoke", "leave", "invite", nullptr, nullptr, nullptr, nullptr, "@an:hs",
            "An đã thu hồi lời mời của Bình"},
        ChangeCase{"decline", "leave", "invite", nullptr, nullptr, nullptr, nullptr, "@binh:hs",
            "Bình đã từ chối lời mời vào nhóm"},
        ChangeCase{"unban", "leave", "ban", nullptr, nullptr, nullptr, nullptr, "@an:hs", "An đã gỡ chặn cho Bình"},
        ChangeCase{"kick", "leave", "join", nullptr, nullptr, nullptr, nullptr, "@an:hs",
            "An đã xóa Bình khỏi nhóm"},
        ChangeCase{"leave", "leave", "join", nullptr, nullptr, nullptr, nullptr, "@binh:hs",
            "Bình đã rời khỏi nhóm"},
        ChangeCase{"ban", "ban", "join", nullptr, nullptr, nullptr, nullptr, "@an:hs",
            "An đã chặn Bình khỏi nhóm"},
        ChangeCase{"selfBan", "ban", "join", nullptr, nullptr, nullptr, nullptr, "@binh:hs",
            "Bình đã bị chặn khỏi nhóm"},
        ChangeCase{"knock", "knock", nullptr, nullptr, nullptr, nullptr, nullptr, "@binh:hs",
            "Bình đã gửi yêu cầu tham gia nhóm"},
        ChangeCase{"unknown", nullptr, "join", nullptr, nullptr, nullptr, nullptr, "@binh:hs",
            "Bình đã cập nhật trạng thái thành viên"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- names in membership sentences ----

class MembershipNames : public ::testing::Test
{
protected:
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    ViewerPeerIdentityStore identities_{preferences_};
    std::shared_ptr<matrix::Room> room_ =
        test::roomWithMembers({{"@an:hs.test", "An Nguyễn"}, {"@ghost:hs.test", "@ghost:hs.test"}});
};

TEST_F(MembershipNames, ActorIsYouForTheViewerAndTheMemberNameOtherwise)
{
    const auto kickByViewer = member("$k1", test::kViewer.toStdString(), "@an:hs.test", {{"membership", "leave"}},
        {{"membership", "join"}, {"displayname", "An Nguyễn"}});
    EXPECT_EQ(formatMembershipChange(kickByViewer, nullptr, {room_.get(), &identities_}),
        u"Bạn đã xóa An Nguyễn khỏi nhóm"_s);

    const auto inviteByAn = member("$i1", "@an:hs.test", "@lan:hs.test", {{"membership", "invite"}});
    EXPECT_EQ(formatMembershipChange(inviteByAn, nullptr, {room_.get(), &identities_}),
        u"An Nguyễn đã mời lan vào nhóm"_s);
}

TEST_F(MembershipNames, ADirectChatInvitationAndItsAnswerAreWordedAsOne)
{
    const MemberNameSources names{room_.get(), &identities_};
    const auto byViewer = member("$d1", test::kViewer.toStdString(), "@an:hs.test",
        {{"membership", "invite"}, {"is_direct", true}});
    EXPECT_EQ(formatMembershipChange(byViewer, nullptr, names), u"Bạn đã mời an trò chuyện"_s);
    const auto accepted = member("$d2", "@an:hs.test", "@an:hs.test", {{"membership", "join"}},
        {{"membership", "invite"}, {"is_direct", true}});
    EXPECT_EQ(formatMembershipChange(accepted, nullptr, names), u"an đã chấp nhận lời mời trò chuyện"_s);
    const auto declined = member("$d3", "@an:hs.test", "@an:hs.test", {{"membership", "leave"}},
        {{"membership", "invite"}, {"is_direct", true}});
    EXPECT_EQ(formatMembershipChange(declined, nullptr, names), u"an đã từ chối lời mời trò chuyện"_s);

    // The target's name comes from the event; an invitation whose "is_direct" is false, or not a boolean, is a
    // group invitation.
    const auto notDirect = member("$d4", test::kViewer.toStdString(), "@an:hs.test",
        {{"membership", "invite"}, {"is_direct", false}});
    EXPECT_EQ(formatMembershipChange(notDirect, nullptr, names), u"Bạn đã mời an vào nhóm"_s);
    const auto textFlag = member("$d5", test::kViewer.toStdString(), "@an:hs.test",
        {{"membership", "invite"}, {"is_direct", "true"}});
    EXPECT_EQ(formatMembershipChange(textFlag, nullptr, names), u"Bạn đã mời an vào nhóm"_s);
}

TEST_F(MembershipNames, RawNamesFallBackToRememberedNamesThenToTheIdOrAMember)
{
    identities_.remember(std::nullopt, u"Ghost Thật"_s, u"@ghost:hs.test"_s);
    const auto inviteByGhost = member("$i2", "@ghost:hs.test", "@lan:hs.test", {{"membership", "invite"}});
    EXPECT_EQ(formatMembershipChange(inviteByGhost, nullptr, {room_.get(), &identities_}),
        u"Ghost Thật đã mời lan vào nhóm"_s);

    // A sender without a usable name or id reads "Một thành viên".
    const auto inviteByNobody = member("$i3", "", "@lan:hs.test", {{"membership", "invite"}});
    EXPECT_EQ(resolveActorName(inviteByNobody, {room_.get(), &identities_}), u"Một thành viên"_s);
    EXPECT_EQ(resolveMembershipName(u"@!!:hs"_s, u"@x:hs"_s, nullptr), u"Thành viên"_s);
}

TEST_F(MembershipNames, TargetNameComesFromTheContentElseThePreviousName)
{
    const auto leave = member("$l1", "@binh:hs.test", "@binh:hs.test", {{"membership", "leave"}},
        {{"membership", "join"}, {"displayname", "Bình Trần"}});
    EXPECT_EQ(formatMembershipChange(leave, nullptr, {room_.get(), nullptr}), u"Bình Trần đã rời khỏi nhóm"_s);
}

// ---- previews ----

struct LastPreviewCase
{
    const char* name;
    const char* body;
    const char* expected;
};

void PrintTo(const LastPreviewCase& c, std::ostream* os)
{
    *os << c.name;
}

class LastMessagePreview : public ::testing::TestWithParam<LastPreviewCase>
{
};

TEST_P(LastMessagePreview, ShortensTheBody)
{
    EXPECT_EQ(formatLastMessagePreview(QString::fromUtf8(GetParam().body)),
        QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, LastMessagePreview,
    ::testing::Values(LastPreviewCase{"empty", "", ""},
        LastPreviewCase{"onlyWhiteSpace", " \n\t ", ""},
        LastPreviewCase{"poll", "📊 [POLL_DATA]: {\"type\":\"poll\",\"poll\":{\"question\":\"Ăn trưa ở đâu?\"}}",
            "📊 [Bình chọn] Ăn trưa ở đâu?"},
        LastPreviewCase{"pollObjectOnly", "{\"poll\":{\"question\":\"Họp lúc mấy giờ?\"}}",
            "📊 [Bình chọn] Họp lúc mấy giờ?"},
        LastPreviewCase{"pollWithoutQuestion", "📊 [POLL_DATA]: {\"type\":\"poll\",\"poll\":{\"question\":\"\"}}",
            "📊 [Bình chọn mới]"},
        LastPreviewCase{"pollUnreadable", "📊 [POLL_DATA]: không phải JSON", "📊 [Bình chọn mới]"},
        LastPreviewCase{"pollVote", "🗳️ [POLL_VOTE]: {\"type\":\"poll_vote\",\"poll_id\":\"p\"}",
            "🗳️ Đã tham gia bình chọn"},
        LastPreviewCase{"pollVoteJsonOnly", "{\"type\":\"poll_vote\"}", "🗳️ Đã tham gia bình chọn"},
        LastPreviewCase{"task", "📋 [NHIỆM VỤ]: Báo cáo\n⏰ Hạn chót: Không có hạn chót\n👤 Người thực hiện: Cả nhóm\n"
                                "[TASK_DATA]: {\"type\":\"task\",\"task\":{\"id\":\"t\",\"title\":\"Báo  cáo\\nquý\"}}",
            "📋 [NHIỆM VỤ]: Báo cáo quý"},
        LastPreviewCase{"taskEnvelopeOnly", "{\"type\":\"task\",\"task\":{\"id\":\"t\",\"title\":\"Họp\"}}",
            "📋 [NHIỆM VỤ]: Họp"},
        LastPreviewCase{"taskUnreadable", "📋 [NHIỆM VỤ]: X\n[TASK_DATA]: không phải JSON", "📋 [NHIỆM VỤ]: Nhiệm vụ"},
        LastPreviewCase{"htmlEntitiesDecodedOnce", "<p>a &amp;lt; b &amp;&amp; c&nbsp;&gt;&quot;d&quot; &#39;e&apos;</p>",
            "a &lt; b && c >\"d\" 'e'"},
        LastPreviewCase{"htmlBlocks", "<p>Xin</p><div>chào<br/>bạn</div><ul><li>một</li><li>hai</li></ul>",
            "Xin chào bạn một hai"},
        LastPreviewCase{"lessThanDigitIsNoHtml", "a <3 b &amp; c", "a <3 b &amp; c"},
        LastPreviewCase{"mxReplyFallback", "<mx-reply><blockquote>An: câu hỏi</blockquote></mx-reply><b>Trả lời</b>",
            "Trả lời"},
        LastPreviewCase{"blockquoteFallback", "<blockquote class=\"q\"><p>An: câu hỏi</p></blockquote>\n<p>Đồng ý</p>",
            "Đồng ý"},
        LastPreviewCase{"quotedLinesFallback", "> <@an:hs> câu hỏi\n> dòng hai\n\nĐây là câu trả lời",
            "Đây là câu trả lời"},
        LastPreviewCase{"inReplyToFallback", "In reply to @an:hs.test\nCâu trả lời ở đây", "Câu trả lời ở đây"},
        LastPreviewCase{"collapsesWhiteSpace", "  một\n\n  hai\tba  ", "một hai ba"},
        LastPreviewCase{"plainLineStaysAsItIs", "Tin nhắn mới số 12, gửi lúc 9:30!", "Tin nhắn mới số 12, gửi lúc 9:30!"},
        LastPreviewCase{"noBreakSpaceBecomesASpace", "một\u00a0hai", "một hai"},
        LastPreviewCase{"doubleSpaceInsideALine", "một  hai", "một hai"},
        LastPreviewCase{"ideographicSpaceAtTheEnd", "một hai\u3000", "một hai"},
        LastPreviewCase{"singleLineReplyHeadStays", "In reply to @an:hs.test", "In reply to @an:hs.test"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MarkupCase
{
    const char* text;
    bool html;
};

class HtmlMarkup : public ::testing::TestWithParam<MarkupCase>
{
};

TEST_P(HtmlMarkup, IsRecognisedByItsTags)
{
    EXPECT_EQ(containsHtmlMarkup(QString::fromUtf8(GetParam().text)), GetParam().html) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, HtmlMarkup,
    ::testing::Values(MarkupCase{"a <3 b", false}, MarkupCase{"x <B>y</B>", true},
        MarkupCase{"<blockquote>q</blockquote>", true}, MarkupCase{"<a href=\"x\">l</a>", true},
        MarkupCase{"<abbr>no</abbr>", false}, MarkupCase{"<TABLE>", true}, MarkupCase{"plain", false}));

TEST(CleanQuoteFallback, KeepsABodyThatIsOnlyAQuoteAndReturnsABlankBodyAsItCame)
{
    EXPECT_EQ(cleanQuoteFallback(u"  "_s), u"  "_s);
    EXPECT_EQ(cleanQuoteFallback(u"> chỉ có trích dẫn"_s), u"> chỉ có trích dẫn"_s);
    EXPECT_EQ(cleanQuoteFallback(u"In reply to a line without id\nthe answer"_s), u"the answer"_s);
}

// ---- event descriptions ----

struct DescriptionCase
{
    const char* type;
    const char* content;
    const char* expected;
};

class EventDescription : public ::testing::TestWithParam<DescriptionCase>
{
};

TEST_P(EventDescription, DescribesTheEventByType)
{
    const auto room = test::roomWithMembers({{"@an:hs.test", "An"}});
    const auto event =
        makeEvent("$e", GetParam().type, "@an:hs.test", nlohmann::json::parse(GetParam().content), 1000,
            {{"state_key", ""}});
    EXPECT_EQ(getEventDescription(event, nullptr, {room.get(), nullptr}), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, EventDescription,
    ::testing::Values(DescriptionCase{"m.room.create", "{}", "🎉 Nhóm trò chuyện đã được tạo"},
        DescriptionCase{"m.room.name", R"({"name":"Dự án"})", "An đã đổi tên nhóm thành \"Dự án\""},
        DescriptionCase{"m.room.name", "{}", "An đã đổi tên nhóm"},
        DescriptionCase{"m.room.avatar", "{}", "An đã cập nhật ảnh đại diện nhóm"},
        DescriptionCase{"m.room.topic", R"({"topic":"Kế hoạch"})", "An đã đổi chủ đề nhóm thành \"Kế hoạch\""},
        DescriptionCase{"m.room.topic", R"({"topic":""})", "An đã cập nhật chủ đề nhóm"},
        DescriptionCase{"m.room.encryption", "{}", "🔒 An đã bật mã hóa đầu cuối E2EE"},
        DescriptionCase{"m.sticker", "{}", "✨ Nhãn dán"},
        DescriptionCase{"m.call.invite", "{}", "📞 Cuộc gọi thoại/video"},
        DescriptionCase{"m.call.hangup", "{}", "📞 Cuộc gọi đã kết thúc"},
        DescriptionCase{"com.famedly.call.member", "{}", "📞 Cuộc gọi nhóm"},
        DescriptionCase{"m.room.power_levels", "{}", ""}));

// ---- inferred previous contents ----

TEST(InferMissingMembershipPrevContent, AJoinWithoutPreviousContentAfterAJoinIsAProfileChange)
{
    // Newest first, as a timeline holds them.
    const auto joined = member("$j1", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "Bé"}}, nullptr, 1);
    const auto renamed = member("$j2", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "Bình"}}, nullptr, 2);
    const InferredPrevContents inferred = inferMissingMembershipPrevContent({renamed, joined});

    ASSERT_TRUE(inferred.contains(u"$j2"_s));
    EXPECT_FALSE(inferred.contains(u"$j1"_s));
    EXPECT_EQ(inferred.value(u"$j2"_s).value("displayname", ""), "Bé");
    EXPECT_EQ(formatMembershipChange(renamed, inferredFor(inferred, u"$j2"_s), {}),
        u"Bé đã đổi tên hiển thị thành Bình"_s);
    EXPECT_EQ(membershipNoticeKind(renamed, inferredFor(inferred, u"$j2"_s)), SystemNoticeKind::displayNameChange);
    // Without the inference the same event reads as a join.
    EXPECT_EQ(membershipNoticeKind(renamed, nullptr), SystemNoticeKind::joinLeave);
}

TEST(InferMissingMembershipPrevContent, ExplicitPreviousContentWinsAndReplacesStateNamesTheCandidate)
{
    const auto first = member("$a", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "Một"}}, nullptr, 1);
    const auto second = member("$b", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "Hai"}}, nullptr, 2);
    auto thirdJson = member("$c", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "Ba"}}, nullptr, 3).json();
    thirdJson["unsigned"] = {{"replaces_state", "$a"}};
    const matrix::Event third(thirdJson);
    const auto explicitPrev = member("$d", "@b:hs", "@b:hs", {{"membership", "leave"}},
        {{"membership", "join"}, {"displayname", "Ba"}}, 4);

    const InferredPrevContents inferred = inferMissingMembershipPrevContent({explicitPrev, third, second, first});
    EXPECT_EQ(inferred.value(u"$c"_s).value("displayname", ""), "Một");
    EXPECT_EQ(inferred.value(u"$b"_s).value("displayname", ""), "Một");
    EXPECT_FALSE(inferred.contains(u"$d"_s));
}

TEST(InferMissingMembershipPrevContent, IncomingEventsAreMergedByIdIntoTheLoadedOnes)
{
    // Loaded (newest first): $x (another user), $j (join of b). Incoming oldest first: a new join $n of b
    // placed before $x because the later incoming $x is already listed, then $x itself.
    const auto loadedJoin = member("$j", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "Bé"}}, nullptr, 1);
    const auto loadedOther = member("$x", "@c:hs", "@c:hs", {{"membership", "join"}}, nullptr, 3);
    const auto incomingRename =
        member("$n", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "Bình"}}, nullptr, 2);
    const auto incomingLeave = member("$l", "@b:hs", "@b:hs", {{"membership", "leave"}}, nullptr, 4);

    const InferredPrevContents inferred = inferMissingMembershipPrevContent(
        {loadedOther, loadedJoin}, {incomingRename, loadedOther, incomingLeave, incomingRename});
    EXPECT_EQ(inferred.value(u"$n"_s).value("displayname", ""), "Bé");
    EXPECT_EQ(inferred.value(u"$l"_s).value("displayname", ""), "Bình");
    EXPECT_FALSE(inferred.contains(u"$j"_s));
}

TEST(InferMissingMembershipPrevContent, AnIncomingEventWithAKnownIdReplacesItWhereItStands)
{
    // $j is listed between $a and $z; the incoming copy of $j (now a rename) keeps that place, and the new $k
    // goes right after it, before $z.
    const auto a = member("$a", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "A"}}, nullptr, 1);
    const auto j = member("$j", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "J"}}, nullptr, 2);
    const auto z = member("$z", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "Z"}}, nullptr, 5);
    const auto jAgain = member("$j", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "J2"}}, nullptr, 2);
    const auto k = member("$k", "@b:hs", "@b:hs", {{"membership", "join"}, {"displayname", "K"}}, nullptr, 3);

    const InferredPrevContents inferred = inferMissingMembershipPrevContent({z, j, a}, {jAgain, k});
    EXPECT_EQ(inferred.value(u"$j"_s).value("displayname", ""), "A");
    EXPECT_EQ(inferred.value(u"$k"_s).value("displayname", ""), "J2");
    EXPECT_EQ(inferred.value(u"$z"_s).value("displayname", ""), "K");
}

// ---- notice kinds and notification bodies ----

TEST(MembershipNoticeKind, ClassifiesJoinsLeavesAndProfileChanges)
{
    const auto join = [](nlohmann::json content, nlohmann::json prev, const char* sender = "@b:hs") {
        return member("$e", sender, "@b:hs", std::move(content), std::move(prev));
    };
    EXPECT_EQ(membershipNoticeKind(join({{"membership", "join"}}, nullptr), nullptr), SystemNoticeKind::joinLeave);
    EXPECT_EQ(membershipNoticeKind(join({{"membership", "join"}, {"avatar_url", "mxc://a/2"}},
                  {{"membership", "join"}, {"avatar_url", "mxc://a/1"}}),
                  nullptr),
        SystemNoticeKind::avatarChange);
    EXPECT_EQ(membershipNoticeKind(join({{"membership", "join"}}, {{"membership", "join"}}), nullptr),
        SystemNoticeKind::other);
    EXPECT_EQ(membershipNoticeKind(join({{"membership", "leave"}}, {{"membership", "join"}}), nullptr),
        SystemNoticeKind::joinLeave);
    EXPECT_EQ(membershipNoticeKind(join({{"membership", "leave"}}, {{"membership", "join"}}, "@a:hs"), nullptr),
        SystemNoticeKind::other);
}

TEST(MembershipNotificationBody, OnlyAJoinFromAnotherMembershipAnnouncesIt)
{
    const auto accepted = member("$e", "@b:hs.test", "@b:hs.test", {{"membership", "join"}, {"displayname", "Bình"}},
        {{"membership", "invite"}});
    EXPECT_EQ(membershipNotificationBody(accepted, nullptr, {}), u"Bình đã chấp nhận lời mời và tham gia nhóm"_s);
    const auto renamed = member("$f", "@b:hs.test", "@b:hs.test", {{"membership", "join"}, {"displayname", "B"}},
        {{"membership", "join"}, {"displayname", "Bình"}});
    EXPECT_EQ(membershipNotificationBody(renamed, nullptr, {}), std::nullopt);
    EXPECT_EQ(membershipNotificationBody(test::message("$g", "@b:hs.test", "hi"), nullptr, {}), std::nullopt);
}

} // namespace
} // namespace zv
