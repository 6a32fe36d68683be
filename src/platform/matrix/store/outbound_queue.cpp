#include "platform/matrix/store/outbound_queue.h"

#include "platform/db/database.h"
#include "platform/matrix/store/local_seal.h"
#include "platform/matrix/store/store_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

const auto kOutboundColumns = u"txn_id, room_id, type, content, status, event_id"_s;

OutboundStatus outboundStatusFrom(const QString& text)
{
    for (auto status : {OutboundStatus::Sending, OutboundStatus::Sent, OutboundStatus::Error}) {
        if (toString(status) == text)
            return status;
    }
    return OutboundStatus::Error;
}

} // namespace

OutboundQueue::OutboundQueue(zv::platform::db::Database& db, const SecretBox& secrets)
    : db_(db)
    , secrets_(secrets)
{
}

bool OutboundQueue::enqueue(const OutboundEvent& event)
{
    if (event.transactionId.isEmpty() || event.roomId.isEmpty() || event.type.isEmpty() || !event.content.is_object())
        return false;
    QString type = event.type;
    nlohmann::json content = event.content;
    if (event.sealed) {
        content = local_seal::sealContent(secrets_, local_seal::kOutboundPurpose, type.toStdString(), event.content);
        type = u"m.room.encrypted"_s;
    }
    db_.prepare(u"INSERT OR IGNORE INTO outbound (%1) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s.arg(kOutboundColumns))
        .bind(1, event.transactionId)
        .bind(2, event.roomId)
        .bind(3, type)
        .bind(4, store_json::dump(content))
        .bind(5, toString(event.status))
        .bind(6, event.eventId)
        .step();
    return db_.changes() > 0;
}

bool OutboundQueue::setStatus(const QString& transactionId, OutboundStatus status, const QString& eventId)
{
    db_.prepare(u"UPDATE outbound SET status = ?2, event_id = coalesce(nullif(?3, ''), event_id) WHERE txn_id = ?1"_s)
        .bind(1, transactionId)
        .bind(2, toString(status))
        .bind(3, eventId)
        .step();
    return db_.changes() > 0;
}

bool OutboundQueue::remove(const QString& transactionId)
{
    db_.prepare(u"DELETE FROM outbound WHERE txn_id = ?1"_s).bind(1, transactionId).step();
    return db_.changes() > 0;
}

std::vector<OutboundEvent> OutboundQueue::readEvents(zv::platform::db::Statement& statement) const
{
    std::vector<OutboundEvent> events;
    while (statement.step()) {
        OutboundEvent event{statement.columnText(0), statement.columnText(1), statement.columnText(2),
                            store_json::parse(statement.columnString(3)), outboundStatusFrom(statement.columnText(4)),
                            statement.columnText(5)};
        if (local_seal::isSealedContent(event.content)) {
            auto opened = local_seal::openContent(secrets_, local_seal::kOutboundPurpose, event.content);
            if (!opened)
                continue;
            event.type = QString::fromStdString(opened->first);
            event.content = std::move(opened->second);
            event.sealed = true;
        }
        events.push_back(std::move(event));
    }
    return events;
}

std::optional<OutboundEvent> OutboundQueue::get(const QString& transactionId) const
{
    auto statement = db_.prepare(u"SELECT %1 FROM outbound WHERE txn_id = ?1"_s.arg(kOutboundColumns));
    statement.bind(1, transactionId);
    auto events = readEvents(statement);
    if (events.empty())
        return std::nullopt;
    return std::move(events.front());
}

std::vector<OutboundEvent> OutboundQueue::all() const
{
    auto statement = db_.prepare(u"SELECT %1 FROM outbound ORDER BY position"_s.arg(kOutboundColumns));
    return readEvents(statement);
}

std::vector<OutboundEvent> OutboundQueue::forRoom(const QString& roomId) const
{
    auto statement = db_.prepare(u"SELECT %1 FROM outbound WHERE room_id = ?1 ORDER BY position"_s.arg(kOutboundColumns));
    statement.bind(1, roomId);
    return readEvents(statement);
}

} // namespace matrix
