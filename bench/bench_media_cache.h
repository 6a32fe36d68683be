#pragma once

// What the media benchmarks share: an account key for sealed cache files held in memory (the keyring is read
// once per account, which is not what their figures are about), and a wait for a task on the event loop.

#include "core/media/cache/media_cache_keys.h"
#include "core/media/media_upload_cipher.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <optional>
#include <type_traits>

namespace zv::bench {

// One account's key, made once and held in memory.
class MemoryKeys final : public MediaCacheKeys
{
public:
    QCoro::Task<QByteArray> keyFor(QString) override
    {
        QByteArray key = key_;
        co_return key;
    }
    QCoro::Task<void> remove(QString) override { co_return; }
    QCoro::Task<void> removeAll() override { co_return; }

private:
    QByteArray key_ = MediaUploadCipher::generateKeyBytes();
};

// Runs the event loop until the task is done and gives its value.
template <class T>
T await(QCoro::Task<T> task)
{
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto wrapper = [&]() -> QCoro::Task<void> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result.emplace(0);
        } else {
            result.emplace(co_await std::move(task));
        }
        done = true;
    };
    auto running = wrapper();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace zv::bench
