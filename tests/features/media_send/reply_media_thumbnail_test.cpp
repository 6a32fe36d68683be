// The reply thumbnail when its answers come late: a request that ends after the thumbnail was given another
// message never replaces the newer one, and a request that fails leaves the kind icon. The bytes come from a
// source the test releases by hand; the real source is tested against the local homeserver. A message's own
// thumbnail is asked for first, the whole file only without one.
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/media_send/reply_media_thumbnail.h"
#include "features/media_send/reply_quote_thumbnails.h"

#include "tests/features/media_send/media_send_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// Answers each event's request when the test says so.
class GatedSource final : public QObject, public ReplyThumbnailSource
{
    Q_OBJECT

public:
    std::optional<QByteArray> memoryMedia(const QString& eventId) const override
    {
        auto it = memory.find(eventId);
        if (it == memory.end())
            return std::nullopt;
        return it->second;
    }
    bool roomServiceExists() const override { return true; }
    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString, TimelineMessage message) override
    {
        asked << message.eventId;
        const QString wanted = message.eventId;
        while (true) {
            QString released = co_await qCoro(this, &GatedSource::released);
            if (released == wanted)
                break;
        }
        if (failing.contains(wanted))
            throw std::runtime_error("M_NOT_FOUND");
        co_return answers.value(wanted);
    }

    void release(const QString& eventId) { emit released(eventId); }

    std::map<QString, QByteArray> memory;
    QHash<QString, QByteArray> answers;
    QSet<QString> failing;
    QStringList asked;

signals:
    void released(const QString& eventId);
};

TimelineMessage messageOf(const QString& eventId, MessageType type = MessageType::image)
{
    TimelineMessage message;
    message.eventId = eventId;
    message.type = type;
    return message;
}

TEST(ReplyThumbnail, ALateAnswerForAnEarlierMessageNeverReplacesTheNewerPicture)
{
    auto source = std::make_shared<GatedSource>();
    source->answers.insert(u"$old"_s, encodedPicture(QSize(40, 40), Qt::red));
    source->answers.insert(u"$new"_s, encodedPicture(QSize(40, 40), Qt::blue));
    ReplyMediaThumbnail thumbnail(source, 36);

    thumbnail.setMessage(u"!r"_s, messageOf(u"$old"_s));
    thumbnail.setMessage(u"!r"_s, messageOf(u"$new"_s, MessageType::video));
    EXPECT_TRUE(thumbnail.isLoading());
    source->release(u"$old"_s);
    QTest::qWait(50);
    EXPECT_TRUE(thumbnail.isLoading());
    EXPECT_FALSE(thumbnail.showsPicture());
    source->release(u"$new"_s);
    ASSERT_TRUE(waitUntil([&] { return !thumbnail.isLoading(); }, std::chrono::seconds(2)));
    EXPECT_TRUE(thumbnail.showsPlayBadge());
    const QImage shot = thumbnail.grab().toImage();
    EXPECT_GT(shot.pixelColor(3, shot.height() / 2).blue(), 150);

    // The same event again asks nothing.
    thumbnail.setMessage(u"!r"_s, messageOf(u"$new"_s, MessageType::video));
    EXPECT_EQ(source->asked, (QStringList{u"$old"_s, u"$new"_s}));
}

TEST(ReplyThumbnail, AFailedOrEmptyAnswerLeavesTheKindIcon)
{
    auto source = std::make_shared<GatedSource>();
    source->failing.insert(u"$gone"_s);
    ReplyMediaThumbnail thumbnail(source, 36);
    for (const QString& id : {u"$gone"_s, u"$empty"_s}) {
        thumbnail.setMessage(u"!r"_s, messageOf(id, MessageType::video));
        EXPECT_TRUE(thumbnail.isLoading());
        source->release(id);
        ASSERT_TRUE(waitUntil([&] { return !thumbnail.isLoading(); }, std::chrono::seconds(2)));
        EXPECT_FALSE(thumbnail.showsPicture());
    }
}

