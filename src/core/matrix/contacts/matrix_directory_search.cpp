#include "core/matrix/contacts/matrix_directory_search.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/async/timeout.h"
#include "platform/http/http_error.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The request itself gives up a little after the search's own bound, so the bound decides the outcome and
// the connection is still released soon after.
constexpr std::chrono::milliseconds kRequestLimit{12'000};

std::optional<QString> textOf(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

bool sameProfiles(const QList<MatrixProfile>& a, const QList<MatrixProfile>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].userId != b[i].userId || a[i].displayName != b[i].displayName || a[i].avatarUrl != b[i].avatarUrl
            || a[i].availability != b[i].availability)
            return false;
    }
    return true;
}

MatrixDirectorySearchState loadingState(const QString& query)
{
    MatrixDirectorySearchState state;
    state.query = query;
    state.isLoading = true;
    return state;
}

MatrixDirectorySearchState failedState(const QString& query, MatrixDirectorySearchFailure failure)
{
    MatrixDirectorySearchState state;
    state.query = query;
    state.failure = failure;
    return state;
}

} // namespace

QString toString(MatrixDirectorySearchFailure failure)
{
    switch (failure) {
    case MatrixDirectorySearchFailure::timeout:
        return u"timeout"_s;
    case MatrixDirectorySearchFailure::rateLimited:
        return u"rateLimited"_s;
    case MatrixDirectorySearchFailure::unavailable:
        return u"unavailable"_s;
    case MatrixDirectorySearchFailure::network:
        return u"network"_s;
    case MatrixDirectorySearchFailure::unexpected:
        break;
    }
    return u"unexpected"_s;
}

bool operator==(const MatrixDirectorySearchState& a, const MatrixDirectorySearchState& b)
{
    return a.query == b.query && a.limited == b.limited && a.isLoading == b.isLoading && a.failure == b.failure
        && sameProfiles(a.results, b.results);
}

MatrixDirectorySearchFailure classifyMatrixDirectorySearchFailure(std::exception_ptr error)
{
    if (!error)
        return MatrixDirectorySearchFailure::unexpected;
    try {
        std::rethrow_exception(error);
    } catch (const platform::async::TimeoutError&) {
        return MatrixDirectorySearchFailure::timeout;
    } catch (const matrix::MatrixException& failure) {
        if (failure.isMalformedResponse())
            return MatrixDirectorySearchFailure::unexpected;
        if (failure.status() == 429 || failure.is("M_LIMIT_EXCEEDED"))
            return MatrixDirectorySearchFailure::rateLimited;
        if (failure.status() == 403 || failure.status() == 404 || failure.is("M_FORBIDDEN")
            || failure.is("M_NOT_FOUND") || failure.is("M_UNRECOGNIZED"))
            return MatrixDirectorySearchFailure::unavailable;
        return MatrixDirectorySearchFailure::unexpected;
    } catch (const platform::http::HttpError&) {
        return MatrixDirectorySearchFailure::network;
    } catch (const matrix::NetworkError&) {
        return MatrixDirectorySearchFailure::network;
    } catch (...) {
        return MatrixDirectorySearchFailure::unexpected;
    }
}

MatrixDirectoryPage matrixDirectoryPageFromJson(const nlohmann::json& object)
{
    MatrixDirectoryPage page;
    if (!object.is_object())
        return page;
    const auto results = object.find("results");
    if (results != object.end() && results->is_array()) {
        for (const nlohmann::json& entry : *results) {
            if (!entry.is_object())
                continue;
            const std::optional<QString> userId = textOf(entry, "user_id");
            if (!userId || userId->isEmpty())
                continue;
            MatrixProfile profile;
            profile.userId = *userId;
            profile.displayName = textOf(entry, "display_name");
            profile.avatarUrl = textOf(entry, "avatar_url");
            profile.availability = PeerAvailabilityStatus::active;
            page.results.append(std::move(profile));
        }
    }
    const auto limited = object.find("limited");
    page.limited = limited != object.end() && limited->is_boolean() && limited->get<bool>();
    return page;
}

// -- gateway --

SessionDirectorySearchGateway::SessionDirectorySearchGateway(MatrixSessionAccess* session) : session_(session)
{
    matrix::Client* current = session ? session->currentClient() : nullptr;
    client_ = current;
    if (current && !current->userId().isEmpty())
        boundUserId_ = current->userId();
}

std::optional<QString> SessionDirectorySearchGateway::boundUserId() const
{
    return boundUserId_;
}

bool SessionDirectorySearchGateway::isSessionCurrent() const
{
    return client_ && session_ && session_->currentClient() == client_.data();
}

