#pragma once

// What the benchmarks that run the Matrix session share: secrets kept in memory instead of the keyring, and the
// process's resident memory and its peak.

#include "platform/services/secure_storage_service.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace zv::bench {

// Secrets in memory, answered from the event loop as the keyring answers.
class MemorySecrets final : public platform::SecureStorageService
{
public:
    void read(const QString& key, ReadCallback done) override
    {
        const auto it = values_.constFind(key);
        platform::SecureStorageOutcome outcome;
        if (it == values_.constEnd())
            outcome.status = platform::SecureStorageOutcome::Status::NotFound;
        const QByteArray value = it == values_.constEnd() ? QByteArray() : *it;
        QTimer::singleShot(0, [done = std::move(done), outcome, value] { done(outcome, value); });
    }
    void write(const QString& key, const QByteArray& value, DoneCallback done) override
    {
        values_.insert(key, value);
        QTimer::singleShot(0, [done = std::move(done)] { done({}); });
    }
    void remove(const QString& key, DoneCallback done) override
    {
        values_.remove(key);
        QTimer::singleShot(0, [done = std::move(done)] { done({}); });
    }
    void listKeys(const QString& prefix, ListCallback done) override
    {
        QStringList keys;
        for (auto it = values_.constBegin(); it != values_.constEnd(); ++it) {
            if (it.key().startsWith(prefix))
                keys.append(it.key());
        }
        QTimer::singleShot(0, [done = std::move(done), keys] { done({}, keys); });
    }

private:
    QHash<QString, QByteArray> values_;
};

// Resident memory of the process, and its peak since the last resetPeak, in bytes.
inline qint64 statusField(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}
inline qint64 residentBytes()
{
    return statusField("VmRSS:");
}
inline qint64 peakResidentBytes()
{
    return statusField("VmHWM:");
}
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace zv::bench
