#include "platform/matrix/store/receipt_store.h"

#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/store/write_scope.h"

#include <string_view>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

using zv::platform::db::Statement;

const auto kReceiptColumns = u"room_id, user_id, type, thread_id, event_id, ts"_s;

std::vector<Receipt> readReceipts(Statement& statement)
{
    std::vector<Receipt> receipts;
    while (statement.step()) {
        receipts.push_back({statement.columnText(0), statement.columnText(1), statement.columnText(2),
                            statement.columnText(3), statement.columnText(4), statement.columnInt64(5)});
    }
    return receipts;
}

} // namespace

ReceiptStore::ReceiptStore(zv::platform::db::Database& db)
    : db_(db)
{
}

bool ReceiptStore::put(const Receipt& receipt)
{
    if (receipt.roomId.isEmpty() || receipt.userId.isEmpty() || receipt.type.isEmpty() || receipt.eventId.isEmpty())
        return false;
    db_.prepare(u"INSERT OR REPLACE INTO receipts (%1) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s.arg(kReceiptColumns))
        .bind(1, receipt.roomId)
        .bind(2, receipt.userId)
        .bind(3, receipt.type)
        .bind(4, receipt.threadId.isNull() ? u""_s : receipt.threadId)
        .bind(5, receipt.eventId)
        .bind(6, receipt.ts)
        .step();
    return true;
}

namespace {

// Event ids, user ids, receipt types and thread ids are identifiers of at most 255 bytes; a receipt naming a longer
// one is damaged or hostile and is left out rather than copied into the store and the rooms.
constexpr std::size_t kMaxIdentifierLength = 255;

bool isIdentifier(std::string_view text)
{
    return text.size() <= kMaxIdentifierLength;
}

} // namespace

std::vector<Receipt> ReceiptStore::putReceiptContent(const QString& roomId, const nlohmann::json& content)
{
    std::vector<Receipt> stored;
    if (!content.is_object())
        return stored;
    WriteScope transaction(db_);
    for (const auto& [eventId, byType] : content.items()) {
        if (!byType.is_object() || !isIdentifier(eventId))
            continue;
        for (const auto& [type, byUser] : byType.items()) {
            if (!byUser.is_object() || !isIdentifier(type))
                continue;
            for (const auto& [userId, data] : byUser.items()) {
                const auto* thread = zv::platform::json::findMember(data, "thread_id");
                if (!isIdentifier(userId)
                    || (thread && thread->is_string() && !isIdentifier(thread->get_ref<const std::string&>())))
                    continue;
                Receipt receipt{roomId,
                                QString::fromStdString(userId),
                                QString::fromStdString(type),
                                zv::platform::json::readString(data, "thread_id"),
                                QString::fromStdString(eventId),
                                zv::platform::json::optInt64(data, "ts").value_or(0)};
                if (put(receipt))
                    stored.push_back(std::move(receipt));
            }
        }
    }
    transaction.commit();
    return stored;
}

std::optional<Receipt> ReceiptStore::get(const QString& roomId, const QString& userId, const QString& type,
                                         const QString& threadId) const
{
    auto statement = db_.prepare(
        u"SELECT %1 FROM receipts WHERE room_id = ?1 AND user_id = ?2 AND type = ?3 AND thread_id = ?4"_s.arg(
            kReceiptColumns));
    statement.bind(1, roomId).bind(2, userId).bind(3, type).bind(4, threadId.isNull() ? u""_s : threadId);
    auto receipts = readReceipts(statement);
    if (receipts.empty())
        return std::nullopt;
    return std::move(receipts.front());
}

std::vector<Receipt> ReceiptStore::forRoom(const QString& roomId) const
{
    auto statement = db_.prepare(u"SELECT %1 FROM receipts WHERE room_id = ?1"_s.arg(kReceiptColumns));
    statement.bind(1, roomId);
    return readReceipts(statement);
}

std::vector<Receipt> ReceiptStore::forUser(const QString& roomId, const QString& userId) const
{
    auto statement = db_.prepare(u"SELECT %1 FROM receipts WHERE room_id = ?1 AND user_id = ?2"_s.arg(kReceiptColumns));
    statement.bind(1, roomId).bind(2, userId);
    return readReceipts(statement);
}

} // namespace matrix
