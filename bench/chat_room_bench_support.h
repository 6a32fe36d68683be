#pragma once

// What the conversation benchmarks share: the room of the recording (generate_sync_fixture.py --mixed-events) as
// the room service would hand its messages over, newest first, a message list access whose timeline feed the
// benchmark drives, and a paint of a widget as the next frame would do it.

#include "features/chat_room/message_list/chat_message_list_access.h"

#include <QImage>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

namespace zv::chatbench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

inline size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

inline QString str(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The room's events as messages, newest first.
inline std::vector<zv::TimelineMessage> messagesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read the fixture %s\n", path.c_str());
        std::exit(2);
    }
    const auto sync = nlohmann::json::parse(in);
    const auto& join = sync["rooms"]["join"];
    const auto& events = join.begin().value()["timeline"]["events"];
    std::vector<zv::TimelineMessage> messages;
    std::map<QString, size_t> byId;
    for (const auto& event : events) {
        const QString type = str(event, "type");
        const auto& content = event.contains("content") ? event["content"] : nlohmann::json::object();
        const auto relates = content.contains("m.relates_to") ? content["m.relates_to"] : nlohmann::json::object();
        const QString relType = str(relates, "rel_type");
        if (relType == QStringLiteral("m.annotation")) {
            const auto target = byId.find(str(relates, "event_id"));
            if (target != byId.end())
                messages[target->second].reactions[str(relates, "key")] += 1;
            continue;
        }
        if (relType == QStringLiteral("m.replace")) {
            const auto target = byId.find(str(relates, "event_id"));
            if (target != byId.end() && content.contains("m.new_content")) {
                messages[target->second].body = str(content["m.new_content"], "body");
                messages[target->second].editedEventId = str(event, "event_id");
            }
            continue;
        }
        zv::TimelineMessage m;
        m.id = m.eventId = str(event, "event_id");
        m.senderId = str(event, "sender");
        m.senderName = m.senderId.mid(1, m.senderId.indexOf(u':') - 1);
        m.isMe = m.senderId == QStringLiteral("@owner:bench.example.org");
        m.timestamp = QDateTime::fromMSecsSinceEpoch(event.value("origin_server_ts", qint64(0)));
        if (type == QStringLiteral("m.room.message")) {
            m.body = str(content, "body");
            if (relType == QStringLiteral("m.thread"))
                m.threadRootId = str(relates, "event_id");
            else if (relates.contains("m.in_reply_to"))
                m.replyToEventId = str(relates["m.in_reply_to"], "event_id");
        } else if (type == QStringLiteral("m.room.member")) {
            m.isSystemNotice = true;
            m.type = zv::MessageType::notice;
            m.systemNoticeKind = zv::SystemNoticeKind::joinLeave;
            m.body = m.senderName + QStringLiteral(" đã tham gia nhóm");
        } else if (type == QStringLiteral("m.room.encrypted")) {
            m.type = zv::MessageType::encrypted;
            m.body = QStringLiteral("Không thể giải mã tin nhắn");
        } else {
            continue;
        }
        byId[m.eventId] = messages.size();
        messages.push_back(std::move(m));
    }
    std::reverse(messages.begin(), messages.end());
    return messages;
}

class BenchFeed final : public zv::ChatTimelineFeed
{
public:
    explicit BenchFeed(zv::TimelineState state) : state_(std::move(state)) {}
    const zv::TimelineState& state() const override { return state_; }
    void refresh() override {}
    void set(std::vector<zv::TimelineMessage> messages)
    {
        state_.messages = std::move(messages);
        emit changed();
    }

private:
    zv::TimelineState state_;
};

class BenchAccess final : public zv::ChatMessageListAccess
{
public:
    std::unique_ptr<zv::ChatTimelineFeed> watchTimeline(const QString&) override
    {
        zv::TimelineState state;
        state.isLoading = false;
        state.messages = messages;
        auto feed = std::make_unique<BenchFeed>(std::move(state));
        current = feed.get();
        return feed;
    }
    bool roomServiceExists() const override { return true; }
    QCoro::Task<bool> loadMoreMessages(QString) override { co_return false; }
    void markAsRead(const QString&, const zv::MarkAsReadOptions&) override {}
    std::map<QString, QList<zv::ReadReceiptInfo>> readReceipts(const QString&,
        const std::vector<const zv::TimelineMessage*>&) override
    {
        return {};
    }
    QString signedInUserId() const override { return QStringLiteral("@owner:bench.example.org"); }
    quint64 sessionGeneration() const override { return 1; }
    zv::ChatPreferences chatPreferences() const override { return {}; }
    zv::L10n::Language language() const override { return zv::L10n::Language::vi; }
    QStringList preferenceStringList(const QString&) const override { return {}; }
    bool isThreadOpen(const QString&, const QString&) const override { return false; }

    std::vector<zv::TimelineMessage> messages;
    BenchFeed* current = nullptr;
};

inline const QString kRoom = QStringLiteral("!mixed:bench.example.org");

// Paints the widget now, as the next frame would (the offscreen platform exposes no window to repaint into).
inline void paint(QWidget& list)
{
    QImage frame(list.size(), QImage::Format_ARGB32_Premultiplied);
    list.render(&frame);
}

} // namespace zv::chatbench
