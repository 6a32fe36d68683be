#pragma once

#include "core/ai/ai_usage.h"
#include "core/ai/ai_usage_service.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zv {

// The signed-in user's usage log, oldest first: none until the first load has finished, an empty list at once
// without a user. Reloads by itself after every write or clear of that user's log. A load that ends after the
// holder is gone sets nothing. Main thread only.
class AIUsageNotifier final : public platform::state::StateHolder<std::optional<std::vector<AIUsageEvent>>>
{
public:
    explicit AIUsageNotifier(std::optional<QString> userId, AIUsageService& service = AIUsageService::instance());
    ~AIUsageNotifier() override;

    QCoro::Task<void> reload();
    // Removes the user's log (the change then reloads an empty list); nothing without a user. Throws when the
    // preferences refuse.
    QCoro::Task<void> clear();

private:
    std::optional<QString> userId_;
    AIUsageService& service_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The signed-in user's usage events; a new holder for each user id.
extern const platform::state::NotifierProvider<AIUsageNotifier> aiUsageProvider;

} // namespace zv