TEST(ReplyThumbnail, StatesInBothThemes)
{
    loadTestFonts();
    for (const bool dark : {false, true}) {
        auto source = std::make_shared<GatedSource>();
        source->memory[u"$pic"_s] = encodedPicture(QSize(300, 200), QColor(0xF97316), "JPG");
        source->memory[u"$clip"_s] = encodedPicture(QSize(300, 200), QColor(0x14B8A6), "JPG");
        QWidget page;
        setTheme(page, dark);
        page.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&page);
        const std::vector<std::pair<QString, MessageType>> shown = {{u"$pic"_s, MessageType::image},
            {u"$clip"_s, MessageType::video}, {u"$wait"_s, MessageType::image}};
        for (const auto& [id, type] : shown) {
            auto* thumb = new ReplyMediaThumbnail(source, 38, &page);
            thumb->setMessage(u"!r"_s, messageOf(id, type));
            row->addWidget(thumb);
        }
        for (const auto& [id, type] : {std::pair{u"$v"_s, MessageType::video}, std::pair{u"$i"_s, MessageType::image}}) {
            auto* thumb = new ReplyMediaThumbnail(nullptr, 38, &page);
            thumb->setMessage(u"!r"_s, messageOf(id, type));
            row->addWidget(thumb);
        }
        page.resize(260, 60);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        const QString shot = screenshotPath(dark ? u"reply_thumbnails_dark.png"_s : u"reply_thumbnails_light.png"_s);
        EXPECT_TRUE(page.grab().toImage().scaled(page.size() * 3).save(shot)) << shot.toStdString();
    }
}


TEST(ReplyQuoteThumbnails, MemoryHitsShowAtOnceAndAnswersForDroppedFacesFillNothing)
{
    auto source = std::make_shared<GatedSource>();
    source->memory[u"$mem"_s] = encodedPicture(QSize(200, 200), Qt::red);
    source->answers.insert(u"$slow"_s, encodedPicture(QSize(40, 40), Qt::blue));
    source->failing.insert(u"$gone"_s);
    ReplyQuoteThumbnails faces(source, 2);
    QSignalSpy changed(&faces, &BubbleReplyThumbnails::changed);

    const ReplyThumbnailFace& remembered = faces.faceFor(u"!r"_s, messageOf(u"$mem"_s), 36);
    EXPECT_FALSE(remembered.loading);
    EXPECT_EQ(remembered.picture.width(), 72) << "decoded twice the side wide";
    EXPECT_TRUE(source->asked.isEmpty()) << "a memory hit asks the room service nothing";

    EXPECT_TRUE(faces.faceFor(u"!r"_s, messageOf(u"$slow"_s), 36).loading);
    // Two newer quotes push the older faces out while the slow answer is still on its way.
    faces.faceFor(u"!r"_s, messageOf(u"$gone"_s, MessageType::video), 36);
    faces.faceFor(u"!r"_s, messageOf(u"$other"_s), 36);
    EXPECT_EQ(faces.keptCount(), 2);
    source->release(u"$slow"_s);
    QTest::qWait(50);
    EXPECT_TRUE(faces.faceFor(u"!r"_s, messageOf(u"$slow"_s), 36).loading)
        << "the dropped face is asked again; the earlier answer filled nothing";
    EXPECT_EQ(source->asked.count(u"$slow"_s), 2);
    source->release(u"$slow"_s);
    ASSERT_TRUE(waitUntil([&] { return !faces.faceFor(u"!r"_s, messageOf(u"$slow"_s), 36).loading; },
        std::chrono::seconds(2)));
    EXPECT_FALSE(faces.faceFor(u"!r"_s, messageOf(u"$slow"_s), 36).picture.isNull());
    EXPECT_GT(changed.count(), 0) << "the quotes were told to repaint";

    // A failed request leaves the video's kind icon, and asking again does not retry it.
    const ReplyThumbnailFace& failed = faces.faceFor(u"!r"_s, messageOf(u"$gone"_s, MessageType::video), 36);
    source->release(u"$gone"_s);
    ASSERT_TRUE(waitUntil([&] { return !failed.loading; }, std::chrono::seconds(2)));
    EXPECT_TRUE(failed.picture.isNull());
    EXPECT_TRUE(failed.isVideo);
    faces.faceFor(u"!r"_s, messageOf(u"$gone"_s, MessageType::video), 36);
    EXPECT_EQ(source->asked.count(u"$gone"_s), 2) << "asked once when first shown, once after it was dropped";
}

