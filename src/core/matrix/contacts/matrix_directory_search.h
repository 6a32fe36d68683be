#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "platform/async/shared_task.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace matrix {
class Client;
}

namespace zv {

class MatrixSessionAccess;

// Why a directory search failed, as the screen words it.
enum class MatrixDirectorySearchFailure { timeout, rateLimited, unavailable, network, unexpected };

QString toString(MatrixDirectorySearchFailure failure);

// One answer of the server's user directory.
struct MatrixDirectoryPage
{
    QList<MatrixProfile> results;
    bool limited = false;

    friend bool operator==(const MatrixDirectoryPage&, const MatrixDirectoryPage&) = default;
};

// The state of the directory search: idle (empty query), loading, results or a failure for `query`.
struct MatrixDirectorySearchState
{
    // The trimmed query; "" when idle.
    QString query;
    // In server order, without the own user and repeats, names that are raw or invalid shown as "Thành viên".
    QList<MatrixProfile> results;
    bool limited = false;
    bool isLoading = false;
    std::optional<MatrixDirectorySearchFailure> failure;

    static MatrixDirectorySearchState idle() { return {}; }
    bool isIdle() const { return query.isEmpty() && !isLoading; }

    // Profiles compare by id only, so the names and pictures are compared here too.
    friend bool operator==(const MatrixDirectorySearchState& a, const MatrixDirectorySearchState& b);
};

// The failure kind of any error of a search: the time-out of the bound, the Matrix error's status and code, the
// HTTP client's errors, else unexpected (a malformed answer, "Not logged in").
MatrixDirectorySearchFailure classifyMatrixDirectorySearchFailure(std::exception_ptr error);

// The page of an answer: entries that are objects with a non-empty text "user_id" (names and avatars only when
// texts), marked available; `limited` only for the JSON value true. A missing or non-list "results" is empty.
MatrixDirectoryPage matrixDirectoryPageFromJson(const nlohmann::json& object);

// The server's user directory as the search asks it.
class MatrixDirectorySearchGateway
{
public:
    virtual ~MatrixDirectorySearchGateway() = default;

    // The bound client's own user id; none without a bound client.
    virtual std::optional<QString> boundUserId() const = 0;
    // A client is bound and it is the very client the session holds now.
    virtual bool isSessionCurrent() const = 0;
    virtual QCoro::Task<MatrixDirectoryPage> searchUserDirectory(QString term, int limit) = 0;
};

// The gateway over the client the session held when it was made. It fails with MatrixServiceError "Not logged
// in" once that client is no longer current or signed in; an answer of the wrong shape fails as malformed.
class SessionDirectorySearchGateway final : public MatrixDirectorySearchGateway
{
public:
    explicit SessionDirectorySearchGateway(MatrixSessionAccess* session);

    std::optional<QString> boundUserId() const override;
    bool isSessionCurrent() const override;
    QCoro::Task<MatrixDirectoryPage> searchUserDirectory(QString term, int limit) override;

    // Raised for an answer whose fields are of an unexpected kind.
    class MalformedResponse : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

private:
    QPointer<MatrixSessionAccess> session_;
    QPointer<matrix::Client> client_;
    std::optional<QString> boundUserId_;
};

// The search behind the directory tab: queries under two characters are idle, a repeat of the query being loaded
// shares its request, each request is bounded to 10 s and 50 results, and only the newest query's request may
// write the state; a request that ends after the session moved to another client leaves the state idle.
// Failures never escape search(): they end as a failure kind in the state, the query kept for retry().
class MatrixDirectorySearchNotifier final : public platform::state::StateHolder<MatrixDirectorySearchState>
{
public:
    static constexpr int kLimit = 50;
    static constexpr std::chrono::milliseconds kTimeout{10'000};
    static constexpr int kMinimumQueryLength = 2;

    explicit MatrixDirectorySearchNotifier(std::shared_ptr<MatrixDirectorySearchGateway> gateway,
        std::chrono::milliseconds timeout = kTimeout);
    ~MatrixDirectorySearchNotifier() override;

    // Completes when the state for this query is final (at once for a short query).
    QCoro::Task<void> search(QString query);
    // Searches the current state's query again; completes at once when it is empty.
    QCoro::Task<void> retry();

    // How many requests reached the gateway (a shared repeat adds none).
    int requestsSent() const { return requestsSent_; }

private:
    QCoro::Task<void> run(QString query, quint64 generation);
    bool isCurrent(quint64 generation);
    QList<MatrixProfile> project(const QList<MatrixProfile>& results) const;

    std::shared_ptr<MatrixDirectorySearchGateway> gateway_;
    std::chrono::milliseconds timeout_;
    std::optional<QString> boundUserId_;
    quint64 generation_ = 0;
    platform::async::SharedTask<void> running_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int requestsSent_ = 0;
};

// A new gateway for every session (rebuilt when the presence revision or the session changes).
extern const platform::state::Provider<std::shared_ptr<MatrixDirectorySearchGateway>>
    matrixDirectorySearchGatewayProvider;
// A new idle notifier for every session; disposed when nothing listens.
extern const platform::state::NotifierProvider<MatrixDirectorySearchNotifier> matrixDirectorySearchProvider;

} // namespace zv
