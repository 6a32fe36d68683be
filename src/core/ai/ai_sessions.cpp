#include "core/ai/ai_sessions.h"

#include "core/ai/ai_config_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/json/qt_json.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

using platform::json::toQString;
using platform::json::toStdString;
using Json = nlohmann::ordered_json;

namespace {

std::shared_ptr<AISessionService>& installedSessionService()
{
    static std::shared_ptr<AISessionService> service = std::make_shared<AISessionService>();
    return service;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Any value but null as text; `fallback` for a missing or null one.
QString textOf(const nlohmann::json& map, const char* key, const QString& fallback)
{
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return fallback;
    return platform::json::textForm(*found);
}

std::optional<QStringList> textsOf(const nlohmann::json& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end() || !found->is_array())
        return std::nullopt;
    QStringList texts;
    for (const nlohmann::json& element : *found)
        texts.push_back(platform::json::textForm(element));
    return texts;
}

// Missing, null or unparseable text: now; an integer: milliseconds since the epoch in local time.
QDateTime dateOf(const nlohmann::json& map, const char* key, const QDateTime& now)
{
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return now;
    if (found->is_number_integer()) {
        const qint64 ms = found->get<qint64>();
        // Beyond what a date-time holds (years past ±292 million) the value cannot be a time.
        constexpr qint64 kLimit = 8'640'000'000'000'000LL;
        const QDateTime date = ms > -kLimit && ms < kLimit ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
        if (!date.isValid())
            throw std::out_of_range("the date-time " + std::to_string(ms) + " cannot be represented");
        return date;
    }
    const QString text = found->is_string() ? toQString(found->get<std::string>()) : toQString(found->dump());
    const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!date.isValid())
        return now;
    return date.timeSpec() == Qt::LocalTime ? date : date.toLocalTime();
}

std::string dateText(const QDateTime& date)
{
    return toStdString(date.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s));
}

void newestFirst(std::vector<AIChatSession>& sessions)
{
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AIChatSession& a, const AIChatSession& b) { return a.updatedAt > b.updatedAt; });
}

} // namespace

AIChatSessionMessage AIChatSessionMessage::fromJson(const nlohmann::json& map, const QDateTime& now)
{
    AIChatSessionMessage message;
    message.role = textOf(map, "role", u"user"_s);
    message.content = textOf(map, "content", {});
    message.timestamp = dateOf(map, "timestamp", now);
    message.images = textsOf(map, "images");
    message.attachmentNames = textsOf(map, "attachmentNames");
    return message;
}

nlohmann::ordered_json AIChatSessionMessage::toJson() const
{
    Json map;
    map["role"] = toStdString(role);
    map["content"] = toStdString(content);
    map["timestamp"] = dateText(timestamp);
    for (const auto& [key, texts] : {std::pair{"images", &images}, std::pair{"attachmentNames", &attachmentNames}}) {
        if (!*texts)
            continue;
        Json list = Json::array();
        for (const QString& text : **texts)
            list.push_back(toStdString(text));
        map[key] = std::move(list);
    }
    return map;
}

AIChatSession AIChatSession::fromJson(const nlohmann::json& map, const QDateTime& now)
{
    AIChatSession session;
    session.id = textOf(map, "id", {});
    if (session.id.isNull())
        session.id = newId();
    session.title = textOf(map, "title", session.title);
    session.createdAt = dateOf(map, "createdAt", now);
    session.updatedAt = dateOf(map, "updatedAt", now);
    const auto messages = map.find("messages");
    if (messages != map.end() && messages->is_array()) {
        for (const nlohmann::json& element : *messages) {
            if (!element.is_object())
                continue;
            // One damaged message costs that message, not the conversation.
            try {
                session.messages.push_back(AIChatSessionMessage::fromJson(element, now));
            } catch (const std::exception& error) {
                qDebug().noquote() << u"⚠️ Bỏ qua tin nhắn AI hỏng trong bộ nhớ: "_s + QString::fromUtf8(error.what());
            }
        }
    }
    session.providerId = textOf(map, "providerId", session.providerId);
    session.model = textOf(map, "model", session.model);
    return session;
}

