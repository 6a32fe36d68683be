#include "tests/support/in_memory_secure_storage.h"

#include <QTimer>

namespace zv::test {

using Outcome = platform::SecureStorageOutcome;

void InMemorySecureStorage::read(const QString& key, ReadCallback done)
{
    if (auto failure = failureFor(Operation::Read)) {
        later([done = std::move(done), failure = *failure] { done(failure, {}); });
        return;
    }
    const auto found = values_.constFind(key);
    if (found == values_.constEnd()) {
        later([done = std::move(done), key] { done(Outcome::failure(Status::NotFound, QStringLiteral("no value under ") + key), {}); });
        return;
    }
    later([done = std::move(done), value = *found] { done(Outcome::success(), value); });
}

void InMemorySecureStorage::write(const QString& key, const QByteArray& value, DoneCallback done)
{
    auto failure = failureFor(Operation::Write);
    if (!failure)
        values_.insert(key, value);
    later([done = std::move(done), outcome = failure.value_or(Outcome::success())] { done(outcome); });
}

void InMemorySecureStorage::remove(const QString& key, DoneCallback done)
{
    auto failure = failureFor(Operation::Remove);
    if (!failure)
        values_.remove(key);
    later([done = std::move(done), outcome = failure.value_or(Outcome::success())] { done(outcome); });
}

void InMemorySecureStorage::listKeys(const QString& prefix, ListCallback done)
{
    if (auto failure = failureFor(Operation::List)) {
        later([done = std::move(done), failure = *failure] { done(failure, {}); });
        return;
    }
    QStringList matching;
    for (auto it = values_.constBegin(); it != values_.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            matching.append(it.key());
    }
    later([done = std::move(done), matching] { done(Outcome::success(), matching); });
}

void InMemorySecureStorage::failWith(Operation operation, Status status)
{
    failures_.insert(operation, status);
}

void InMemorySecureStorage::clearFailures()
{
    failures_.clear();
}

std::optional<QByteArray> InMemorySecureStorage::value(const QString& key) const
{
    const auto found = values_.constFind(key);
    if (found == values_.constEnd())
        return std::nullopt;
    return *found;
}

void InMemorySecureStorage::setValue(const QString& key, const QByteArray& value)
{
    values_.insert(key, value);
}

QStringList InMemorySecureStorage::keys() const
{
    return values_.keys();
}

std::optional<Outcome> InMemorySecureStorage::failureFor(Operation operation) const
{
    const auto found = failures_.constFind(operation);
    if (found == failures_.constEnd())
        return std::nullopt;
    return Outcome::failure(*found, QStringLiteral("in-memory secure storage told to fail"));
}

void InMemorySecureStorage::later(std::function<void()> report)
{
    // Queued on this object, so a report still pending when the storage is destroyed is dropped.
    QTimer::singleShot(0, this, std::move(report));
}

} // namespace zv::test
