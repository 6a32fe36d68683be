// The reply thumbnail when its answers come late: a request that ends after the thumbnail was given another
// message never replaces the newer one, and a request that fails leaves the kind icon. The bytes come from a
// source the test releases by hand; the real source is tested against the local homeserver.
#include "features/media_send/reply_media_thumbnail.h"

#include "tests/features/media_send/media_send_test_support.h"
#include "tests/support/wait_until.h"

#include <QHBoxLayout>
#include <QLabel>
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

} // namespace
} // namespace zv::test

#include "reply_media_thumbnail_test.moc"
