#pragma once

#include "platform/services/secure_storage_service.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zv::test {

// The keyring, with its answers held back while `hold` is set and delivered on release(), and its writes refused
// (as a locked keyring refuses them) while `refuseWrites` is set.
class HeldSecureStorage final : public platform::SecureStorageService
{
public:
    explicit HeldSecureStorage(std::shared_ptr<platform::SecureStorageService> keyring)
        : keyring_(std::move(keyring))
    {
    }

    void read(const QString& key, ReadCallback done) override
    {
        keyring_->read(key, [this, done](const platform::SecureStorageOutcome& outcome, const QByteArray& value) {
            deliver([done, outcome, value] { done(outcome, value); });
        });
    }
    void write(const QString& key, const QByteArray& value, DoneCallback done) override
    {
        if (refuseWrites) {
            deliver([done] {
                done(platform::SecureStorageOutcome::failure(platform::SecureStorageOutcome::Status::Denied,
                                                             QStringLiteral("the keyring is locked")));
            });
            return;
        }
        keyring_->write(key, value, [this, done](const platform::SecureStorageOutcome& outcome) {
            deliver([done, outcome] { done(outcome); });
        });
    }
    void remove(const QString& key, DoneCallback done) override
    {
        keyring_->remove(key, [this, done](const platform::SecureStorageOutcome& outcome) {
            deliver([done, outcome] { done(outcome); });
        });
    }
    void listKeys(const QString& prefix, ListCallback done) override
    {
        keyring_->listKeys(prefix, [this, done](const platform::SecureStorageOutcome& outcome, const QStringList& keys) {
            deliver([done, outcome, keys] { done(outcome, keys); });
        });
    }

    void release()
    {
        hold = false;
        auto waiting = std::exchange(waiting_, {});
        for (auto& answer : waiting)
            answer();
    }

    bool hold = false;
    bool refuseWrites = false;

private:
    void deliver(std::function<void()> answer)
    {
        if (hold)
            waiting_.push_back(std::move(answer));
        else
            answer();
    }

    std::shared_ptr<platform::SecureStorageService> keyring_;
    std::vector<std::function<void()>> waiting_;
};

} // namespace zv::test
