#pragma once

#include "platform/services/secure_storage_service.h"

#include <QHash>
#include <QObject>

#include <optional>

namespace zv::test {

// A secure storage service in memory, for tests of code that keeps secrets. Like the real one it reports
// every operation later, from the event loop; an operation takes effect when it is called. It can be
// told to fail an operation with a given status.
class InMemorySecureStorage final : public QObject, public platform::SecureStorageService
{
    Q_OBJECT
public:
    using Status = platform::SecureStorageOutcome::Status;
    enum class Operation { Read, Write, Remove, List };

    void read(const QString& key, ReadCallback done) override;
    void write(const QString& key, const QByteArray& value, DoneCallback done) override;
    void remove(const QString& key, DoneCallback done) override;
    void listKeys(const QString& prefix, ListCallback done) override;

    // Every later `operation` fails with `status` (and does nothing) until clearFailures().
    void failWith(Operation operation, Status status);
    void clearFailures();

    // Direct access to the contents, for arranging and checking a test.
    std::optional<QByteArray> value(const QString& key) const;
    void setValue(const QString& key, const QByteArray& value);
    QStringList keys() const;

private:
    std::optional<platform::SecureStorageOutcome> failureFor(Operation operation) const;
    void later(std::function<void()> report);

    QHash<QString, QByteArray> values_;
    QHash<Operation, Status> failures_;
};

} // namespace zv::test
