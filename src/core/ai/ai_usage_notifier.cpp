#include "core/ai/ai_usage_notifier.h"

#include "core/matrix/providers/matrix_session_providers.h"

namespace zv {

AIUsageNotifier::AIUsageNotifier(std::optional<QString> userId, AIUsageService& service)
    : userId_(std::move(userId))
    , service_(service)
{
    if (!userId_) {
        set(std::vector<AIUsageEvent>());
        return;
    }
    connect(&service_, &AIUsageService::changes, this, [this](const QString& changed) {
        if (changed == *userId_) {
            auto reloading = reload();
            Q_UNUSED(reloading);
        }
    });
    auto loading = reload();
    Q_UNUSED(loading);
}

AIUsageNotifier::~AIUsageNotifier()
{
    *alive_ = false;
}

QCoro::Task<void> AIUsageNotifier::reload()
{
    if (!userId_)
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    const QString userId = *userId_;
    AIUsageService& service = service_;
    std::vector<AIUsageEvent> events = co_await service.load(userId);
    if (!*alive)
        co_return;
    set(std::move(events));
}

QCoro::Task<void> AIUsageNotifier::clear()
{
    if (!userId_)
        co_return;
    const QString userId = *userId_;
    AIUsageService& service = service_;
    co_await service.clear(userId);
}

const platform::state::NotifierProvider<AIUsageNotifier> aiUsageProvider([](platform::state::Ref& ref) {
    return std::make_unique<AIUsageNotifier>(ref.watch(currentUserIdProvider));
});

} // namespace zv
