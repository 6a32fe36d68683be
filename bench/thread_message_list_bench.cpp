// The reply list of one thread with 1,000 replies, on the offscreen platform in a 480 x 800 view.
//
// The replies are synthetic, as the thread view hands them over (oldest first): eight senders taking turns in
// runs, texts of one to several lines, answers quoting earlier replies, reactions, a few attachment cards and
// notices, a minute or two apart.
//
// Figures (wall time of the main thread):
// - first_paint: a new list over the 1,000 replies, scrolled to the newest, until its first paint (median of
//   20 opens; target <= 30 ms);
// - new_reply: one more reply handed over as a whole new list: regrouping, the model's update, the relayout and
//   the repaint of the newest rows (median of 50; target <= 8 ms), and whether the model was ever reset (it
//   must not be).
//
// Run: build the Release tree, then `QT_QPA_PLATFORM=offscreen build-release/bench/thread_message_list_bench`.

#include "features/thread_widgets/thread_message_list.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

const QString kRoom = u"!bench:example.org"_s;
const QString kRoot = u"$root"_s;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

zv::TimelineMessage replyAt(int i)
{
    static const QStringList senders{u"Lan"_s, u"Minh"_s, u"Quốc Khoa"_s, u"Thu Hà"_s, u"Bảo"_s, u"Ngọc"_s,
        u"Tuấn"_s, u"Vy"_s};
    static const QStringList texts{u"Ok, mình xem rồi."_s,
        u"Phần này cần sửa lại trước thứ Sáu nhé, mình đã ghi chú trong tài liệu."_s,
        u"Đồng ý 👍"_s,
        u"Mình nghĩ nên tách thành hai bước:\n1. Rà lại hợp đồng\n2. Gửi bên pháp chế duyệt"_s,
        u"@Lan bạn kiểm tra giúp mình con số ở bảng 3 với, hình như lệch so với báo cáo tháng trước khá nhiều."_s,
        u"Đã cập nhật."_s};
    zv::TimelineMessage m;
    m.id = m.eventId = u"$reply"_s + QString::number(i);
    // Runs of one to three replies per sender.
    const int sender = (i / (1 + i % 3)) % int(senders.size());
    m.senderName = senders[sender];
    m.senderId = u"@user"_s + QString::number(sender) + u":example.org"_s;
    m.isMe = sender == 0;
    m.body = texts[i % texts.size()];
    m.timestamp = QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(qint64(i) * 70);
    m.threadRootId = kRoot;
    m.replyToEventId = kRoot;
    if (i % 9 == 4 && i > 0)
        m.replyToEventId = u"$reply"_s + QString::number(i - 3);
    if (i % 7 == 0)
        m.reactions = {{u"👍"_s, 1 + i % 4}, {u"❤️"_s, 1}};
    if (i % 50 == 25) {
        m.type = zv::MessageType::file;
        m.mediaUrl = u"mxc://example.org/f"_s + QString::number(i);
        m.filename = u"bao-cao-"_s + QString::number(i) + u".pdf"_s;
        m.fileSize = 40'000 + i;
        m.body = *m.filename;
    }
    if (i % 97 == 50) {
        m.isSystemNotice = true;
        m.body = m.senderName + u" đã ghim một tin nhắn"_s;
    }
    return m;
}

void paintNewest(zv::ThreadMessageList& list)
{
    list.doItemsLayout();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    list.viewport()->repaint();
}

// A list in a 480 x 800 view over the replies, shown at the newest one.
std::unique_ptr<zv::ThreadMessageList> openList(const std::vector<zv::TimelineMessage>& replies)
{
    auto list = std::make_unique<zv::ThreadMessageList>();
    list->resize(480, 800);
    list->setRoom(kRoom, kRoot);
    list->show();
    list->setMessages(replies);
    paintNewest(*list);
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<zv::TimelineMessage> replies;
    for (int i = 0; i < 1000; ++i)
        replies.push_back(replyAt(i));

    // Warm the fonts, the style and the emoji font once.
    openList(replies);

    std::vector<double> opens;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        const auto list = openList(replies);
        opens.push_back(msSince(start));
    }
    std::printf("first_paint: median %.2f ms (target <= 30 ms), min %.2f, max %.2f\n", median(opens),
        *std::min_element(opens.begin(), opens.end()), *std::max_element(opens.begin(), opens.end()));

    const auto opened = openList(replies);
    zv::ThreadMessageList& list = *opened;
    bool reset = false;
    QObject::connect(list.model(), &QAbstractItemModel::modelReset, &list, [&reset] { reset = true; });
    std::vector<double> arrivals;
    std::vector<zv::TimelineMessage> growing = replies;
    for (int i = 0; i < 50; ++i) {
        growing.push_back(replyAt(1000 + i));
        std::vector<zv::TimelineMessage> handed = growing;
        const auto start = Clock::now();
        list.setMessages(std::move(handed));
        paintNewest(list);
        arrivals.push_back(msSince(start));
    }
    std::printf("new_reply: median %.2f ms (target <= 8 ms), max %.2f, model reset: %s\n", median(arrivals),
        *std::max_element(arrivals.begin(), arrivals.end()), reset ? "yes" : "no");
    return 0;
}