QCoro::Task<MatrixDirectoryPage> SessionDirectorySearchGateway::searchUserDirectory(QString term, int limit)
{
    if (!isSessionCurrent() || !session_->isLoggedIn() || !client_->isLogged())
        throw MatrixServiceError(u"Not logged in"_s);
    nlohmann::json body{{"search_term", term.toStdString()}, {"limit", limit}};
    matrix::RequestOptions options;
    options.timeout = kRequestLimit;
    const QString path = matrix::Api::clientPath({u"user_directory"_s, u"search"_s});
    auto asking = client_->request("POST", path, {}, std::move(body), options);
    nlohmann::json answer = co_await std::move(asking);
    try {
        MatrixDirectoryPage page = matrixDirectoryPageFromJson(answer);
        co_return page;
    } catch (const nlohmann::json::type_error& error) {
        throw MalformedResponse(error.what());
    }
}

// -- notifier --

MatrixDirectorySearchNotifier::MatrixDirectorySearchNotifier(std::shared_ptr<MatrixDirectorySearchGateway> gateway,
    std::chrono::milliseconds timeout)
    : StateHolder(MatrixDirectorySearchState::idle()), gateway_(std::move(gateway)), timeout_(timeout)
{
    if (gateway_)
        boundUserId_ = gateway_->boundUserId();
}

MatrixDirectorySearchNotifier::~MatrixDirectorySearchNotifier()
{
    *alive_ = false;
}

QCoro::Task<void> MatrixDirectorySearchNotifier::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (value().isLoading && value().query == trimmed && running_.isValid()) {
        platform::async::SharedTask<void> shared = running_;
        co_await shared;
        co_return;
    }
    const quint64 generation = ++generation_;
    if (trimmed.size() < kMinimumQueryLength) {
        running_ = {};
        set(MatrixDirectorySearchState::idle());
        co_return;
    }
    set(loadingState(trimmed));
    platform::async::SharedTask<void> request(run(trimmed, generation));
    running_ = request;
    co_await request;
}

QCoro::Task<void> MatrixDirectorySearchNotifier::retry()
{
    const QString query = value().query;
    if (query.isEmpty())
        co_return;
    auto again = search(query);
    co_await std::move(again);
}

QCoro::Task<void> MatrixDirectorySearchNotifier::run(QString query, quint64 generation)
{
    std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<MatrixDirectorySearchGateway> gateway = gateway_;
    const std::chrono::milliseconds limit = timeout_;
    ++requestsSent_;
    std::optional<MatrixDirectoryPage> page;
    std::exception_ptr failure;
    try {
        if (!gateway)
            throw MatrixServiceError(u"Not logged in"_s);
        auto asking = gateway->searchUserDirectory(query, kLimit);
        auto bounded = platform::async::withTimeout(std::move(asking), limit);
        page = co_await std::move(bounded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || !isCurrent(generation))
        co_return;
    if (page) {
        MatrixDirectorySearchState state;
        state.query = query;
        state.results = project(page->results);
        state.limited = page->limited;
        set(std::move(state));
        co_return;
    }
    set(failedState(query, classifyMatrixDirectorySearchFailure(failure)));
}

bool MatrixDirectorySearchNotifier::isCurrent(quint64 generation)
{
    if (generation != generation_)
        return false;
    running_ = {};
    if (!gateway_ || !gateway_->isSessionCurrent()) {
        set(MatrixDirectorySearchState::idle());
        return false;
    }
    return true;
}

QList<MatrixProfile> MatrixDirectorySearchNotifier::project(const QList<MatrixProfile>& results) const
{
    QList<MatrixProfile> shown;
    shown.reserve(results.size());
    QSet<QString> taken;
    for (const MatrixProfile& result : results) {
        if ((boundUserId_ && result.userId == *boundUserId_) || taken.contains(result.userId))
            continue;
        taken.insert(result.userId);
        MatrixProfile profile = result;
        if (DisplayNameSanitizer::isRawOrInvalid(profile.displayName))
            profile.displayName = DisplayNameSanitizer::defaultUserName();
        else
            profile.displayName = profile.displayName->trimmed();
        profile.availability = PeerAvailabilityStatus::active;
        shown.append(std::move(profile));
    }
    return shown;
}

// -- providers --

const platform::state::Provider<std::shared_ptr<MatrixDirectorySearchGateway>> matrixDirectorySearchGatewayProvider(
    [](platform::state::Ref& ref) -> std::shared_ptr<MatrixDirectorySearchGateway> {
        ref.watch(matrixPresenceRevisionProvider);
        return std::make_shared<SessionDirectorySearchGateway>(ref.watch(matrixServiceProvider));
    },
    {.autoDispose = true});

const platform::state::NotifierProvider<MatrixDirectorySearchNotifier> matrixDirectorySearchProvider(
    [](platform::state::Ref& ref) {
        ref.watch(matrixPresenceRevisionProvider);
        return std::make_unique<MatrixDirectorySearchNotifier>(ref.watch(matrixDirectorySearchGatewayProvider));
    },
    {.autoDispose = true});

} // namespace zv
