#pragma once

// Clients of the local test homeserver, each on its own store file in a temporary folder, and interceptors
// that count, refuse or break requests.

#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include "tests/platform/matrix/client/scripted_answers.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <ostream>

// gtest shows QString values as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace matrix::test {

// Counts the requests that pass; refuses them all (as if the network were down) while `offline` is set.
class CountingInterceptor : public zv::platform::http::HttpInterceptor
{
public:
    bool offline = false;
    int count = 0;

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest&) override
    {
        ++count;
        co_return offline ? zv::platform::http::HttpDecision::refuse(QStringLiteral("offline"))
                          : zv::platform::http::HttpDecision::proceed();
    }
};

// Breaks the first `failures` event sends (PUT .../send/...): each waits `delay`, then is refused as a network
// failure would. Other requests pass. Records the path of every send.
class BrokenSends : public zv::platform::http::HttpInterceptor
{
public:
    int failures = 1;
    std::chrono::milliseconds delay{0};
    std::vector<QString> sendPaths;

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        if (request.method != "PUT" || !request.url.path().contains(QStringLiteral("/send/")))
            co_return zv::platform::http::HttpDecision::proceed();
        sendPaths.push_back(request.url.path(QUrl::FullyEncoded));
        if (failures <= 0)
            co_return zv::platform::http::HttpDecision::proceed();
        --failures;
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        co_return zv::platform::http::HttpDecision::refuse(QStringLiteral("the network went away"));
    }
};

class ClientSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zv::host::registerSqlite(registry_.registrarFor(zv::platform::names::sqlite));
        zv::platform::setRegistry(&registry_);
        key_ = zv::platform::crypto::randomBytes(32);
    }

    void TearDown() override
    {
        for (auto& client : clients_) {
            if (client)
                zv::test::runTask(client->dispose());
        }
        clients_.clear();
        zv::platform::setRegistry(nullptr);
    }

    QString storePath(const QString& name) const { return folder_.filePath(name + QStringLiteral(".db")); }

    // A client on the store file `name`; the fixture disposes it at the end.
    Client& makeClient(const QString& name, std::vector<std::shared_ptr<zv::platform::http::HttpInterceptor>> interceptors = {},
        bool backgroundSync = true)
    {
        auto http = std::make_shared<zv::platform::http::HttpClient>();
        for (auto& interceptor : interceptors)
            http->addInterceptor(interceptor);
        ClientOptions options;
        options.clientName = QStringLiteral("client test");
        options.databasePath = storePath(name);
        options.storeKey = key_;
        options.backgroundSync = backgroundSync;
        clients_.push_back(std::make_unique<Client>(std::move(options), std::move(http)));
        return *clients_.back();
    }

    // A client logged in as a new user of the test homeserver.
    Client& loggedInClient(const QString& name, zv::test::TestUser* userOut = nullptr,
        std::vector<std::shared_ptr<zv::platform::http::HttpInterceptor>> interceptors = {})
    {
        const auto user = zv::test::runTask(zv::test::registerUser(QStringLiteral("mc-") + name));
        Client& client = makeClient(name, std::move(interceptors));
        zv::test::runTask(client.loginWithPassword(zv::test::homeserverUrl(), user.localpart, user.password));
        if (userOut)
            *userOut = user;
        return client;
    }

    // Creates a room through the client's raw call and waits until its sync shows the room joined.
    static QString createRoom(Client& client, nlohmann::json body)
    {
        const nlohmann::json answer = zv::test::runTask(
            client.request("POST", Api::clientPath({QStringLiteral("createRoom")}), {}, body));
        const QString roomId = zv::platform::json::readString(answer, "room_id");
        EXPECT_FALSE(roomId.isEmpty());
        EXPECT_TRUE(zv::test::runTask(client.waitForRoomJoined(roomId, std::chrono::seconds(20)),
            std::chrono::seconds(30)));
        // The creation's events may take more than one sync; the name comes last of those asked for here.
        const QString name = zv::platform::json::readString(body, "name");
        if (!name.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] {
                const auto room = client.room(roomId);
                return room && room->name() == name;
            }, std::chrono::seconds(20)));
        }
        return roomId;
    }

    // The index of the first loaded event whose body is `body`.
    static std::optional<int> indexOfBody(const Timeline& timeline, const QString& body)
    {
        const auto& events = timeline.events();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (zv::platform::json::readString(events[i].content(), "body") == body)
                return static_cast<int>(i);
        }
        return std::nullopt;
    }

    QTemporaryDir folder_;
    zv::platform::PlatformRegistry registry_;
    QByteArray key_;
    std::vector<std::unique_ptr<Client>> clients_;
};

} // namespace matrix::test