nlohmann::ordered_json AIChatSession::toJson() const
{
    Json map;
    map["id"] = toStdString(id);
    map["title"] = toStdString(title);
    map["createdAt"] = dateText(createdAt);
    map["updatedAt"] = dateText(updatedAt);
    Json list = Json::array();
    for (const AIChatSessionMessage& message : messages)
        list.push_back(message.toJson());
    map["messages"] = std::move(list);
    map["providerId"] = toStdString(providerId);
    map["model"] = toStdString(model);
    return map;
}

AIChatSession AIChatSession::copyWith(QString newTitle, QDateTime newUpdatedAt,
                                      std::optional<std::vector<AIChatSessionMessage>> newMessages) const
{
    AIChatSession copy = *this;
    copy.title = std::move(newTitle);
    copy.updatedAt = std::move(newUpdatedAt);
    if (newMessages)
        copy.messages = std::move(*newMessages);
    return copy;
}

AISessionService::AISessionService()
    : AISessionService([] { return platform::prefs::Preferences(); }, [] { return QDateTime::currentDateTime(); })
{
}

AISessionService::AISessionService(std::function<platform::prefs::Preferences()> preferences,
                                   std::function<QDateTime()> clock)
    : preferences_(std::move(preferences))
    , clock_(std::move(clock))
{
}

AISessionService& AISessionService::instance()
{
    return *installedSessionService();
}

void AISessionService::setInstance(std::shared_ptr<AISessionService> service)
{
    installedSessionService() = service ? std::move(service) : std::make_shared<AISessionService>();
}

QString AISessionService::storageKeyFor(const std::optional<QString>& userId)
{
    return u"vanu_ai_sessions_v2_"_s + AIAccount::ownerFor(userId);
}

QCoro::Task<std::vector<AIChatSession>> AISessionService::loadSessions(std::optional<QString> userId)
{
    std::vector<AIChatSession> sessions;
    const QString key = storageKeyFor(userId);
    const QDateTime now = clock_();
    try {
        platform::prefs::Preferences preferences = preferences_();
        const std::string text = preferences.getRawString(key);
        if (text.empty())
            co_return sessions;
        const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_discarded()) {
            // Kept aside rather than lost: the next save replaces the value.
            preferences.setRawString(key + u"_unreadable"_s, text);
            throw std::runtime_error("the stored history is no JSON");
        }
        if (!parsed.is_array())
            co_return sessions;
        for (const nlohmann::json& element : parsed) {
            if (!element.is_object())
                continue;
            try {
                sessions.push_back(AIChatSession::fromJson(element, now));
            } catch (const std::exception& error) {
                qDebug().noquote() << u"⚠️ Bỏ qua phiên hội thoại AI hỏng trong bộ nhớ: "_s
                        + QString::fromUtf8(error.what());
            }
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Không đọc được lịch sử hội thoại AI: "_s + QString::fromUtf8(error.what());
        sessions.clear();
    }
    newestFirst(sessions);
    co_return sessions;
}

QCoro::Task<bool> AISessionService::saveSessions(std::vector<AIChatSession> sessions, std::optional<QString> userId)
{
    try {
        Json list = Json::array();
        for (const AIChatSession& session : sessions) {
            Json map = session.toJson();
            for (Json& message : map["messages"])
                message.erase("images");
            list.push_back(std::move(map));
        }
        platform::prefs::Preferences preferences = preferences_();
        if (preferences.setRawString(storageKeyFor(userId), list.dump()))
            co_return true;
        throw std::runtime_error("the preferences refused the write");
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Không lưu được lịch sử hội thoại AI: "_s + QString::fromUtf8(error.what());
    }
    co_return false;
}

AIChatSession AISessionService::createSession(std::optional<QString> title, QString providerId, QString model) const
{
    AIChatSession session;
    session.id = newId();
    if (title)
        session.title = *title;
    session.createdAt = clock_();
    session.updatedAt = session.createdAt;
    session.providerId = std::move(providerId);
    session.model = std::move(model);
    return session;
}

