#include "features/chat_room/message_list/message_history_locator.h"

namespace zv {

QCoro::Task<bool> MessageHistoryLocator::find(std::function<bool()> isPresent, std::function<bool()> isCancelled,
    std::function<QCoro::Task<bool>()> loadPage)
{
    for (int page = 0; page < kMaxPages; ++page) {
        if (isCancelled())
            co_return false;
        if (isPresent())
            co_return true;
        auto next = loadPage();
        const bool loaded = co_await std::move(next);
        if (isCancelled())
            co_return false;
        if (isPresent())
            co_return true;
        if (!loaded)
            co_return false;
    }
    if (isCancelled())
        co_return false;
    co_return isPresent();
}

} // namespace zv
