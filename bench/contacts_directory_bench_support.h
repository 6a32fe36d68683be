#pragma once

// The user directory of the local homeserver filled for the contacts benchmarks, and the gateways they ask it
// through.
//
// ZV_CONTACTS_BENCH_USERS sets how many users are registered (default 300), each named "Đồng nghiệp <word> <n>"
// after a word new to the run. Filling takes minutes for 10,000 users: ZV_CONTACTS_BENCH_WORD names the word of
// an earlier run against the same homeserver, whose users are then searched again and none is registered.

#include "room_service_bench_account.h"

#include "core/matrix/contacts/matrix_directory_search.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/profile_api.h"
#include "tests/support/homeserver.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <algorithm>
#include <coroutine>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv::bench {

// The directory of the local homeserver as one signed-in user asks it, counting the requests sent.
class HomeserverDirectoryGateway final : public MatrixDirectorySearchGateway
{
public:
    explicit HomeserverDirectoryGateway(test::TestUser user)
        : user_(std::move(user))
        , api_(std::make_shared<platform::http::HttpClient>(), test::homeserverUrl(), user_.accessToken)
    {
    }

    std::optional<QString> boundUserId() const override { return user_.userId; }
    bool isSessionCurrent() const override { return true; }
    QCoro::Task<MatrixDirectoryPage> searchUserDirectory(QString term, int limit) override
    {
        ++sent;
        auto asking = ask(std::move(term), limit);
        const nlohmann::json answer = co_await std::move(asking);
        co_return matrixDirectoryPageFromJson(answer);
    }

    // The raw answer text, as the HTTP layer hands it to the JSON reader.
    QCoro::Task<std::string> rawAnswer(QString term)
    {
        auto asking = ask(std::move(term), MatrixDirectorySearchNotifier::kLimit);
        const nlohmann::json answer = co_await std::move(asking);
        co_return answer.dump();
    }

    int sent = 0;

private:
    QCoro::Task<nlohmann::json> ask(QString term, int limit)
    {
        nlohmann::json body{{"search_term", term.toStdString()}, {"limit", limit}};
        const QString path = matrix::Api::clientPath({QStringLiteral("user_directory"), QStringLiteral("search")});
        auto asking = api_.request("POST", path, {}, std::move(body));
        nlohmann::json answer = co_await std::move(asking);
        co_return answer;
    }

    test::TestUser user_;
    matrix::Api api_;
};

// Answers with a page read from a stored answer text: at once, or, with `held`, when released.
class ReplayDirectoryGateway final : public MatrixDirectorySearchGateway
{
public:
    ReplayDirectoryGateway(QString viewer, std::string answer, bool held = false)
        : viewer_(std::move(viewer)), answer_(std::move(answer)), held_(held)
    {
    }
    std::optional<QString> boundUserId() const override { return viewer_; }
    bool isSessionCurrent() const override { return true; }
    QCoro::Task<MatrixDirectoryPage> searchUserDirectory(QString, int) override
    {
        ++asked;
        if (held_)
            co_await Release{this};
        co_return matrixDirectoryPageFromJson(nlohmann::json::parse(answer_));
    }

    // Hands the answer to the held searches, which go on before this returns.
    void release()
    {
        std::vector<std::coroutine_handle<>> waiting = std::exchange(waiting_, {});
        for (std::coroutine_handle<> search : waiting)
            search.resume();
    }

    int asked = 0;

private:
    struct Release
    {
        ReplayDirectoryGateway* gateway;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> search) { gateway->waiting_.push_back(search); }
        void await_resume() const noexcept {}
    };

    std::vector<std::coroutine_handle<>> waiting_;
    QString viewer_;
    std::string answer_;
    bool held_ = false;
};

// One user of the directory, named after `word` and `index`.
inline QCoro::Task<void> registerDirectoryUser(QString word, int index)
{
    auto registering = test::registerUser(word + QStringLiteral("u%1").arg(index));
    const test::TestUser user = co_await std::move(registering);
    matrix::Api api(std::make_shared<platform::http::HttpClient>(), test::homeserverUrl(), user.accessToken);
    const QString name = QStringLiteral("Đồng nghiệp %1 %2").arg(word).arg(index);
    auto naming = matrix::setDisplayName(api, user.userId, name);
    co_await std::move(naming);
}

struct FilledDirectory
{
    test::TestUser viewer;
    // In every registered user's display name.
    QString word;
    int users = 0;
};

// Registers the directory's users once per process (in batches of requests in flight together).
inline const FilledDirectory& filledDirectory()
{
    static const FilledDirectory filled = [] {
        FilledDirectory made;
        made.users = qEnvironmentVariableIsSet("ZV_CONTACTS_BENCH_USERS")
            ? qEnvironmentVariableIntValue("ZV_CONTACTS_BENCH_USERS")
            : 300;
        made.word = qEnvironmentVariable("ZV_CONTACTS_BENCH_WORD");
        const bool registered = !made.word.isEmpty();
        if (!registered)
            made.word = QStringLiteral("cb%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        made.viewer = QCoro::waitFor(test::registerUser(made.word + QStringLiteral("viewer")));
        if (registered)
            return made;
        std::fprintf(stderr, "registering %d directory users named after %s\n", made.users,
                     qPrintable(made.word));
        constexpr int kInFlight = 16;
        for (int first = 0; first < made.users; first += kInFlight) {
            std::vector<QCoro::Task<void>> batch;
            for (int i = first; i < std::min(made.users, first + kInFlight); ++i)
                batch.push_back(registerDirectoryUser(made.word, i));
            for (QCoro::Task<void>& task : batch)
                QCoro::waitFor(task);
        }
        return made;
    }();
    return filled;
}

} // namespace zv::bench
