// The decryption failure bubble by kind and the view a conversation's message list chooses.
#include "features/chat_cards/decryption_failure_bubble.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct BubbleCase
{
    std::string what;
    std::optional<QString> name;
    DecryptionFailure kind;
    bool danger;
    QString line;
    bool runsTap;
};

class DecryptionBubbleKinds : public ::testing::TestWithParam<BubbleCase> {};

TEST_P(DecryptionBubbleKinds, NameGivesKindFaceAndTap)
{
    const BubbleCase& c = GetParam();
    int taps = 0;
    const DecryptionFailureBubble bubble(c.name, [&] { ++taps; });
    EXPECT_EQ(bubble.kind(), c.kind);
    const auto face = bubble.face();
    EXPECT_EQ(face.title, u"Tin nhắn chưa thể giải mã"_s);
    EXPECT_EQ(face.line, c.line);
    EXPECT_EQ(face.danger, c.danger);
    EXPECT_NE(DecryptionFailureBubble::colourOf(face, true), DecryptionFailureBubble::colourOf(face, false));
    bubble.tap();
    EXPECT_EQ(taps, c.runsTap ? 1 : 0);
}

const QString kUnknownLine = u"Tin nhắn chưa thể giải mã."_s;

INSTANTIATE_TEST_SUITE_P(Kinds, DecryptionBubbleKinds, ::testing::Values(
    BubbleCase{"missing key", u"missingKey"_s, DecryptionFailure::missingKey, false,
               u"Chạm để yêu cầu khoá từ thiết bị khác"_s, true},
    BubbleCase{"earlier index", u"earlierIndex"_s, DecryptionFailure::earlierIndex, false,
               u"Khoá hiện có bắt đầu muộn hơn tin nhắn này. Cần khoá cho tin nhắn trước đó từ bản sao lưu hoặc "
               u"thiết bị cũ."_s, true},
    BubbleCase{"integrity failure", u"integrityFailure"_s, DecryptionFailure::integrityFailure, true,
               u"Không thể xác minh tính toàn vẹn của tin nhắn. Không tự động khôi phục; hãy kiểm tra với người "
               u"gửi."_s, false},
    BubbleCase{"unknown", u"unknown"_s, DecryptionFailure::unknown, false, kUnknownLine, false},
    BubbleCase{"none", std::nullopt, DecryptionFailure::unknown, false, kUnknownLine, false},
    BubbleCase{"other text", u"MissingKey"_s, DecryptionFailure::unknown, false, kUnknownLine, false},
    BubbleCase{"empty text", u""_s, DecryptionFailure::unknown, false, kUnknownLine, false}),
    test::CaseName{});

TEST(DecryptionBubble, RoomServiceKindsMapOntoTheBubblesOwn)
{
    EXPECT_EQ(DecryptionFailureBubble::kindOf(std::nullopt), DecryptionFailure::unknown);
    EXPECT_EQ(DecryptionFailureBubble::kindOf(DecryptionFailureKind::missingKey), DecryptionFailure::missingKey);
    EXPECT_EQ(DecryptionFailureBubble::kindOf(DecryptionFailureKind::earlierIndex), DecryptionFailure::earlierIndex);
    EXPECT_EQ(DecryptionFailureBubble::kindOf(DecryptionFailureKind::integrityFailure),
              DecryptionFailure::integrityFailure);
    EXPECT_EQ(DecryptionFailureBubble::kindOf(DecryptionFailureKind::unknown), DecryptionFailure::unknown);
}

struct ViewCase
{
    std::string what;
    bool messages;
    bool pendingMedia;
    bool loading;
    bool error;
    ChatTimelineView view;
};

class TimelineViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P(TimelineViews, Chosen)
{
    const ViewCase& c = GetParam();
    EXPECT_EQ(chooseChatTimelineView(c.messages, c.pendingMedia, c.loading, c.error), c.view);
}

INSTANTIATE_TEST_SUITE_P(States, TimelineViews, ::testing::Values(
    ViewCase{"messages while loading with error", true, false, true, true, ChatTimelineView::list},
    ViewCase{"only pending media while loading", false, true, true, false, ChatTimelineView::list},
    ViewCase{"only pending media after an error", false, true, false, true, ChatTimelineView::list},
    ViewCase{"nothing while loading with error", false, false, true, true, ChatTimelineView::loading},
    ViewCase{"nothing loaded with error", false, false, false, true, ChatTimelineView::error},
    ViewCase{"nothing loaded without error", false, false, false, false, ChatTimelineView::empty}),
    test::CaseName{});

} // namespace
} // namespace zv
