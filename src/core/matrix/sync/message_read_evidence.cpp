#include "core/matrix/sync/message_read_evidence.h"

#include "platform/matrix/model/room_receipts.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

namespace zv {

bool isMatrixUserId(const QString& value)
{
    if (value.size() < 4 || value.size() > 255 || !value.startsWith(u'@'))
        return false;
    const qsizetype colon = value.indexOf(u':');
    return colon > 1 && colon < value.size() - 1;
}

MessageReadEvidence::MessageReadEvidence(std::function<qint64()> now)
    : now_(std::move(now))
{
}

qint64 MessageReadEvidence::now() const
{
    if (now_)
        return now_();
    return QDateTime::currentMSecsSinceEpoch();
}

MessageReadEvidence::EventTimes* MessageReadEvidence::remember(const QString& roomId, const QString& scope,
    const QString& userId, const QString& eventId, qint64 timeMs)
{
    const qint64 nowMs = now();
    if (timeMs <= 0 || timeMs > nowMs)
        return nullptr;
    ++revision_;
    UserEvents& events = history_[roomId][scope][userId];
    auto it = std::find_if(events.begin(), events.end(), [&](const EventTimes& e) { return e.eventId == eventId; });
    const bool hadEvent = it != events.end();
    if (!hadEvent) {
        events.push_back(EventTimes{eventId, {}, std::nullopt});
        it = events.end() - 1;
        ++roomKeyCounts_[roomId];
    }
    if (!it->times.contains(timeMs)) {
        it->times.append(timeMs);
        std::sort(it->times.begin(), it->times.end());
        if (it->times.size() > kMaxTimesPerEvent)
            it->times.removeAt(1); // keep the first time ever and the newest three
    }
    if (!it->firstSeenMs)
        it->firstSeenMs = nowMs;
    QString keptEvent = eventId;
    while (events.size() > size_t(kMaxEventsPerUser)) {
        // The event read earliest goes; of equal earliest times the one added later.
        auto victim = events.begin();
        for (auto candidate = events.begin(); candidate != events.end(); ++candidate) {
            if (candidate->times.first() <= victim->times.first())
                victim = candidate;
        }
        events.erase(victim);
        --roomKeyCounts_[roomId];
    }
    const auto find = [&]() -> EventTimes* {
        UserEvents& current = history_[roomId][scope][userId];
        auto found = std::find_if(current.begin(), current.end(),
            [&](const EventTimes& e) { return e.eventId == keptEvent; });
        return found == current.end() ? nullptr : &*found;
    };
    if (hadEvent)
        return find();
    enforceRoomCap(roomId, nowMs);
    return find();
}

void MessageReadEvidence::enforceRoomCap(const QString& roomId, qint64 nowMs)
{
    const int count = roomKeyCounts_.value(roomId);
    if (count <= kMaxKeysPerRoom)
        return;
    struct Key
    {
        qint64 seen;
        QString scope;
        QString user;
        QString event;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(count));
    RoomHistory& room = history_[roomId];
    for (auto scope = room.cbegin(); scope != room.cend(); ++scope) {
        for (auto user = scope->cbegin(); user != scope->cend(); ++user) {
            for (const EventTimes& entry : *user)
                keys.push_back(Key{entry.firstSeenMs.value_or(nowMs), scope.key(), user.key(), entry.eventId});
        }
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.seen < b.seen; });
    const size_t excess = keys.size() - size_t(kMaxKeysPerRoom);
    for (size_t i = 0; i < excess; ++i) {
        UserEvents& events = room[keys[i].scope][keys[i].user];
        std::erase_if(events, [&](const EventTimes& e) { return e.eventId == keys[i].event; });
    }
    roomKeyCounts_[roomId] = kMaxKeysPerRoom;
}

void MessageReadEvidence::record(const QString& roomId, const nlohmann::json& content)
{
    if (!content.is_object())
        return;
    for (auto event = content.begin(); event != content.end(); ++event) {
        const QString eventId = QString::fromStdString(event.key());
        if (!eventId.startsWith(u'$') || !event.value().is_object())
            continue;
        const auto read = event.value().find("m.read");
        if (read == event.value().end() || !read->is_object())
            continue;
        for (auto user = read->begin(); user != read->end(); ++user) {
            const QString userId = QString::fromStdString(user.key());
            const nlohmann::json& receipt = user.value();
            if (!receipt.is_object() || !isMatrixUserId(userId))
                continue;
            const auto ts = receipt.find("ts");
            if (ts == receipt.end() || !ts->is_number_integer())
                continue;
            QString scope = kGlobalScope;
            if (const auto thread = receipt.find("thread_id"); thread != receipt.end()) {
                if (!thread->is_string())
                    continue;
                scope = QString::fromStdString(thread->get<std::string>());
            }
            const qint64 timeMs = ts->get<qint64>();
            remember(roomId, scope, userId, eventId, timeMs);
            latest_[roomId][scope][userId] = Latest{eventId, timeMs};
            ++revision_;
        }
    }
}