// Conversation rows replying to a picture, a video and a text, painted by the bubble painter with the quote
// thumbnails installed: the media quotes show the replied-to picture at their right end, the text quote none.
class ReplyQuoteRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loadTestFonts();
        source->memory[u"$pic"_s] = encodedPicture(QSize(300, 200), QColor(0xF97316), "JPG");
        source->memory[u"$clip"_s] = encodedPicture(QSize(300, 200), QColor(0x14B8A6), "JPG");
        BubbleReplyThumbnails::install(std::make_shared<ReplyQuoteThumbnails>(source));
        painter.setClock([] { return QDateTime(QDate(2026, 6, 15), QTime(14, 30)); });
    }
    void TearDown() override { BubbleReplyThumbnails::install(nullptr); }

    static TimelineMessage message(const QString& id, MessageType type, const QString& body, bool mine)
    {
        TimelineMessage m = messageOf(id, type);
        m.id = id;
        m.body = body;
        m.isMe = mine;
        m.senderId = mine ? u"@toi:hs.example"_s : u"@lan:hs.example"_s;
        m.senderName = mine ? u"Tôi"_s : u"Lan Phạm"_s;
        m.timestamp = QDateTime(QDate(2026, 6, 15), QTime(13, 30));
        if (type != MessageType::text)
            m.mediaUrl = u"mxc://hs.example/"_s + id.mid(1);
        return m;
    }
    static BubbleRow replyTo(const QString& id, TimelineMessage target, bool mine)
    {
        BubbleRow row;
        row.message = message(id, MessageType::text, u"Đẹp quá, gửi mình bản gốc nhé"_s, mine);
        row.message.replyToEventId = target.eventId;
        row.replyTarget = std::make_shared<TimelineMessage>(std::move(target));
        row.roomId = u"!r"_s;
        return row;
    }
    // The quote's box: every point answering the quote's jump.
    QRect quoteOf(const BubbleRow& row, int width)
    {
        const QRect rect(0, 0, width, painter.sizeFor(row, width).height());
        QRect region;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); x += 2)
                if (painter.hitTest(row, rect, QPoint(x, y)).action == BubbleAction::replyQuote)
                    region |= QRect(x, y, 1, 1);
        return region;
    }
    QImage paint(const std::vector<BubbleRow>& rows, int width, const AppThemeData& theme)
    {
        painter.setTheme(theme);
        int height = 0;
        for (const BubbleRow& row : rows)
            height += painter.sizeFor(row, width).height();
        QImage image(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
        image.fill(theme.background);
        QPainter p(&image);
        int y = 0;
        for (const BubbleRow& row : rows) {
            const int h = painter.sizeFor(row, width).height();
            painter.paint(p, QRect(0, y, width, h), row);
            y += h;
        }
        return image;
    }

    std::shared_ptr<GatedSource> source = std::make_shared<GatedSource>();
    MessageBubblePainter painter;
};

