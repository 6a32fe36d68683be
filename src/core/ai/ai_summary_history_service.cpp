#include "core/ai/ai_summary_history_service.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/storage/encrypted_json_vault.h"
#include "platform/json/qt_json.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace zv {

namespace json = platform::json;

namespace {

std::shared_ptr<AISummaryHistoryService>& installedSummaryStore()
{
    static std::shared_ptr<AISummaryHistoryService> service;
    return service;
}

std::vector<AISummaryRecord> decodeRecords(const std::optional<nlohmann::json>& value)
{
    std::vector<AISummaryRecord> records;
    if (!value || !value->is_array())
        return records;
    for (const nlohmann::json& element : *value)
        if (std::optional<AISummaryRecord> record = AISummaryRecord::tryParse(element))
            records.push_back(std::move(*record));
    return records;
}

void newestFirst(std::vector<AISummaryRecord>& records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const AISummaryRecord& a, const AISummaryRecord& b) { return a.at > b.at; });
}

nlohmann::json encodeRecords(const std::vector<AISummaryRecord>& records)
{
    nlohmann::json list = nlohmann::json::array();
    for (const AISummaryRecord& record : records)
        list.push_back(record.toJson());
    return list;
}

int countOf(const nlohmann::json* value)
{
    if (!value || !value->is_number())
        return 0;
    if (value->is_number_integer()) {
        const auto number = value->get<qint64>();
        return int(std::clamp<qint64>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    const double number = std::trunc(value->get<double>());
    if (!std::isfinite(number))
        return 0;
    return int(std::clamp<double>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

std::optional<AISummaryRecord> AISummaryRecord::tryParse(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const nlohmann::json* id = json::findMember(value, "id");
    const nlohmann::json* at = json::findMember(value, "at");
    const nlohmann::json* content = json::findMember(value, "content");
    if (!id || !id->is_string() || !at || !at->is_number_integer() || !content || !content->is_string())
        return std::nullopt;
    AISummaryRecord record;
    record.id = json::stringOrEmpty(*id);
    if (const nlohmann::json* roomId = json::findMember(value, "roomId"))
        record.roomId = json::textForm(*roomId);
    if (const nlohmann::json* roomName = json::findMember(value, "roomName"))
        record.roomName = json::textForm(*roomName);
    const std::optional<qint64> milliseconds = json::optInt64(value, "at");
    if (!milliseconds)
        return std::nullopt;
    record.at = QDateTime::fromMSecsSinceEpoch(*milliseconds);
    record.count = countOf(json::findMember(value, "count"));
    record.content = json::stringOrEmpty(*content);
    return record;
}

nlohmann::json AISummaryRecord::toJson() const
{
    return {{"id", json::toStdString(id)},
            {"roomId", json::toStdString(roomId)},
            {"roomName", json::toStdString(roomName)},
            {"at", at.toMSecsSinceEpoch()},
            {"count", count},
            {"content", json::toStdString(content)}};
}

std::vector<AISummaryRecord> filterSummaryRecords(const std::vector<AISummaryRecord>& records, const QString& query,
                                                  const std::optional<QString>& roomId)
{
    const QString q = query.trimmed().toLower();
    std::vector<AISummaryRecord> kept;
    for (const AISummaryRecord& record : records) {
        if (roomId && record.roomId != *roomId)
            continue;
        if (q.isEmpty() || record.content.toLower().contains(q) || record.roomName.toLower().contains(q))
            kept.push_back(record);
    }
    return kept;
}

AISummaryHistoryService::AISummaryHistoryService()
    : AISummaryHistoryService(std::make_unique<EncryptedJsonVault>(u"ai_summary_history"_s),
                              [] { return QDateTime::currentDateTime(); })
{
}

AISummaryHistoryService::AISummaryHistoryService(std::unique_ptr<EncryptedJsonVault> vault,
                                                 std::function<QDateTime()> clock)
    : vault_(std::move(vault))
    , clock_(std::move(clock))
{
}

AISummaryHistoryService::~AISummaryHistoryService() = default;

QCoro::Task<std::vector<AISummaryRecord>> AISummaryHistoryService::load(QString userId)
{
    std::optional<nlohmann::json> stored = co_await vault_->read(std::move(userId));
    std::vector<AISummaryRecord> records = decodeRecords(stored);
    newestFirst(records);
    co_return records;
}

QCoro::Task<std::optional<AISummaryRecord>> AISummaryHistoryService::add(QString summary, int messageCount,
                                                                          QString roomId, QString roomName,
                                                                          QString userId)
{
    const QString content = summary.trimmed();
    if (userId.isEmpty() || content.isEmpty())
        co_return std::nullopt;
    AISummaryRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.roomId = std::move(roomId);
    record.roomName = std::move(roomName);
    record.at = clock_();
    record.count = messageCount;
    record.content = content;
    try {
        // Made before it is awaited: GCC 12 destroys a lambda written inside a co_await expression twice.
        auto updating = vault_->update(userId, [record](std::optional<nlohmann::json> current) {
            std::vector<AISummaryRecord> records = decodeRecords(current);
            records.push_back(record);
            newestFirst(records);
            if (records.size() > size_t(kMaxRecords))
                records.resize(size_t(kMaxRecords));
            return encodeRecords(records);
        });
        co_await std::move(updating);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ AISummaryHistoryService: không lưu được: "_s + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
    emit changes(userId);
    co_return record;
}

QCoro::Task<void> AISummaryHistoryService::remove(QString userId, QString id)
{
    auto updating = vault_->update(userId, [id](std::optional<nlohmann::json> current) {
        std::vector<AISummaryRecord> records = decodeRecords(current);
        std::erase_if(records, [&](const AISummaryRecord& record) { return record.id == id; });
        return encodeRecords(records);
    });
    co_await std::move(updating);
    emit changes(userId);
}

QCoro::Task<void> AISummaryHistoryService::clear(QString userId)
{
    co_await vault_->remove(userId);
    emit changes(userId);
}

AISummaryHistoryService& AISummaryHistoryService::instance()
{
    std::shared_ptr<AISummaryHistoryService>& service = installedSummaryStore();
    if (!service)
        service = std::make_shared<AISummaryHistoryService>();
    return *service;
}

void AISummaryHistoryService::setInstance(std::shared_ptr<AISummaryHistoryService> service)
{
    installedSummaryStore() = std::move(service);
}

AISummaryHistoryNotifier::AISummaryHistoryNotifier(std::optional<QString> userId, AISummaryHistoryService& service)
    : userId_(std::move(userId))
    , service_(service)
{
    if (!userId_ || userId_->isEmpty()) {
        set(std::vector<AISummaryRecord>{});
        return;
    }
    connect(&service_, &AISummaryHistoryService::changes, this, [this](const QString& changed) {
        if (userId_ && changed == *userId_) {
            auto reloading = reload();
            Q_UNUSED(reloading);
        }
    });
    auto reloading = reload();
    Q_UNUSED(reloading);
}

AISummaryHistoryNotifier::~AISummaryHistoryNotifier()
{
    *alive_ = false;
}

QCoro::Task<void> AISummaryHistoryNotifier::reload()
{
    if (!userId_ || userId_->isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    const QString userId = *userId_;
    std::vector<AISummaryRecord> records = co_await service_.load(userId);
    if (!*alive)
        co_return;
    set(std::move(records));
}

QCoro::Task<void> AISummaryHistoryNotifier::remove(QString id)
{
    if (!userId_ || userId_->isEmpty())
        co_return;
    const QString userId = *userId_;
    co_await service_.remove(userId, std::move(id));
}

QCoro::Task<void> AISummaryHistoryNotifier::clear()
{
    if (!userId_ || userId_->isEmpty())
        co_return;
    const QString userId = *userId_;
    co_await service_.clear(userId);
}

const platform::state::NotifierProvider<AISummaryHistoryNotifier> aiSummaryHistoryProvider(
    [](platform::state::Ref& ref) {
        return std::make_unique<AISummaryHistoryNotifier>(ref.watch(currentUserIdProvider));
    });

} // namespace zv