bool MessageReadEvidence::mergeScope(const QString& roomId, const QString& scope,
    const std::map<QString, matrix::Receipt>& others, const QHash<QString, int>& positions)
{
    bool changed = false;
    ScopeLatest& hydrated = hydratedLatest_[roomId][scope];
    ScopeLatest& latest = latest_[roomId][scope];
    for (const auto& [userId, receipt] : others) {
        const Latest record{receipt.eventId, receipt.ts};
        const auto last = hydrated.constFind(userId);
        const bool sameAsLast = last != hydrated.cend() && *last == record;
        if (!sameAsLast) {
            remember(roomId, scope, userId, record.eventId, record.ts);
            changed = true;
        }
        const auto current = latest.find(userId);
        if (sameAsLast && current != latest.end() && *current == record)
            continue;
        if (current == latest.end()) {
            latest.insert(userId, record);
            ++revision_;
        } else if (current->eventId == record.eventId) {
            if (current->ts < record.ts) {
                *current = record;
                ++revision_;
            }
        } else {
            const auto recordPos = positions.constFind(record.eventId);
            const auto currentPos = positions.constFind(current->eventId);
            if (recordPos != positions.cend() && currentPos != positions.cend() && *recordPos < *currentPos) {
                *current = record;
                ++revision_;
            }
        }
        hydrated.insert(userId, record);
    }
    return changed;
}

bool MessageReadEvidence::hydrate(const QString& roomId, const matrix::RoomReceipts& receipts,
    const QHash<QString, int>& positions)
{
    bool changed = mergeScope(roomId, kGlobalScope, receipts.global.others, positions);
    if (!receipts.mainThread.others.empty())
        changed = mergeScope(roomId, kMainScope, receipts.mainThread.others, positions) || changed;
    for (const auto& [root, part] : receipts.threads)
        changed = mergeScope(roomId, root, part.others, positions) || changed;
    return changed;
}

