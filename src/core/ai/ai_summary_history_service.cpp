#include "core/ai/ai_summary_history_service.h"

#include <QDebug>

namespace zv {

namespace {

class NoSummaryStore final : public AISummaryHistoryService
{
public:
    QCoro::Task<std::optional<AISummaryRecord>> add(QString, int, QString, QString, QString) override
    {
        qDebug().noquote() << QStringLiteral("⚠️ AISummaryHistoryService: no summary store installed");
        co_return std::nullopt;
    }
};

std::shared_ptr<AISummaryHistoryService>& installedSummaryStore()
{
    static std::shared_ptr<AISummaryHistoryService> service = std::make_shared<NoSummaryStore>();
    return service;
}

} // namespace

AISummaryHistoryService& AISummaryHistoryService::instance()
{
    return *installedSummaryStore();
}

void AISummaryHistoryService::setInstance(std::shared_ptr<AISummaryHistoryService> service)
{
    installedSummaryStore() = service ? std::move(service) : std::make_shared<NoSummaryStore>();
}

} // namespace zv
