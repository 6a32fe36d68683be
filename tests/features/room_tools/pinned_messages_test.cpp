// Which messages a room's pinned ids show, and the line each kind of pinned message reads as.
#include "core/matrix/matrix_poll.h"
#include "features/room_tools/pinned_messages.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TimelineMessage message(const QString& eventId, MessageType type = MessageType::text, const QString& body = {})
{
    TimelineMessage m;
    m.id = eventId;
    m.eventId = eventId;
    m.type = type;
    m.body = body;
    return m;
}

QStringList idsOf(const ResolvedPins& pins)
{
    QStringList ids;
    for (const TimelineMessage& m : pins.messages)
        ids.append(m.eventId + u':' + m.body);
    return ids;
}

TEST(PinnedMessages, ResolvesInPinOrderThroughCacheTimelineAndLookupDroppingUnknownAndRedacted)
{
    TimelineMessage redacted = message(u"$r"_s, MessageType::text, u"gone"_s);
    redacted.isRedacted = true;
    const std::vector<TimelineMessage> cached{message(u"$a"_s, MessageType::text, u"cached"_s), redacted,
                                              message(u"$x"_s, MessageType::redacted)};
    // The open timeline's copy replaces the cached one (an edit arrived).
    const std::vector<TimelineMessage> timeline{message(u"$a"_s, MessageType::text, u"edited"_s)};
    QStringList asked;
    const auto lookup = [&](const QString& id) -> std::optional<TimelineMessage> {
        asked.append(id);
        if (id == u"$far"_s)
            return message(id, MessageType::text, u"fetched"_s);
        return std::nullopt;
    };

    const ResolvedPins pins = resolvePinnedMessages({u"$far"_s, u"$r"_s, u"$unknown"_s, u"$a"_s, u"$x"_s}, cached,
                                                    timeline, lookup);
    EXPECT_EQ(idsOf(pins), (QStringList{u"$far:fetched"_s, u"$a:edited"_s}));
    EXPECT_EQ(pins.hiddenCount, 3);
    EXPECT_EQ(asked, (QStringList{u"$far"_s, u"$unknown"_s}));

    const ResolvedPins none = resolvePinnedMessages({u"$1"_s, u"$2"_s}, {}, {}, lookup);
    EXPECT_TRUE(none.messages.empty());
    EXPECT_EQ(none.hiddenCount, 2);
}

TEST(PinnedMessages, MessageTextByKind)
{
    auto poll = [](const QString& question) {
        auto record = std::make_shared<MatrixPoll>();
        record->question = question;
        return std::shared_ptr<const MatrixPoll>(record);
    };
    struct Case
    {
        const char* name;
        TimelineMessage message;
        QString text;
    };
    std::vector<Case> cases;
    TimelineMessage redactedText = message(u"$1"_s, MessageType::text, u"secret"_s);
    redactedText.isRedacted = true;
    cases.push_back({"redacted flag", redactedText, u"Tin nhắn đã được thu hồi"_s});
    cases.push_back({"redacted type", message(u"$1"_s, MessageType::redacted), u"Tin nhắn đã được thu hồi"_s});
    cases.push_back({"image", message(u"$1"_s, MessageType::image, u"a.png"_s), u"📷 [Hình ảnh]"_s});
    cases.push_back({"video", message(u"$1"_s, MessageType::video), u"🎬 [Video]"_s});
    cases.push_back({"audio", message(u"$1"_s, MessageType::audio), u"🎤 [Tin nhắn thoại]"_s});
    TimelineMessage named = message(u"$1"_s, MessageType::file, u"body"_s);
    named.filename = u"báo cáo.pdf"_s;
    cases.push_back({"file with name", named, u"📎 báo cáo.pdf"_s});
    cases.push_back({"file without name", message(u"$1"_s, MessageType::file), u"📎 Tệp đính kèm"_s});
    cases.push_back({"location", message(u"$1"_s, MessageType::location), u"📍 [Vị trí]"_s});
    TimelineMessage asked = message(u"$1"_s, MessageType::poll);
    asked.poll = poll(u"Ăn trưa ở đâu?"_s);
    cases.push_back({"poll with question", asked, u"📊 [Bình chọn] Ăn trưa ở đâu?"_s});
    TimelineMessage blankPoll = message(u"$1"_s, MessageType::poll, u"📊 [POLL_DATA]: {}"_s);
    blankPoll.poll = poll(QString());
    cases.push_back({"poll without question", blankPoll, u"📊 [Bình chọn]"_s});
    cases.push_back({"poll without record", message(u"$1"_s, MessageType::poll), u"📊 [Bình chọn]"_s});
    cases.push_back({"text trimmed", message(u"$1"_s, MessageType::text, u"  <b>xin chào</b>\n"_s),
                     u"<b>xin chào</b>"_s});
    cases.push_back({"only spaces", message(u"$1"_s, MessageType::text, u"   "_s), u"[Nội dung đính kèm]"_s});
    cases.push_back({"sticker body", message(u"$1"_s, MessageType::sticker, u"😀"_s), u"😀"_s});
    for (const Case& c : cases)
        EXPECT_EQ(pinnedMessageText(c.message), c.text) << c.name;
}

TEST(PinnedMessages, SenderNameFallsBackToTheReadableIdThenMember)
{
    struct Case
    {
        QString name;
        QString senderId;
        QString shown;
    };
    const Case cases[] = {
        {u"Lan Anh"_s, u"@lan:example.org"_s, u"Lan Anh"_s},
        {u"@lan:example.org"_s, u"@lan:example.org"_s, u"lan"_s},
        {QString(), u"@minh:example.org"_s, u"minh"_s},
        {QString(), QString(), u"Thành viên"_s},
    };
    for (const Case& c : cases) {
        TimelineMessage m = message(u"$1"_s);
        m.senderName = c.name;
        m.senderId = c.senderId;
        EXPECT_EQ(pinnedSenderName(m), c.shown) << c.name.toStdString() << " " << c.senderId.toStdString();
    }
}

} // namespace
} // namespace zv
