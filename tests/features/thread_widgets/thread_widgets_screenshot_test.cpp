// The thread composer, reply list and summary bars together on a themed page, saved as screenshots for a person
// to look at (light and dark).
#include "features/thread_widgets/thread_composer.h"
#include "features/thread_widgets/thread_message_list.h"
#include "features/thread_widgets/thread_summary_bar.h"

#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "shared/widgets/widget_theme.h"
#include "tests/features/chat_room/themed_page_test.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TimelineMessage shotReply(const QString& id, const QString& sender, int minute, const QString& body, bool mine = false)
{
    TimelineMessage m;
    m.id = m.eventId = id;
    m.senderId = u"@"_s + sender.toLower() + u":example.org"_s;
    m.senderName = sender;
    m.body = body;
    m.isMe = mine;
    m.timestamp = QDateTime(QDate::currentDate(), QTime(9, minute));
    m.threadRootId = u"$root"_s;
    m.replyToEventId = u"$root"_s;
    return m;
}

QByteArray pictureBytes()
{
    QImage image(160, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 160, 120);
    gradient.setColorAt(0, QColor(0xF59E0B));
    gradient.setColorAt(1, QColor(0xDB2777));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Conversation rows drawn by the conversation's own painter: thread roots with the bar under them.
class ConversationRows final : public QWidget
{
public:
    ConversationRows(std::vector<BubbleRow> rows, QWidget* parent) : QWidget(parent), rows_(std::move(rows)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        painter_.setTheme(WidgetTheme::of(this));
        QPainter painter(this);
        painter.fillRect(rect(), WidgetTheme::of(this).background);
        int y = 8;
        for (const BubbleRow& row : rows_) {
            const QSize size = painter_.sizeFor(row, width());
            painter_.paint(painter, QRect(QPoint(0, y), size), row);
            y += size.height() + 6;
        }
    }

private:
    std::vector<BubbleRow> rows_;
    MessageBubblePainter painter_;
};

class ThreadWidgetsScreens : public test::ThemedPageTest {};

TEST_P(ThreadWidgetsScreens, BarsUnderThreadRootsInTheConversation)
{
    BubbleRow unread;
    unread.message = shotReply(u"$r1"_s, u"Minh Anh"_s, 1, u"Ai rảnh review giúp hợp đồng quý 1 không?"_s);
    unread.message.threadReplyCount = 5;
    unread.message.replyToEventId.reset();
    unread.message.threadRootId.reset();
    unread.roomId = u"!room:example.org"_s;
    unread.isGroupRoom = true;
    ThreadSummary summary;
    summary.rootEventId = u"$r1"_s;
    summary.replyCount = 5;
    summary.latestReplySenderName = u"Quốc Khoa"_s;
    summary.latestReplyPreview = u"Để mình hỏi lại bên pháp chế"_s;
    summary.readState = ThreadReadState::unread;
    unread.threadSummary = summary;
    BubbleRow mine;
    mine.message = shotReply(u"$r2"_s, u"Bạn"_s, 3, u"Chốt lịch họp thứ Hai nhé"_s, true);
    mine.message.threadReplyCount = 2;
    mine.message.replyToEventId.reset();
    mine.message.threadRootId.reset();
    mine.message.threadLatestReply = u"Thu Hà: Ok mình tham gia"_s;
    mine.roomId = unread.roomId;
    auto* rows = new ConversationRows({unread, mine}, page_);
    rows->setGeometry(page_->rect());
    rows->show();
    EXPECT_TRUE(screenshot(u"thread_bars_in_conversation"_s));
}

TEST_P(ThreadWidgetsScreens, ComposerRepliesAndBars)
{
    window_->resize(480, 860);
    page_->setGeometry(window_->rect());
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);

    ThreadSummary unread;
    unread.replyCount = 5;
    unread.latestReplySenderName = u"Minh Anh"_s;
    // A loopback port nobody listens on: the picture fails at once and the initials stand in.
    unread.latestReplySenderAvatarUrl = u"mxc://127.0.0.1:9/avatar"_s;
    unread.latestReplyPreview = u"Mình gửi bản nháp hợp đồng rồi nhé"_s;
    unread.readState = ThreadReadState::unread;
    ThreadSummary read = unread;
    read.replyCount = 2;
    read.latestReplySenderAvatarUrl.reset();
    read.readState = ThreadReadState::read;
    for (const ThreadSummary& summary : {unread, read}) {
        auto* bar = new ThreadSummaryBar(page_);
        bar->setSummary(summary);
        bar->setFixedWidth(360);
        column->addWidget(bar, 0, Qt::AlignLeft);
        column->itemAt(column->count() - 1)->widget()->setContentsMargins(12, 0, 0, 0);
    }

    auto* list = new ThreadMessageList(page_);
    list->setRoom(u"!room:example.org"_s, u"$root"_s);
    TimelineMessage answer = shotReply(u"$4"_s, u"Bạn"_s, 6, u"Chuẩn rồi, mình duyệt nhé 👍"_s, true);
    answer.replyToEventId = u"$2"_s;
    answer.reactions = {{u"👍"_s, 2}, {u"❤️"_s, 1}, {u"😂"_s, 1}, {u"🎉"_s, 1}};
    answer.myReactions = {u"👍"_s};
    TimelineMessage file = shotReply(u"$5"_s, u"Minh Anh"_s, 8, u"hop-dong-v2.pdf"_s);
    file.type = MessageType::file;
    file.mediaUrl = u"mxc://example.org/file"_s;
    file.filename = u"hop-dong-v2.pdf"_s;
    file.fileSize = 1536;
    TimelineMessage notice = shotReply(u"$6"_s, u"Minh Anh"_s, 9, u"Minh Anh đã ghim một tin nhắn"_s);
    notice.isSystemNotice = true;
    list->setMessages({shotReply(u"$1"_s, u"Minh Anh"_s, 1, u"Mọi người xem giúp mình điều khoản số 3"_s),
        shotReply(u"$2"_s, u"Minh Anh"_s, 2, u"Phần phạt chậm thanh toán hơi cao"_s),
        shotReply(u"$3"_s, u"Quốc Khoa"_s, 4, u"Để mình hỏi lại bên pháp chế"_s), answer, file, notice});
    list->setHighlight(u"$3"_s, u"pháp chế"_s);
    column->addWidget(list, 1);

    ComposerTextController controller;
    auto* composer = new ThreadComposer(&controller,
        [](QString, std::optional<ThreadMediaAttachment>) -> QCoro::Task<void> { co_return; }, page_);
    composer->setRoomId(u"!room:example.org"_s);
    composer->setHintText(u"Trả lời Minh Anh…"_s);
    TimelineMessage target = shotReply(u"$2"_s, u"Minh Anh"_s, 2, u"Phần phạt chậm thanh toán hơi cao"_s);
    composer->setReplyTo(target);
    composer->setAttachment(ThreadMediaAttachment{pictureBytes(), u"anh-chup-man-hinh.jpg"_s, u"image/jpeg"_s});
    column->addWidget(composer);
    page_->show();
    QCoreApplication::processEvents();
    list->doItemsLayout();

    EXPECT_TRUE(composer->findChild<QWidget*>(u"thread_reply_banner"_s)->isVisible());
    EXPECT_TRUE(composer->findChild<QWidget*>(u"thread_attachment_preview"_s)->isVisible());
    EXPECT_EQ(list->messageModel()->rowCount(), 6);
    EXPECT_TRUE(screenshot(u"thread_widgets"_s));
    // The field itself, empty, shows the host's hint.
    EXPECT_EQ(composer->textField()->placeholderText(), u"Trả lời Minh Anh…"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, ThreadWidgetsScreens, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    test::ThemedPageTest::paramName);

} // namespace
} // namespace zv
