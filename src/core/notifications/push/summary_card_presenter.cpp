#include "core/notifications/push/summary_card_presenter.h"

#include "platform/services/local_notification_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <future>

namespace zv {

SummaryCardPresenter::SummaryCardPresenter(ServiceSource service, QObject* parent)
    : QObject(parent)
    , service_(std::move(service))
{
}

bool SummaryCardPresenter::show(const SummaryCard& card, std::chrono::milliseconds limit)
{
    auto result = std::make_shared<std::promise<bool>>();
    auto answered = result->get_future();
    const auto post = [this, card, result] {
        std::shared_ptr<platform::LocalNotificationService> service;
        try {
            service = service_ ? service_() : nullptr;
        } catch (const std::exception&) {
        }
        if (!service) {
            result->set_value(false);
            return;
        }
        platform::LocalNotification notification;
        notification.title = card.title;
        notification.body = card.body;
        notification.group = SummaryCard::kThreadId;
        notification.payload = card.payload;
        notification.silent = !card.playSound || card.alertOnce;
        // One card, replaced in place: the main context's quiet updates name it by the same id.
        notification.appId = SummaryCard::kId;
        service->show(notification, [this, result](quint32 id, const QString& error) {
            if (id != 0)
                shownId_ = id;
            try {
                result->set_value(id != 0 && error.isEmpty());
            } catch (const std::future_error&) {
                // answered once already
            }
        });
    };
    if (QThread::currentThread() == thread()) {
        post();
        // The desktop answers through the event loop.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (answered.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready
            && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } else {
        QMetaObject::invokeMethod(this, post, Qt::QueuedConnection);
    }
    if (answered.wait_for(limit) != std::future_status::ready)
        return false;
    return answered.get();
}

void SummaryCardPresenter::withdraw()
{
    if (shownId_.exchange(0) == 0)
        return;
    try {
        if (auto service = service_ ? service_() : nullptr)
            service->withdraw(SummaryCard::kId);
    } catch (const std::exception&) {
    }
}

} // namespace zv
