#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace zv {

// Pages older history until a wanted message is loaded. Also used by the thread view to locate replies.
class MessageHistoryLocator
{
public:
    MessageHistoryLocator() = delete;

    static constexpr int kMaxPages = 15;

    // True when the message became present: checks before each page and after it, stops as soon as the caller
    // cancels (false), when the loader reports no more history (false), or after kMaxPages pages. The loader's
    // failures propagate.
    static QCoro::Task<bool> find(std::function<bool()> isPresent, std::function<bool()> isCancelled,
        std::function<QCoro::Task<bool>()> loadPage);
};

} // namespace zv
