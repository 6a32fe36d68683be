// The texts a reminder and a saved copy carry: the reminder snippet of a body, and the text saved in place of
// media that could not be copied.
#include "core/matrix/rooms/room_personal_actions.h"
#include "core/matrix/rooms/timeline_message.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct SnippetCase
{
    const char* name;
    QString body;
    QString snippet;
};

class ReminderSnippet : public ::testing::TestWithParam<SnippetCase>
{
};

TEST_P(ReminderSnippet, IsOneCleanLineOfAtMost90Characters)
{
    EXPECT_EQ(RoomPersonalActions::reminderSnippet(GetParam().body), GetParam().snippet);
}

const QString k90 = QString(90, u'a');
const QString k91 = QString(91, u'b');

INSTANTIATE_TEST_SUITE_P(Table, ReminderSnippet,
    ::testing::Values(SnippetCase{"Plain", u"  Họp lúc 3 giờ  "_s, u"Họp lúc 3 giờ"_s},
        SnippetCase{"OnlyTags", u"<p><br/></p>"_s, u"Tin nhắn đính kèm"_s},
        SnippetCase{"Empty", u""_s, u"Tin nhắn đính kèm"_s},
        SnippetCase{"TagsRemovedLineBreaksJoined", u"<b>Nhớ</b> mang\nhồ sơ\r\nnhé"_s, u"Nhớ mang hồ sơ nhé"_s},
        SnippetCase{"QuotedReplyLeftOut", u"> <@lan:hs> câu hỏi cũ\n\nTrả lời mới"_s, u"Trả lời mới"_s},
        SnippetCase{"NinetyStaysWhole", k90, k90},
        SnippetCase{"NinetyOneIsCut", k91, QString(87, u'b') + u"..."_s}),
    [](const auto& info) { return std::string(info.param.name); });

struct FallbackCase
{
    const char* name;
    MessageType type;
    QString body;
    std::optional<QString> filename;
    std::optional<QString> url;
    QString text;
};

class SavedMediaFallback : public ::testing::TestWithParam<FallbackCase>
{
};

TEST_P(SavedMediaFallback, NamesTheMediaAndItsAddress)
{
    const auto& c = GetParam();
    TimelineMessage message;
    message.type = c.type;
    message.body = c.body;
    message.filename = c.filename;
    EXPECT_EQ(RoomPersonalActions::savedMediaFallbackText(message, u"📌 [Lưu từ Lan]"_s, c.url), c.text);
}

const QString kUrl = u"https://hs.example/_matrix/media/v3/download/hs.example/abc"_s;

INSTANTIATE_TEST_SUITE_P(Table, SavedMediaFallback,
    ::testing::Values(
        FallbackCase{"ImageWithoutUrl", MessageType::image, u"a.jpg"_s, {}, {}, u"📌 [Lưu từ Lan]:\n🖼️ [Hình ảnh]"_s},
        FallbackCase{"ImageWithUrl", MessageType::image, u"a.jpg"_s, {}, kUrl,
            u"📌 [Lưu từ Lan]:\n🖼️ [Hình ảnh: a.jpg]\n"_s + kUrl},
        FallbackCase{"ImageWithoutBody", MessageType::image, u""_s, {}, kUrl,
            u"📌 [Lưu từ Lan]:\n🖼️ [Hình ảnh: Ảnh]\n"_s + kUrl},
        FallbackCase{"VideoWithoutUrl", MessageType::video, u"v"_s, u"v.mp4"_s, {}, u"📌 [Lưu từ Lan]:\n🎥 [Video]"_s},
        FallbackCase{"VideoNamedByFile", MessageType::video, u"clip"_s, u"v.mp4"_s, kUrl,
            u"📌 [Lưu từ Lan]:\n🎥 [Video: v.mp4]\n"_s + kUrl},
        FallbackCase{"VideoWithoutFileName", MessageType::video, u"clip"_s, {}, kUrl,
            u"📌 [Lưu từ Lan]:\n🎥 [Video: Video]\n"_s + kUrl},
        FallbackCase{"Audio", MessageType::audio, u"voice"_s, {}, {}, u"📌 [Lưu từ Lan]:\n🎙️ [Tin nhắn thoại]"_s},
        FallbackCase{"AudioWithUrl", MessageType::audio, u"voice"_s, {}, kUrl,
            u"📌 [Lưu từ Lan]:\n🎙️ [Tin nhắn thoại]\n"_s + kUrl},
        FallbackCase{"FileWithoutName", MessageType::file, u"doc"_s, {}, {},
            u"📌 [Lưu từ Lan]:\n📎 [Tệp đính kèm: Tài liệu]"_s},
        FallbackCase{"FileWithUrl", MessageType::file, u"doc"_s, u"r.pdf"_s, kUrl,
            u"📌 [Lưu từ Lan]:\n📎 [Tệp đính kèm: r.pdf]\n"_s + kUrl}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