TEST_F(ReplyQuoteRows, MediaQuotesShowTheRepliedPictureAndTextQuotesNone)
{
    struct Case { BubbleRow row; std::optional<QColor> picture; };
    const std::vector<Case> cases = {
        {replyTo(u"$a"_s, message(u"$pic"_s, MessageType::image, u"anh.jpg"_s, false), true), QColor(0xF97316)},
        {replyTo(u"$b"_s, message(u"$clip"_s, MessageType::video, u"clip.mp4"_s, true), false), QColor(0x14B8A6)},
        {replyTo(u"$c"_s, message(u"$text"_s, MessageType::text, u"Ảnh chụp hôm qua"_s, false), true), std::nullopt},
    };
    const int width = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.message.eventId.toStdString());
        const QRect quote = quoteOf(c.row, width);
        ASSERT_FALSE(quote.isEmpty());
        const QImage image = paint({c.row}, width, AppTheme::light());
        // Near the top-left corner of the 36 px square at the quote's right end, clear of the video's badge.
        const QPoint probe(quote.right() - 6 - 36 + 10, quote.center().y() - 18 + 5);
        const QColor seen = image.pixelColor(probe);
        if (c.picture) {
            EXPECT_GE(quote.height(), 47) << "the quote is as tall as its thumbnail and margins";
            EXPECT_LT(std::abs(seen.red() - c.picture->red()) + std::abs(seen.green() - c.picture->green())
                          + std::abs(seen.blue() - c.picture->blue()), 60)
                << seen.name().toStdString();
        } else {
            EXPECT_GT(seen.lightness(), 200) << "no picture in a text reply's quote";
        }
    }
    EXPECT_TRUE(source->asked.isEmpty()) << "both pictures were in the media cache's memory";

    std::vector<BubbleRow> rows;
    for (const Case& c : cases)
        rows.push_back(c.row);
    // A replied-to picture still on its way shows the spinner square.
    rows.push_back(replyTo(u"$d"_s, message(u"$wait"_s, MessageType::image, u"moi.jpg"_s, false), false));
    for (const bool dark : {false, true}) {
        const QString shot = screenshotPath(dark ? u"reply_quotes_dark.png"_s : u"reply_quotes_light.png"_s);
        EXPECT_TRUE(paint(rows, 520, dark ? AppTheme::dark() : AppTheme::light()).save(shot)) << shot.toStdString();
    }
}

// Answers at once: a thumbnail for some events, the whole file for all.
class ThumbnailFirstSource final : public ReplyThumbnailSource
{
public:
    std::optional<QByteArray> memoryMedia(const QString&) const override { return std::nullopt; }
    bool roomServiceExists() const override { return true; }
    QCoro::Task<std::optional<QByteArray>> getMediaBytes(QString, TimelineMessage message) override
    {
        wholeAsked << message.eventId;
        co_return whole;
    }
    QCoro::Task<std::optional<QByteArray>> getThumbnailBytes(QString, TimelineMessage message, QSize size) override
    {
        thumbnailSizes << size;
        if (thumbnails.contains(message.eventId))
            co_return thumbnails.value(message.eventId);
        co_return std::nullopt;
    }

    QByteArray whole = QByteArray("whole file");
    QHash<QString, QByteArray> thumbnails;
    QStringList wholeAsked;
    QList<QSize> thumbnailSizes;
};

TEST(ReplyThumbnail, AsksForTheMessagesThumbnailBeforeTheWholeFile)
{
    auto source = std::make_shared<ThumbnailFirstSource>();
    source->thumbnails.insert(u"$small"_s, QByteArray("thumbnail"));

    EXPECT_EQ(runTask(fetchReplyThumbnailBytes(source, u"!r:hs"_s, messageOf(u"$small"_s))),
        std::optional<QByteArray>("thumbnail"));
    EXPECT_TRUE(source->wholeAsked.isEmpty());
    EXPECT_EQ(runTask(fetchReplyThumbnailBytes(source, u"!r:hs"_s, messageOf(u"$plain"_s))),
        std::optional<QByteArray>("whole file"));
    EXPECT_EQ(source->wholeAsked, QStringList{u"$plain"_s});
    EXPECT_EQ(source->thumbnailSizes, (QList<QSize>{kReplyThumbnailRequest, kReplyThumbnailRequest}));
}

} // namespace
} // namespace zv::test

#include "reply_media_thumbnail_test.moc"
