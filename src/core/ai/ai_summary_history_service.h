#pragma once

#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class EncryptedJsonVault;

// One conversation summary kept for the user.
struct AISummaryRecord
{
    QString id;
    QString roomId;
    QString roomName;
    QDateTime at;  // when it was added, local time
    int count = 0; // messages summarised
    QString content;

    // A stored record, or none unless "id" and "content" are texts and "at" is an integer (milliseconds since
    // the epoch). A missing room id or name reads as empty, a missing or non-numeric count as 0.
    static std::optional<AISummaryRecord> tryParse(const nlohmann::json& value);
    nlohmann::json toJson() const;

    friend bool operator==(const AISummaryRecord&, const AISummaryRecord&) = default;
};

// The records kept for `roomId` (all rooms when absent) whose content or room name holds `query` (trimmed,
// compared lower-cased; a blank query keeps all), in the order given.
std::vector<AISummaryRecord> filterSummaryRecords(const std::vector<AISummaryRecord>& records, const QString& query,
                                                  const std::optional<QString>& roomId = std::nullopt);

// Keeps each user's conversation summaries, newest first and at most kMaxRecords, sealed in the encrypted vault
// "ai_summary_history" under the user id as given. One process-wide instance; main thread only.
class AISummaryHistoryService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxRecords = 200;

    // Over the vault "ai_summary_history" of the registered preferences and secure storage, and the system clock.
    AISummaryHistoryService();
    AISummaryHistoryService(std::unique_ptr<EncryptedJsonVault> vault, std::function<QDateTime()> clock);
    ~AISummaryHistoryService() override;

    // The user's records, newest first; none when nothing is stored or the entry cannot be opened.
    virtual QCoro::Task<std::vector<AISummaryRecord>> load(QString userId);
    // Records a summary; none when the user id is empty, the summary blank or storing failed (logged).
    virtual QCoro::Task<std::optional<AISummaryRecord>> add(QString summary, int messageCount, QString roomId,
                                                            QString roomName, QString userId);
    // Removes the record `id` of the user; a failed write is thrown.
    virtual QCoro::Task<void> remove(QString userId, QString id);
    // Removes every record of the user; a failed removal is thrown.
    virtual QCoro::Task<void> clear(QString userId);

    // The installed service; the vault-backed one, created on first use, until another is installed.
    static AISummaryHistoryService& instance();
    static void setInstance(std::shared_ptr<AISummaryHistoryService> service);

signals:
    // A user's records changed: after every add, remove and clear that stored something.
    void changes(const QString& userId);

private:
    std::unique_ptr<EncryptedJsonVault> vault_;
    std::function<QDateTime()> clock_;
};

// The summaries of one signed-in user for the summary history screen: none until the first load, then the
// records, reloaded whenever the service reports a change for that user. Without a user, empty at once.
class AISummaryHistoryNotifier final
    : public platform::state::StateHolder<std::optional<std::vector<AISummaryRecord>>>
{
public:
    explicit AISummaryHistoryNotifier(std::optional<QString> userId,
                                      AISummaryHistoryService& service = AISummaryHistoryService::instance());
    ~AISummaryHistoryNotifier() override;

    QCoro::Task<void> reload();
    // Both do nothing without a user; the service's change then reloads the list.
    QCoro::Task<void> remove(QString id);
    QCoro::Task<void> clear();

private:
    std::optional<QString> userId_;
    AISummaryHistoryService& service_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The signed-in user's summaries; rebuilt when the signed-in user changes.
extern const platform::state::NotifierProvider<AISummaryHistoryNotifier> aiSummaryHistoryProvider;

} // namespace zv
