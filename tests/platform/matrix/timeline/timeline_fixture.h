#pragma once

// A room's timeline over a real store in a temporary folder, fed by handwritten sync responses through the
// real sync processor; the server's answers to sends and /messages come from a script.

#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/sync/sync_processor.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include "tests/support/run_task.h"
#include "platform/async/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace matrix::test {

inline const QString kOwnUser = QStringLiteral("@me:example.org");
inline const QString kRoom = QStringLiteral("!room:example.org");

inline nlohmann::json textEvent(const std::string& id, qint64 ts, const std::string& sender = "@bob:example.org",
    nlohmann::json extraUnsigned = nullptr)
{
    nlohmann::json event = {{"event_id", id}, {"type", "m.room.message"}, {"sender", sender},
        {"origin_server_ts", ts}, {"content", {{"msgtype", "m.text"}, {"body", id}}}};
    if (!extraUnsigned.is_null())
        event["unsigned"] = std::move(extraUnsigned);
    return event;
}

// Answers sends with a new event id after `sendDelay`, /messages from a queue of pages and /members with
// `membersAnswer` when set (a member list that crossed a sync on its way); every request is recorded.
class ScriptedServer : public zv::platform::http::HttpInterceptor
{
public:
    std::chrono::milliseconds sendDelay{0};
    bool failSends = false;
    std::deque<nlohmann::json> messagePages;
    std::optional<nlohmann::json> membersAnswer;
    std::vector<QUrl> requests;

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        requests.push_back(request.url);
        zv::platform::http::HttpResponse response;
        response.status = 200;
        response.headers.set("Content-Type", "application/json");
        const QString path = request.url.path();
        if (path.contains(QStringLiteral("/send/"))) {
            const int number = ++sends_;
            if (sendDelay.count() > 0)
                co_await QCoro::sleepFor(sendDelay);
            if (failSends)
                co_return zv::platform::http::HttpDecision::refuse(QStringLiteral("offline"));
            response.body = QByteArray::fromStdString(
                nlohmann::json{{"event_id", "$sent" + std::to_string(number)}}.dump());
        } else if (path.endsWith(QStringLiteral("/members")) && membersAnswer) {
            response.body = QByteArray::fromStdString(membersAnswer->dump());
        } else if (path.endsWith(QStringLiteral("/messages")) && !messagePages.empty()) {
            response.body = QByteArray::fromStdString(messagePages.front().dump());
            messagePages.pop_front();
        } else {
            response.status = 404;
            response.body = R"({"errcode":"M_NOT_FOUND","error":"not scripted"})";
        }
        co_return zv::platform::http::HttpDecision::answer(std::move(response));
    }

    int sends() const { return sends_; }

private:
    int sends_ = 0;
};

class TimelineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zv::host::registerSqlite(registry_.registrarFor(zv::platform::names::sqlite));
        zv::platform::setRegistry(&registry_);
        key_ = zv::platform::crypto::randomBytes(32);
        server_ = std::make_shared<ScriptedServer>();
        auto http = std::make_shared<zv::platform::http::HttpClient>();
        http->addInterceptor(server_);
        api_ = std::make_shared<Api>(http, QUrl(QStringLiteral("https://hs.example")), QStringLiteral("token"));
        open();
    }

    void TearDown() override
    {
        close();
        zv::platform::setRegistry(nullptr);
    }

    void open()
    {
        store_ = MatrixStore::open(folder_.filePath(QStringLiteral("account.db")), key_);
        rooms_ = std::make_unique<RoomList>(kOwnUser, store_.get());
        rooms_->load();
        processor_ = std::make_unique<SyncProcessor>(*store_, *rooms_);
        sender_ = std::make_unique<EventSender>(*store_, api_, *rooms_, *processor_, kOwnUser);
    }

    void close()
    {
        sender_.reset();
        processor_.reset();
        rooms_.reset();
        store_.reset();
    }

    // Applies a sync response whose joined room has these timeline events (oldest first).
    void sync(nlohmann::json events, bool limited = false, const std::string& prevBatch = "t0",
        nlohmann::json state = nlohmann::json::array())
    {
        nlohmann::json room = {{"timeline", {{"events", std::move(events)}, {"limited", limited},
                                                {"prev_batch", prevBatch}}},
            {"state", {{"events", std::move(state)}}}};
        nlohmann::json response = {{"next_batch", "n" + std::to_string(++batches_)},
            {"rooms", {{"join", {{kRoom.toStdString(), std::move(room)}}}}}};
        processor_->process(response);
    }

    // The m.room.encryption state event that makes the room encrypted.
    static nlohmann::json encryptionState()
    {
        return nlohmann::json::array({{{"type", "m.room.encryption"}, {"state_key", ""},
            {"sender", "@bob:example.org"}, {"event_id", "$encryption"}, {"origin_server_ts", 1},
            {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    }

    // A timeline event list of `count` messages m<first>.. m<first+count-1>, oldest first.
    static nlohmann::json messages(int first, int count)
    {
        nlohmann::json events = nlohmann::json::array();
        for (int i = first; i < first + count; ++i)
            events.push_back(textEvent("$m" + std::to_string(i), 1000 + i));
        return events;
    }

    TimelineSources sources()
    {
        TimelineSources sources;
        sources.store = store_.get();
        sources.api = api_;
        sources.processor = processor_.get();
        sources.sender = sender_.get();
        sources.room = rooms_->room(kRoom);
        sources.ownUserId = kOwnUser;
        sources.context = rooms_->context();
        return sources;
    }

    std::unique_ptr<Timeline> openTimeline(int initial = Timeline::kDefaultInitialEvents)
    {
        return zv::test::runTask(Timeline::open(sources(), kRoom, {}, initial));
    }

    static QStringList ids(const Timeline& timeline)
    {
        QStringList result;
        for (const Event& event : timeline.events())
            result.append(event.id());
        return result;
    }

    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        QDeadlineTimer deadline(limit);
        while (!done() && !deadline.hasExpired())
            zv::platform::async::processEventsFor(std::chrono::milliseconds(10));
        return done();
    }

    QTemporaryDir folder_;
    zv::platform::PlatformRegistry registry_;
    QByteArray key_;
    std::shared_ptr<ScriptedServer> server_;
    std::shared_ptr<Api> api_;
    std::unique_ptr<MatrixStore> store_;
    std::unique_ptr<RoomList> rooms_;
    std::unique_ptr<SyncProcessor> processor_;
    std::unique_ptr<EventSender> sender_;
    int batches_ = 0;
};

} // namespace matrix::test
