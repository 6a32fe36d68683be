#pragma once

#include "platform/prefs/preferences.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// One message of a stored assistant conversation. The pictures stay in memory: they are never written.
struct AIChatSessionMessage
{
    QString role = QStringLiteral("user");
    QString content;
    QDateTime timestamp;
    std::optional<QStringList> images;
    std::optional<QStringList> attachmentNames;

    // Throws (std::exception) for a date-time that cannot be represented.
    static AIChatSessionMessage fromJson(const nlohmann::json& map, const QDateTime& now);
    nlohmann::ordered_json toJson() const;

    bool operator==(const AIChatSessionMessage&) const = default;
};

// One stored assistant conversation; its id never changes.
struct AIChatSession
{
    QString id;
    QString title = QStringLiteral("Cuộc trò chuyện mới");
    QDateTime createdAt;
    QDateTime updatedAt;
    std::vector<AIChatSessionMessage> messages;
    QString providerId = QStringLiteral("gemini");
    QString model = QStringLiteral("gemini-2.0-flash");

    // Lenient: missing values take their defaults (a new id, the current time); a message that cannot be read
    // is skipped. Throws (std::exception) for a date-time of the session that cannot be represented.
    static AIChatSession fromJson(const nlohmann::json& map, const QDateTime& now);
    nlohmann::ordered_json toJson() const;
    AIChatSession copyWith(QString title, QDateTime updatedAt,
                           std::optional<std::vector<AIChatSessionMessage>> messages = std::nullopt) const;

    bool operator==(const AIChatSession&) const = default;
};

// The assistant conversations of each user in the preferences: "vanu_ai_sessions_v2_<owner>", compact JSON,
// an array of sessions newest first. Holds no state.
class AISessionService
{
public:
    // Over the platform's preferences (looked up at each call) and the system clock.
    AISessionService();
    AISessionService(std::function<platform::prefs::Preferences()> preferences, std::function<QDateTime()> clock);

    static AISessionService& instance();
    static void setInstance(std::shared_ptr<AISessionService> service);

    static QString storageKeyFor(const std::optional<QString>& userId);

    // The user's sessions, newest `updatedAt` first; never fails. Damaged sessions are skipped; a stored
    // text that is no JSON is kept aside under the key + "_unreadable" before the next save replaces it.
    QCoro::Task<std::vector<AIChatSession>> loadSessions(std::optional<QString> userId);
    // Writes the whole list, without any pictures; false when the preferences refused or encoding failed.
    QCoro::Task<bool> saveSessions(std::vector<AIChatSession> sessions, std::optional<QString> userId);
    // A new session in memory only.
    AIChatSession createSession(std::optional<QString> title = std::nullopt,
                                QString providerId = QStringLiteral("gemini"),
                                QString model = QStringLiteral("gemini-2.0-flash")) const;

    QDateTime now() const { return clock_(); }

private:
    std::function<platform::prefs::Preferences()> preferences_;
    std::function<QDateTime()> clock_;
};

// The assistant conversations of one user, saved after every change; a failed save is told to `onSaveError`
// and the list in memory stays. Loads from the store as it is made; sessions made while a load runs are kept.
// Main thread only.
class AISessionsNotifier final : public platform::state::StateHolder<std::vector<AIChatSession>>
{
public:
    static constexpr const char* kSaveFailedText =
        "Không lưu được lịch sử Trợ lý AI trên thiết bị này (bộ nhớ đầy hoặc bị chặn). Cuộc trò chuyện vẫn hiện "
        "nhưng sẽ mất khi tải lại.";

    AISessionsNotifier(std::optional<QString> userId, std::function<void(const QString&)> onSaveError,
                       AISessionService& service = AISessionService::instance());
    ~AISessionsNotifier() override;

    // Merges the stored sessions into the list.
    QCoro::Task<void> loadSessions();
    QCoro::Task<AIChatSession> createSession(std::optional<QString> title, QString providerId, QString model);
    QCoro::Task<void> renameSession(QString id, QString title);
    QCoro::Task<void> deleteSession(QString id);
    QCoro::Task<void> clearAllSessions();
    // Replaces the messages of a session, which moves it to the front.
    QCoro::Task<void> updateSessionMessages(QString id, std::vector<AIChatSessionMessage> messages);

private:
    QCoro::Task<void> persist();

    std::optional<QString> userId_;
    std::function<void(const QString&)> onSaveError_;
    AISessionService& service_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

using OptionalTextHolder = platform::state::StateHolder<std::optional<QString>>;

// The signed-in user's sessions; rebuilt empty (and loading) when the signed-in user changes.
extern const platform::state::NotifierProvider<AISessionsNotifier> aiSessionsProvider;
// The session the assistant shows; none at first and after a change of user.
extern const platform::state::NotifierProvider<OptionalTextHolder> currentSessionIdProvider;
// The text of the last failed save, for the assistant screen; none at first and after a change of user.
extern const platform::state::NotifierProvider<OptionalTextHolder> aiHistorySaveErrorProvider;

} // namespace zv
