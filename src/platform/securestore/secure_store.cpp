#include "platform/securestore/secure_store.h"

#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QTimer>

#include <coroutine>
#include <functional>
#include <tuple>
#include <type_traits>

namespace zv::platform {

namespace {

using Outcome = SecureStorageOutcome;
using Status = Outcome::Status;

// Awaits one callback-style operation of the service: `start` begins it with the completion callback,
// and the coroutine resumes with the callback's arguments. The resumption goes through the event loop,
// so the awaiting coroutine never runs inside the service's own code (which may then be released).
template <class... Args>
class Completion
{
public:
    using Result = std::tuple<std::decay_t<Args>...>;
    using Callback = std::function<void(Args...)>;

    explicit Completion(std::function<void(Callback)> start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        start_([this, handle](Args... args) {
            result_.emplace(args...);
            QTimer::singleShot(0, [handle] { handle.resume(); });
        });
    }

    Result await_resume() { return std::move(*result_); }

private:
    std::function<void(Callback)> start_;
    std::optional<Result> result_;
};

[[noreturn]] void raise(const Outcome& outcome)
{
    switch (outcome.status) {
    case Status::Unavailable:
        throw SecureStoreError(SecureStoreError::Code::Unavailable, outcome.message);
    case Status::Denied:
        throw SecureStoreError(SecureStoreError::Code::Denied, outcome.message);
    case Status::Ok:
    case Status::NotFound:
    case Status::Failed:
        break;
    }
    throw SecureStoreError(SecureStoreError::Code::Other, outcome.message);
}

} // namespace

SecureStore::SecureStore(std::shared_ptr<SecureStorageService> service) : service_(std::move(service)) {}

std::shared_ptr<SecureStorageService> SecureStore::service() const
{
    if (service_)
        return service_;
    try {
        return registry().require<SecureStorageService>(names::secureStorage);
    } catch (const PlatformServiceMissing& missing) {
        throw SecureStoreError(SecureStoreError::Code::Unavailable, QString::fromStdString(missing.what()));
    }
}

// Each operation takes the service before its first suspension and touches nothing of `this` after it.

QCoro::Task<std::optional<QByteArray>> SecureStore::read(QString key) const
{
    const auto storage = service();
    auto [outcome, value] = co_await Completion<const Outcome&, const QByteArray&>(
        [&](auto done) { storage->read(key, std::move(done)); });
    if (outcome.status == Status::NotFound)
        co_return std::nullopt;
    if (!outcome.ok())
        raise(outcome);
    co_return std::move(value);
}

QCoro::Task<void> SecureStore::write(QString key, QByteArray value) const
{
    const auto storage = service();
    auto [outcome] = co_await Completion<const Outcome&>(
        [&](auto done) { storage->write(key, value, std::move(done)); });
    if (!outcome.ok())
        raise(outcome);
}

QCoro::Task<void> SecureStore::remove(QString key) const
{
    const auto storage = service();
    auto [outcome] = co_await Completion<const Outcome&>([&](auto done) { storage->remove(key, std::move(done)); });
    if (!outcome.ok())
        raise(outcome);
}

QCoro::Task<QStringList> SecureStore::listKeys(QString prefix) const
{
    const auto storage = service();
    auto [outcome, keys] = co_await Completion<const Outcome&, const QStringList&>(
        [&](auto done) { storage->listKeys(prefix, std::move(done)); });
    if (!outcome.ok())
        raise(outcome);
    keys.sort();
    co_return std::move(keys);
}

} // namespace zv::platform