QList<MessageReader> MessageReadEvidence::readMarkers(const QString& eventId, std::optional<qint64> eventTimeMs,
    const std::optional<QString>& ownUserId, const QHash<QString, int>& positions, std::optional<bool> enabled,
    const QString& roomId, const QString& senderId, const std::optional<QString>& threadRootId) const
{
    QList<MessageReader> result;
    if (enabled != true || !ownUserId)
        return result;
    const QString& own = *ownUserId;
    const QString secondScope = threadRootId.value_or(kMainScope);
    const auto eventPos = positions.constFind(eventId);
    const bool eventPosKnown = eventPos != positions.cend();
    // Per reader: where its marker is in the result, and the position of the receipt it was inferred from
    // (-1: not inferred). One lookup per reader and receipt.
    struct Slot
    {
        qsizetype index = 0;
        int inferredFrom = -1;
    };
    QHash<QString, Slot> readerSlots;
    const qint64 nowMs = now();
    const auto latestRoom = latest_.constFind(roomId);
    if (latestRoom != latest_.cend()) {
        const auto global = latestRoom->constFind(kGlobalScope);
        const qsizetype expected = global == latestRoom->cend() ? 0 : global->size();
        readerSlots.reserve(expected);
        result.reserve(expected);
    }

    // Receipts that name this very message, from the history.
    const auto room = history_.constFind(roomId);
    if (room != history_.cend()) {
        for (const QString& scope : {kGlobalScope, secondScope}) {
            const auto users = room->constFind(scope);
            if (users == room->cend())
                continue;
            for (auto user = users->cbegin(); user != users->cend(); ++user) {
                if (user.key() == own || user.key() == senderId)
                    continue;
                const auto entry = std::find_if(user->cbegin(), user->cend(),
                    [&](const EventTimes& e) { return e.eventId == eventId; });
                if (entry == user->cend())
                    continue;
                std::optional<qint64> candidate;
                for (qint64 time : entry->times) {
                    if (time > nowMs || (eventTimeMs && time < *eventTimeMs))
                        continue;
                    candidate = time; // ascending: the first kept is the earliest
                    break;
                }
                if (!candidate)
                    continue;
                const qsizetype known = readerSlots.size();
                Slot* slot = &readerSlots[user.key()];
                if (readerSlots.size() != known) {
                    slot->index = result.size();
                    result.append(MessageReader{user.key(), MessageReadMarker{*candidate, true}});
                } else if (result[slot->index].marker.readAtMs > *candidate) {
                    result[slot->index].marker = MessageReadMarker{*candidate, true};
                }
            }
        }
    }

    // The latest receipts of the scopes that apply: exact on this message, inferred from a newer one.
    if (latestRoom == latest_.cend())
        return result;
    for (const QString& scope : {kGlobalScope, secondScope}) {
        const auto users = latestRoom->constFind(scope);
        if (users == latestRoom->cend())
            continue;
        for (auto user = users->cbegin(); user != users->cend(); ++user) {
            const QString& userId = user.key();
            if (userId == own || userId == senderId)
                continue;
            int receiptPos = -1;
            const bool onThisMessage = user->eventId == eventId;
            if (!onThisMessage) {
                if (!eventPosKnown)
                    continue;
                const auto found = positions.constFind(user->eventId);
                if (found == positions.cend() || *found > *eventPos)
                    continue;
                receiptPos = *found;
            }
            const qsizetype known = readerSlots.size();
            Slot* slot = &readerSlots[userId];
            const bool added = readerSlots.size() != known;
            if (added) {
                slot->index = result.size();
                result.append(MessageReader{userId, MessageReadMarker{}});
            } else if (result[slot->index].marker.isExact) {
                continue;
            }
            MessageReadMarker& marker = result[slot->index].marker;
            if (onThisMessage) {
                marker = MessageReadMarker{user->ts, true};
            } else if (added || slot->inferredFrom < receiptPos) {
                // Of two covering receipts the one on the older event, nearest the message, wins.
                slot->inferredFrom = receiptPos;
                marker = MessageReadMarker{user->ts, false};
            }
        }
    }
    return result;
}

QList<ReceiptRow> MessageReadEvidence::snapshot() const
{
    const qint64 cutoff = now() - kMaxAgeMs;
    // The rows of one key are next to each other and share its first-seen time, so the keys are ordered
    // (stably, in map order) and their rows written out in that order: a fraction of the rows to sort.
    struct Key
    {
        qint64 seenMs;
        const QString* room;
        const QString* scope;
        const QString* user;
        const EventTimes* entry;
    };
    std::vector<Key> keys;
    qsizetype rowCount = 0;
    for (auto room = history_.cbegin(); room != history_.cend(); ++room) {
        for (auto scope = room->cbegin(); scope != room->cend(); ++scope) {
            for (auto user = scope->cbegin(); user != scope->cend(); ++user) {
                for (const EventTimes& entry : *user) {
                    if (!entry.firstSeenMs || *entry.firstSeenMs < cutoff)
                        continue;
                    keys.push_back(Key{*entry.firstSeenMs, &room.key(), &scope.key(), &user.key(), &entry});
                    rowCount += entry.times.size();
                }
            }
        }
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.seenMs < b.seenMs; });
    QList<ReceiptRow> rows;
    rows.reserve(rowCount);
    for (const Key& key : keys) {
        for (qint64 time : key.entry->times)
            rows.append(ReceiptRow{*key.room, *key.scope, *key.user, key.entry->eventId, time, key.seenMs});
    }
    return rows;
}

void MessageReadEvidence::restore(const QList<ReceiptRow>& rows)
{
    const qint64 nowMs = now();
    const qint64 cutoff = nowMs - kMaxAgeMs;
    for (const ReceiptRow& row : rows) {
        if (row.seenTs < cutoff || row.seenTs > nowMs)
            continue;
        if (EventTimes* entry = remember(row.roomId, row.thread, row.userId, row.eventId, row.receiptTs))
            entry->firstSeenMs = row.seenTs;
    }
}

void MessageReadEvidence::clear()
{
    ++revision_;
    history_.clear();
    roomKeyCounts_.clear();
    latest_.clear();
    hydratedLatest_.clear();
}

} // namespace zv
