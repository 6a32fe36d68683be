#pragma once

#include "platform/services/secure_storage_service.h"

#include <QStringList>

#include <memory>

namespace zv::test {

// Passes every operation to the secure storage service beneath and notes the keys of the writes that reach it,
// in call order: for tests of what a layer above lets through to a real store.
class RecordingSecureStorage final : public platform::SecureStorageService
{
public:
    explicit RecordingSecureStorage(std::shared_ptr<platform::SecureStorageService> store) : store_(std::move(store)) {}

    void read(const QString& key, ReadCallback done) override { store_->read(key, std::move(done)); }
    void write(const QString& key, const QByteArray& value, DoneCallback done) override
    {
        writtenKeys_.append(key);
        store_->write(key, value, std::move(done));
    }
    void remove(const QString& key, DoneCallback done) override { store_->remove(key, std::move(done)); }
    void listKeys(const QString& prefix, ListCallback done) override { store_->listKeys(prefix, std::move(done)); }

    const QStringList& writtenKeys() const { return writtenKeys_; }

private:
    std::shared_ptr<platform::SecureStorageService> store_;
    QStringList writtenKeys_;
};

} // namespace zv::test
