#pragma once

#include "core/notifications/background/background_push_handler.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace zv {

namespace platform {
class LocalNotificationService;
}

// Shows the background summary card through the desktop notification service, from any thread: the call is
// handed to the main thread and waited for. One card at a time: a newer card takes the place of the shown one,
// and withdraw() removes it.
class SummaryCardPresenter final : public QObject
{
    Q_OBJECT

public:
    using ServiceSource = std::function<std::shared_ptr<platform::LocalNotificationService>()>;

    // Lives on the main thread.
    explicit SummaryCardPresenter(ServiceSource service, QObject* parent = nullptr);

    // True when the desktop took the card within `limit`.
    bool show(const SummaryCard& card, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Main thread.
    void withdraw();

private:
    ServiceSource service_;
    std::atomic<quint32> shownId_{0};
};

} // namespace zv
