// The writer's prompt for every kind with and without tone, length and recipient; the merge of a handed-over text
// into a room's draft; and the hand-over itself into a real draft store (a real preferences file, the in-memory
// secure storage): merged behind the existing draft with its reply target, refused without an account or over the
// size limit, and voided by a purge that comes between its epoch and its write.
#include "core/storage/encrypted_draft_store.h"
#include "features/ai_compose/ai_compose_prompt.h"
#include "features/ai_compose/ai_room_draft.h"
#include "host/services/settings_preferences.h"
#include "platform/securestore/secure_store.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

const QString kRules = u"Không bịa thêm số liệu, tên người hay cam kết không có trong ý chính; chỗ thiếu thông tin "
                       u"thì để trong ngoặc vuông, ví dụ [ngày].\n"
                       u"Chỉ trả về đúng văn bản đã soạn, không giải thích, không bọc trong khối mã.\n"
                       u"\n"
                       u"Ý chính cần truyền đạt:\n"_s;
const QString kLanguage = u"Viết bằng tiếng Việt chuẩn, đúng chính tả, sẵn sàng để gửi.\n"_s;

struct PromptCase
{
    const char* name;
    ComposeRequest request;
    QString expected;
};

void PrintTo(const PromptCase& c, std::ostream* os)
{
    *os << c.name;
}

class BuildPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(BuildPrompt, HoldsTheLinesThatApplyInTheirOrder)
{
    EXPECT_EQ(GetParam().request.buildPrompt(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BuildPrompt, ::testing::Values(
    PromptCase{"automatic email, no recipient: seven lines",
        {ComposeKind::email, AITone::autoTone, AILength::autoLength, u"xin nghỉ thứ Sáu"_s, QString()},
        u"Hãy soạn một email công việc hoàn chỉnh: dòng \"Tiêu đề: ...\" ở đầu, lời chào, nội dung, lời kết và chỗ "
        u"ký tên.\n"_s + kLanguage + kRules + u"xin nghỉ thứ Sáu"_s},
    PromptCase{"a recipient of spaces adds no line",
        {ComposeKind::message, AITone::autoTone, AILength::autoLength, u"nhắc gửi số liệu"_s, u"   "_s},
        u"Hãy soạn một tin nhắn chat gửi đồng nghiệp: ngắn, rõ ý, không cần lời chào trang trọng.\n"_s + kLanguage
            + kRules + u"nhắc gửi số liệu"_s},
    PromptCase{"tone, length and a padded recipient, trimmed",
        {ComposeKind::report, AITone::professional, AILength::shortLength, u"  xong 3/4 hạng mục \n"_s,
         u"  phòng Kế toán "_s},
        u"Hãy soạn một báo cáo công việc: tóm tắt, kết quả đạt được, vấn đề/rủi ro, kế hoạch tiếp theo, chia mục rõ "
        u"ràng.\n"_s + kLanguage + u"Dùng giọng điệu chuyên nghiệp, lịch sự, đi thẳng vào vấn đề.\n"
        u"Độ dài: trả lời ngắn gọn, khoảng 2\u20134 câu.\nNgười nhận: phòng Kế toán.\n"_s + kRules
            + u"xong 3/4 hạng mục"_s},
    PromptCase{"a tone alone",
        {ComposeKind::announcement, AITone::casual, AILength::autoLength, u"bảo trì điều hoà"_s, QString()},
        u"Hãy soạn một thông báo nội bộ: tiêu đề in đậm, nội dung chính, thời gian/địa điểm áp dụng (nếu có) và đầu "
        u"mối liên hệ.\n"_s + kLanguage + u"Dùng giọng điệu thoải mái, tự nhiên như trò chuyện đời thường.\n"_s
            + kRules + u"bảo trì điều hoà"_s},
    PromptCase{"a length alone",
        {ComposeKind::proposal, AITone::autoTone, AILength::medium, u"mua 2 màn hình"_s, QString()},
        u"Hãy soạn một văn bản đề xuất: bối cảnh, nội dung đề xuất, lợi ích, chi phí/nguồn lực, đề nghị phê "
        u"duyệt.\n"_s + kLanguage + u"Độ dài: trả lời vừa phải, khoảng 1\u20132 đoạn.\n"_s + kRules
            + u"mua 2 màn hình"_s},
    PromptCase{"formal detailed minutes",
        {ComposeKind::minutes, AITone::formal, AILength::detailed, u"chốt ra mắt 15/12"_s, u"Ban giám đốc"_s},
        u"Hãy soạn một biên bản họp: thông tin cuộc họp, nội dung thảo luận, quyết định đã chốt, bảng việc cần làm "
        u"(người phụ trách, hạn).\n"_s + kLanguage
            + u"Dùng giọng điệu trang trọng, chuẩn mực như văn bản hành chính.\n"
              u"Độ dài: trả lời chi tiết, đầy đủ, có thể chia mục.\nNgười nhận: Ban giám đốc.\n"_s
            + kRules + u"chốt ra mắt 15/12"_s},
    PromptCase{"a friendly tone",
        {ComposeKind::email, AITone::friendly, AILength::autoLength, u"cảm ơn"_s, QString()},
        u"Hãy soạn một email công việc hoàn chỉnh: dòng \"Tiêu đề: ...\" ở đầu, lời chào, nội dung, lời kết và chỗ "
        u"ký tên.\n"_s + kLanguage + u"Dùng giọng điệu thân thiện, ấm áp, gần gũi.\n"_s + kRules + u"cảm ơn"_s}));

TEST(ComposeKindNames, AreTheValueNamesInChipOrder)
{
    QStringList names;
    QStringList labels;
    for (ComposeKind kind : kComposeKinds) {
        names << toString(kind);
        labels << composeKindLabel(kind);
    }
    EXPECT_EQ(names, (QStringList{u"ComposeKind.email"_s, u"ComposeKind.announcement"_s, u"ComposeKind.report"_s,
                                  u"ComposeKind.message"_s, u"ComposeKind.proposal"_s, u"ComposeKind.minutes"_s}));
    EXPECT_EQ(labels, (QStringList{u"Email"_s, u"Thông báo"_s, u"Báo cáo"_s, u"Tin nhắn"_s, u"Đề xuất"_s,
                                   u"Biên bản họp"_s}));
}

struct MergeCase
{
    QString existing;
    QString incoming;
    QString merged;
};

class MergeDraftText : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeDraftText, JoinsWithABlankLine)
{
    EXPECT_EQ(mergeDraftText(GetParam().existing, GetParam().incoming), GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P(Table, MergeDraftText, ::testing::Values(
    MergeCase{u"Chào anh,   "_s, u"Nội dung"_s, u"Chào anh,\n\nNội dung"_s},
    MergeCase{u"   "_s, u"Nội dung"_s, u"Nội dung"_s},
    MergeCase{QString(), u"  Nội dung \n"_s, u"Nội dung"_s},
    MergeCase{u"  Thụt lề\n\n"_s, u"\tNội dung"_s, u"  Thụt lề\n\nNội dung"_s},
    MergeCase{u"Giữ nguyên"_s, u" \n "_s, u"Giữ nguyên"_s},
    MergeCase{u"Dòng 1\nDòng 2"_s, u"Dòng 3"_s, u"Dòng 1\nDòng 2\n\nDòng 3"_s}));

struct LocationCase
{
    QString roomId;
    QString location;
};

class ChatLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ChatLocation, EncodesTheRoomIdAsOneUriComponent)
{
    EXPECT_EQ(chatLocationFor(GetParam().roomId), GetParam().location);
}

INSTANTIATE_TEST_SUITE_P(Table, ChatLocation, ::testing::Values(
    LocationCase{u"!abc:hs"_s, u"/chat/!abc%3Ahs"_s},
    LocationCase{u"!aZ09-_.~*'()"_s, u"/chat/!aZ09-_.~*'()"_s},
    LocationCase{u"!a b/c?d#e&f=g+h%:hs.example:8448"_s,
                 u"/chat/!a%20b%2Fc%3Fd%23e%26f%3Dg%2Bh%25%3Ahs.example%3A8448"_s},
    LocationCase{u"!phòng:hs"_s, u"/chat/!ph%C3%B2ng%3Ahs"_s}));

class PrefillRoomDraft : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    DraftScope scope() const { return DraftScope{DraftOwner(account_.homeserverUrl, account_.userId), kRoom, {}}; }
    bool prefill(std::optional<DraftAccount> account, const QString& text)
    {
        return runTask(prefillRoomDraft(std::move(account), kRoom, text, store_));
    }
    std::optional<TextDraft> stored() { return runTask(store_.load(scope())); }
    std::optional<TextDraft> session() { return runTask(store_.loadSession(scope())); }