AISessionsNotifier::AISessionsNotifier(std::optional<QString> userId, std::function<void(const QString&)> onSaveError,
                                       AISessionService& service)
    : userId_(std::move(userId))
    , onSaveError_(std::move(onSaveError))
    , service_(service)
{
    // Started at once: a save that ran before the stored list was read would write over it.
    auto loading = loadSessions();
    Q_UNUSED(loading);
}

AISessionsNotifier::~AISessionsNotifier()
{
    *alive_ = false;
}

QCoro::Task<void> AISessionsNotifier::loadSessions()
{
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> userId = userId_;
    std::vector<AIChatSession> loaded = co_await service_.loadSessions(userId);
    if (!*alive)
        co_return;
    // Sessions created while the load ran stay, and win over a stored one with the same id.
    std::vector<AIChatSession> merged = value();
    for (AIChatSession& session : loaded)
        if (std::none_of(merged.begin(), merged.end(), [&](const AIChatSession& kept) { return kept.id == session.id; }))
            merged.push_back(std::move(session));
    newestFirst(merged);
    set(std::move(merged));
}

QCoro::Task<void> AISessionsNotifier::persist()
{
    const std::function<void(const QString&)> onSaveError = onSaveError_;
    std::vector<AIChatSession> sessions = value();
    const std::optional<QString> userId = userId_;
    const bool saved = co_await service_.saveSessions(std::move(sessions), userId);
    if (!saved && onSaveError)
        onSaveError(QString::fromUtf8(kSaveFailedText));
}

QCoro::Task<AIChatSession> AISessionsNotifier::createSession(std::optional<QString> title, QString providerId,
                                                             QString model)
{
    AIChatSession session = service_.createSession(std::move(title), std::move(providerId), std::move(model));
    std::vector<AIChatSession> sessions = value();
    sessions.insert(sessions.begin(), session);
    set(std::move(sessions));
    co_await persist();
    co_return session;
}

QCoro::Task<void> AISessionsNotifier::renameSession(QString id, QString title)
{
    std::vector<AIChatSession> sessions = value();
    for (AIChatSession& session : sessions)
        if (session.id == id)
            session = session.copyWith(title, service_.now());
    set(std::move(sessions));
    co_await persist();
}

QCoro::Task<void> AISessionsNotifier::deleteSession(QString id)
{
    std::vector<AIChatSession> sessions = value();
    std::erase_if(sessions, [&](const AIChatSession& session) { return session.id == id; });
    set(std::move(sessions));
    co_await persist();
}

QCoro::Task<void> AISessionsNotifier::clearAllSessions()
{
    set({});
    co_await persist();
}

QCoro::Task<void> AISessionsNotifier::updateSessionMessages(QString id, std::vector<AIChatSessionMessage> messages)
{
    std::vector<AIChatSession> sessions = value();
    for (AIChatSession& session : sessions)
        if (session.id == id)
            session = session.copyWith(session.title, service_.now(), messages);
    newestFirst(sessions);
    set(std::move(sessions));
    co_await persist();
}

using platform::state::NotifierProvider;
using platform::state::Ref;

const NotifierProvider<OptionalTextHolder> aiHistorySaveErrorProvider([](Ref& ref) {
    ref.watch(currentUserIdProvider);
    return std::make_unique<OptionalTextHolder>();
});

const NotifierProvider<OptionalTextHolder> currentSessionIdProvider([](Ref& ref) {
    ref.watch(currentUserIdProvider);
    return std::make_unique<OptionalTextHolder>();
});

const NotifierProvider<AISessionsNotifier> aiSessionsProvider([](Ref& ref) {
    const std::optional<QString> userId = ref.watch(currentUserIdProvider);
    // The error holder is rebuilt with the user too; a save that ends after that tells nobody.
    QPointer<OptionalTextHolder> errors = &ref.read(aiHistorySaveErrorProvider);
    return std::make_unique<AISessionsNotifier>(userId, [errors](const QString& text) {
        if (errors)
            errors->set(text);
    });
});

} // namespace zv
