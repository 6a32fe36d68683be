#pragma once

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zv {

// One conversation summary kept for the user.
struct AISummaryRecord
{
    QString id;
    QString roomId;
    QString roomName;
    QDateTime createdAt;
    int messageCount = 0;
    QString summary;
};

// Keeps the user's conversation summaries (newest first). One process-wide instance.
class AISummaryHistoryService
{
public:
    virtual ~AISummaryHistoryService() = default;

    // Records a summary; none when the user id is empty, the summary blank or storing failed.
    virtual QCoro::Task<std::optional<AISummaryRecord>> add(QString summary, int messageCount, QString roomId,
                                                            QString roomName, QString userId) = 0;

    // The installed service; until the summary store is installed, one that keeps nothing.
    static AISummaryHistoryService& instance();
    static void setInstance(std::shared_ptr<AISummaryHistoryService> service);
};

} // namespace zv