    const QString kRoom = u"!abc:hs.example"_s;
    const DraftAccount account_{u"https://hs.example"_s, u"@an:hs.example"_s};
    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> preferences_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    EncryptedDraftStore store_{PreferenceDraftStorage(preferences_),
                               SecureDraftKeys(platform::SecureStore(std::make_shared<test::InMemorySecureStorage>()))};
};

TEST_F(PrefillRoomDraft, MergesBehindTheExistingDraftKeepingItsReplyTarget)
{
    runTask(store_.save(scope(), TextDraft{u"Chào anh,   "_s, u"$reply"_s}, store_.epoch(scope().owner)));
    ASSERT_TRUE(prefill(account_, u"  Nội dung\n"_s));
    for (const std::optional<TextDraft>& draft : {stored(), session()}) {
        ASSERT_TRUE(draft.has_value());
        EXPECT_EQ(draft->text, u"Chào anh,\n\nNội dung"_s);
        EXPECT_EQ(draft->replyEventId, u"$reply"_s);
    }
}

TEST_F(PrefillRoomDraft, WithoutAnAccountOrWithAnIncompleteOneWritesNothing)
{
    const std::vector<std::optional<DraftAccount>> refused{
        std::nullopt,
        DraftAccount{u"https://hs.example"_s, QString()},
        DraftAccount{QString(), u"@an:hs.example"_s},
        DraftAccount{u"hs.example"_s, u"@an:hs.example"_s},
    };
    for (const std::optional<DraftAccount>& account : refused)
        EXPECT_FALSE(prefill(account, u"Nội dung"_s));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(session(), std::nullopt);
}

TEST_F(PrefillRoomDraft, ATextOverTheLimitIsRefusedAndNothingIsKept)
{
    runTask(store_.save(scope(), TextDraft{u"Giữ nguyên"_s, std::nullopt}, store_.epoch(scope().owner)));
    // 65,537 bytes once merged: the draft, a blank line and the rest.
    const QString incoming(EncryptedDraftStore::kMaxTextBytes + 1 - int(QByteArray("Giữ nguyên\n\n").size()), u'a');
    EXPECT_FALSE(prefill(account_, incoming));
    for (const std::optional<TextDraft>& draft : {stored(), session()}) {
        ASSERT_TRUE(draft.has_value());
        EXPECT_EQ(draft->text, u"Giữ nguyên"_s);
    }
    // One byte less fits.
    EXPECT_TRUE(prefill(account_, incoming.chopped(1)));
    EXPECT_EQ(stored()->text.toUtf8().size(), EncryptedDraftStore::kMaxTextBytes);
}

TEST_F(PrefillRoomDraft, APurgeAfterTheEpochWasReadVoidsTheWriteButStillAnswersTrue)
{
    auto prefilling = prefillRoomDraft(account_, kRoom, u"Nội dung"_s, store_);
    // The draft is still being read when the sign-out purges the account's drafts.
    ASSERT_FALSE(prefilling.isReady());
    auto purging = store_.purge(scope().owner);
    EXPECT_TRUE(runTask(std::move(prefilling)));
    runTask(std::move(purging));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(session(), std::nullopt);
}

} // namespace
} // namespace zv
