// The one-line texts that stand for a message in the pinned banner, reply quotes and the composer.
#include "features/chat_room/bubbles/message_preview_text.h"

#include "core/matrix/matrix_poll.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TimelineMessage quoted(MessageType type, QString body, std::optional<QString> filename = std::nullopt)
{
    TimelineMessage m;
    m.id = m.eventId = u"$e"_s;
    m.type = type;
    m.body = std::move(body);
    m.filename = std::move(filename);
    return m;
}

TimelineMessage pollOf(QString question)
{
    TimelineMessage m = quoted(MessageType::poll, u"📊 [POLL_DATA]: {}"_s);
    auto parsed = std::make_shared<MatrixPoll>();
    parsed->question = std::move(question);
    m.poll = parsed;
    return m;
}

TimelineMessage recalledText()
{
    TimelineMessage m = quoted(MessageType::text, u"bí mật"_s);
    m.isRedacted = true;
    return m;
}

struct PreviewCase
{
    std::string what;
    TimelineMessage message;
    QString pinned;
    QString quote;
};

class PreviewTexts : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P(PreviewTexts, GiveTheBannerAndQuoteLines)
{
    EXPECT_EQ(MessagePreviewText::formatPinnedPreviewText(GetParam().message), GetParam().pinned);
    EXPECT_EQ(MessagePreviewText::formatReplyQuoteText(GetParam().message), GetParam().quote);
}

INSTANTIATE_TEST_SUITE_P(Messages, PreviewTexts, ::testing::Values(
    PreviewCase{"recalled", recalledText(), u"Tin nhắn đã được thu hồi"_s, u"Tin nhắn đã được thu hồi"_s},
    PreviewCase{"redacted kind", quoted(MessageType::redacted, u""_s), u"Tin nhắn đã được thu hồi"_s,
                u"Tin nhắn đã được thu hồi"_s},
    PreviewCase{"photo with a caption", quoted(MessageType::image, u"Hoàng hôn\nở biển"_s, u"a.jpg"_s),
                u"📷 [Hình ảnh]"_s, u"📷 Hoàng hôn ở biển"_s},
    PreviewCase{"photo without a caption", quoted(MessageType::image, u"a.jpg"_s, u"a.jpg"_s), u"📷 [Hình ảnh]"_s,
                u"📷 [Hình ảnh]"_s},
    PreviewCase{"video with a caption", quoted(MessageType::video, u"Xem nè"_s, u"v.mp4"_s), u"🎬 [Video]"_s,
                u"🎬 Xem nè"_s},
    PreviewCase{"voice", quoted(MessageType::audio, u"v.ogg"_s), u"🎤 [Tin nhắn thoại]"_s, u"🎤 [Tin nhắn thoại]"_s},
    PreviewCase{"file with a name", quoted(MessageType::file, u"x"_s, u"hop_dong.pdf"_s), u"📎 hop_dong.pdf"_s,
                u"📎 hop_dong.pdf"_s},
    PreviewCase{"file without a name", quoted(MessageType::file, u"x"_s), u"📎 Tệp đính kèm"_s, u"📎 Tệp đính kèm"_s},
    PreviewCase{"location", quoted(MessageType::location, u"geo:1,2"_s), u"📍 [Vị trí]"_s, u"📍 [Vị trí]"_s},
    PreviewCase{"poll with a question", pollOf(u"Ăn trưa ở đâu?"_s), u"📊 [Bình chọn] Ăn trưa ở đâu?"_s,
                u"📊 [Bình chọn]"_s},
    PreviewCase{"poll without a question", pollOf(u""_s), u"📊 [Bình chọn]"_s, u"📊 [Bình chọn]"_s},
    PreviewCase{"empty body", quoted(MessageType::text, u""_s), u"Tin nhắn đã ghim"_s, u"Tin nhắn"_s},
    PreviewCase{"only white space and tags", quoted(MessageType::text, u"  <b> </b>\n "_s), u"Tin nhắn"_s,
                u"Tin nhắn"_s},
    PreviewCase{"reply keeps only its own text",
                quoted(MessageType::text, u"<mx-reply><blockquote>An: cũ</blockquote></mx-reply>Đồng ý\n\nnhé"_s),
                u"Đồng ý nhé"_s, u"Đồng ý nhé"_s},
    PreviewCase{"quoted lines of a plain reply", quoted(MessageType::text, u"> <@an:hs> câu hỏi\n\nTrả lời"_s),
                u"Trả lời"_s, u"Trả lời"_s},
    PreviewCase{"links keep their text", quoted(MessageType::text, u"Xem <a href=\"https://x.example\">tài liệu</a>"_s),
                u"Xem tài liệu"_s, u"Xem tài liệu"_s},
    PreviewCase{"entities replaced in sequence", quoted(MessageType::text, u"a &amp;lt; b"_s), u"a < b"_s,
                u"a < b"_s}),
    test::CaseName());

TEST(StripReplyFallback, LeavesTheTextUntrimmedAndDecodesEntitiesInOrder)
{
    EXPECT_EQ(MessagePreviewText::stripReplyFallbackAndHtml(u"<MX_REPLY>x</MX_REPLY>Tôi &quot;ok&quot; &#39;a&apos; "_s),
              u"Tôi \"ok\" 'a'"_s);
    EXPECT_EQ(MessagePreviewText::stripReplyFallbackAndHtml(u"x&nbsp;&nbsp;y"_s), u"x  y"_s);
}

} // namespace
} // namespace zv
