#include "core/matrix/sync/message_read_evidence.h"

#include "platform/matrix/model/room_receipts.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

namespace zv {

namespace {

// Equal texts. Event ids of one room mostly differ in their first or last character (random ids at the start,
// counted ones at the end), which is tested inline before the full comparison: a few messages' readers compare
// every event id of the room's history with theirs.
bool sameText(const QString& a, const QString& b)
{
    const qsizetype size = a.size();
    if (size != b.size())
        return false;
    if (size == 0)
        return true;
    const QChar* left = a.constData();
    const QChar* right = b.constData();
    return left == right || (left[0] == right[0] && left[size - 1] == right[size - 1] && a == b);
}

} // namespace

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
    std::vector<QList<MessageReader>> answers = readMarkers(
        {ReadMarkerQuery{eventId, eventTimeMs, senderId, threadRootId}}, ownUserId, positions, enabled, roomId);
    return std::move(answers.front());
}

std::vector<QList<MessageReader>> MessageReadEvidence::readMarkers(const std::vector<ReadMarkerQuery>& messages,
    const std::optional<QString>& ownUserId, const QHash<QString, int>& positions, std::optional<bool> enabled,
    const QString& roomId) const
{
    const int count = int(messages.size());
    std::vector<QList<MessageReader>> results(messages.size());
    if (enabled != true || !ownUserId || count == 0)
        return results;
    const auto historyRoom = history_.constFind(roomId);
    const auto latestRoom = latest_.constFind(roomId);
    if (historyRoom == history_.cend() && latestRoom == latest_.cend())
        return results;
    const qint64 nowMs = now();

    // The scopes that read the messages: "global" reads every one, a thread root (or "main") those in it. Each
    // message gets its readers from its scopes in that order, as if it were asked about alone.
    struct Scope
    {
        QString name;
        std::vector<int> messages;
        // When there are many: event id -> the first of these messages with it, and per message the next one.
        QHash<QString, int> firstNaming;
        std::vector<int> nextNaming;
        std::vector<std::pair<int, int>> byPosition; // (position, message) of those in the open timeline, ascending
    };
    std::vector<Scope> scopes;
    scopes.push_back(Scope{kGlobalScope, {}, {}, {}, {}});
    QHash<QString, size_t> scopeOf;
    for (int m = 0; m < count; ++m) {
        scopes.front().messages.push_back(m);
        const QString& second = messages[size_t(m)].threadRootId ? *messages[size_t(m)].threadRootId : kMainScope;
        auto found = scopeOf.constFind(second);
        if (found == scopeOf.cend()) {
            found = scopeOf.insert(second, scopes.size());
            scopes.push_back(Scope{second, {}, {}, {}, {}});
        }
        scopes[*found].messages.push_back(m);
    }
    constexpr size_t kFewMessages = 4;
    for (Scope& scope : scopes) {
        if (scope.messages.size() > kFewMessages) {
            scope.firstNaming.reserve(qsizetype(scope.messages.size()));
            scope.nextNaming.assign(messages.size(), -1);
            for (auto m = scope.messages.rbegin(); m != scope.messages.rend(); ++m) {
                const auto first = scope.firstNaming.find(messages[size_t(*m)].eventId);
                if (first == scope.firstNaming.end()) {
                    scope.firstNaming.insert(messages[size_t(*m)].eventId, *m);
                } else {
                    scope.nextNaming[size_t(*m)] = *first;
                    *first = *m;
                }
            }
        }
        for (int m : scope.messages) {
            if (const auto at = positions.constFind(messages[size_t(m)].eventId); at != positions.cend())
                scope.byPosition.emplace_back(*at, m);
        }
        std::sort(scope.byPosition.begin(), scope.byPosition.end());
    }
    const auto forEachNaming = [&](const Scope& scope, const QString& eventId, const auto& visit) {
        if (scope.messages.size() <= kFewMessages) {
            for (int m : scope.messages) {
                if (sameText(messages[size_t(m)].eventId, eventId))
                    visit(m);
            }
            return;
        }
        const auto first = scope.firstNaming.constFind(eventId);
        for (int m = first == scope.firstNaming.cend() ? -1 : *first; m >= 0; m = scope.nextNaming[size_t(m)])
            visit(m);
    };

    // Every user met that reads a message gets a number (the signed-in user 0, the senders next); per user and
    // message, where its marker is in that message's answer (-1: none yet) and the position of the receipt it
    // was inferred from.
    struct Slot
    {
        int index = -1;
        int inferredFrom = -1;
    };
    std::vector<Slot> markerSlots;
    QHash<QString, int> readerNumbers;
    int readerCount = 0;
    const auto newReader = [&] {
        markerSlots.resize(markerSlots.size() + size_t(count));
        return readerCount++;
    };
    const auto readerOf = [&](const QString& userId) {
        const qsizetype known = readerNumbers.size();
        int& number = readerNumbers[userId];
        if (readerNumbers.size() != known)
            number = newReader();
        return number;
    };
    // A reader met for the last time: its number, without an entry in the table when it is new.
    const auto lastMeetingOf = [&](const QString& userId) {
        const auto known = readerNumbers.constFind(userId);
        return known == readerNumbers.cend() ? newReader() : *known;
    };
    // Room for every reader the messages can meet. The latest receipts of the last scope that has any are the
    // last place a reader is met, so those readers need no table entry. A few messages meet only the users whose
    // history names one of them, usually a handful, so their history is left out of the table's estimate.
    qsizetype readersAtMost = 1 + count;
    qsizetype metLast = 0;
    for (const Scope& scope : scopes) {
        if (historyRoom != history_.cend()) {
            if (const auto users = historyRoom->constFind(scope.name); users != historyRoom->cend())
                readersAtMost += users->size();
        }
        if (latestRoom != latest_.cend()) {
            if (const auto users = latestRoom->constFind(scope.name); users != latestRoom->cend()) {
                readersAtMost += users->size();
                metLast = users->size();
            }
        }
    }
    markerSlots.reserve(size_t(readersAtMost) * size_t(count));
    qsizetype tableAtMost = readersAtMost - metLast;
    if (size_t(count) <= kFewMessages && historyRoom != history_.cend()) {
        for (const Scope& scope : scopes) {
            if (const auto users = historyRoom->constFind(scope.name); users != historyRoom->cend())
                tableAtMost -= users->size();
        }
    }
    readerNumbers.reserve(tableAtMost);
    constexpr int kOwnReader = 0;
    readerOf(*ownUserId);
    std::vector<int> senders(messages.size());
    for (int m = 0; m < count; ++m)
        senders[size_t(m)] = readerOf(messages[size_t(m)].senderId);
    const auto slotOf = [&](int reader, int m) -> Slot& { return markerSlots[size_t(reader) * size_t(count) + size_t(m)]; };

    // Receipts that name the very message, from the history: the earliest time since the message was sent.
    if (historyRoom != history_.cend()) {
        for (const Scope& scope : scopes) {
            const auto users = historyRoom->constFind(scope.name);
            if (users == historyRoom->cend())
                continue;
            for (auto user = users->cbegin(); user != users->cend(); ++user) {
                int reader = -1;
                for (const EventTimes& entry : *user) {
                    forEachNaming(scope, entry.eventId, [&](int m) {
                        if (reader < 0)
                            reader = readerOf(user.key());
                        if (reader == kOwnReader || reader == senders[size_t(m)])
                            return;
                        const std::optional<qint64>& sentMs = messages[size_t(m)].eventTimeMs;
                        const auto time = std::find_if(entry.times.cbegin(), entry.times.cend(),
                            [&](qint64 t) { return t <= nowMs && (!sentMs || t >= *sentMs); });
                        if (time == entry.times.cend())
                            return;
                        Slot& slot = slotOf(reader, m);
                        QList<MessageReader>& answer = results[size_t(m)];
                        if (slot.index < 0) {
                            slot.index = int(answer.size());
                            answer.append(MessageReader{user.key(), MessageReadMarker{*time, true}});
                        } else if (answer[slot.index].marker.readAtMs > *time) {
                            answer[slot.index].marker = MessageReadMarker{*time, true};
                        }
                    });
                }
            }
        }
    }

    // The latest receipts: exact on the message they name, inferred on the older messages of the open timeline.
    // First, in each scope's order, where each receipt's event is in the open timeline (-1: not there) and the
    // first of the scope's messages (by position) it covers, then how many receipts cover each message, so that
    // every answer grows once.
    if (latestRoom == latest_.cend())
        return results;
    struct Covering
    {
        int position = -1;
        size_t firstCovered = 0;
    };
    std::vector<const ScopeLatest*> receiptsOf(scopes.size(), nullptr);
    std::vector<std::vector<Covering>> coveringOf(scopes.size());
    std::vector<qsizetype> coveredCount(messages.size(), 0);
    for (size_t s = 0; s < scopes.size(); ++s) {
        const auto users = latestRoom->constFind(scopes[s].name);
        if (users == latestRoom->cend())
            continue;
        receiptsOf[s] = &*users;
        const auto& byPosition = scopes[s].byPosition;
        std::vector<qsizetype> startsAt(byPosition.size() + 1, 0);
        std::vector<Covering>& covering = coveringOf[s];
        covering.reserve(size_t(users->size()));
        for (const Latest& receipt : *users) {
            const auto at = positions.constFind(receipt.eventId);
            if (at == positions.cend()) {
                covering.push_back(Covering{});
                continue;
            }
            const size_t first = size_t(std::lower_bound(byPosition.cbegin(), byPosition.cend(),
                                            std::pair<int, int>{*at, -1}) - byPosition.cbegin());
            covering.push_back(Covering{*at, first});
            ++startsAt[first];
        }
        qsizetype covers = 0;
        for (size_t i = 0; i < byPosition.size(); ++i) {
            covers += startsAt[i];
            coveredCount[size_t(byPosition[i].second)] += covers;
        }
    }
    for (size_t m = 0; m < messages.size(); ++m)
        results[m].reserve(results[m].size() + coveredCount[m]);
    size_t lastWithReceipts = 0;
    for (size_t s = 0; s < scopes.size(); ++s) {
        if (receiptsOf[s])
            lastWithReceipts = s;
    }
    for (size_t s = 0; s < scopes.size(); ++s) {
        const Scope& scope = scopes[s];
        if (!receiptsOf[s])
            continue;
        const bool lastMeeting = s == lastWithReceipts;
        auto covering = coveringOf[s].cbegin();
        for (auto user = receiptsOf[s]->cbegin(); user != receiptsOf[s]->cend(); ++user, ++covering) {
            if (user.key() == *ownUserId)
                continue;
            const Latest& receipt = *user;
            int reader = -1;
            // The marker to set, or none when the user is the sender or read the message exactly already.
            const auto markerOf = [&](int m, bool& added) -> std::pair<MessageReadMarker*, Slot*> {
                if (reader < 0)
                    reader = lastMeeting ? lastMeetingOf(user.key()) : readerOf(user.key());
                if (reader == senders[size_t(m)])
                    return {nullptr, nullptr};
                Slot& slot = slotOf(reader, m);
                QList<MessageReader>& answer = results[size_t(m)];
                added = slot.index < 0;
                if (added) {
                    slot.index = int(answer.size());
                    answer.append(MessageReader{user.key(), MessageReadMarker{}});
                } else if (answer[slot.index].marker.isExact) {
                    return {nullptr, nullptr};
                }
                return {&answer[slot.index].marker, &slot};
            };
            forEachNaming(scope, receipt.eventId, [&](int m) {
                bool added = false;
                if (const auto [marker, slot] = markerOf(m, added); marker)
                    *marker = MessageReadMarker{receipt.ts, true};
            });
            const int receiptPos = covering->position;
            if (receiptPos < 0)
                continue;
            // The messages at or after the receipt's position: it covers them. Of two covering receipts the one on
            // the older event, nearest the message, wins.
            for (auto covered = scope.byPosition.cbegin() + qsizetype(covering->firstCovered);
                 covered != scope.byPosition.cend(); ++covered) {
                const int m = covered->second;
                if (covered->first == receiptPos && messages[size_t(m)].eventId == receipt.eventId)
                    continue; // named by the receipt: exact above
                bool added = false;
                const auto [marker, slot] = markerOf(m, added);
                if (marker && (added || slot->inferredFrom < receiptPos)) {
                    slot->inferredFrom = receiptPos;
                    *marker = MessageReadMarker{receipt.ts, false};
                }
            }
        }
    }
    return results;
}

ReceiptRows MessageReadEvidence::snapshot() const
{
    const qint64 cutoff = now() - kMaxAgeMs;
    // The rows of one key are next to each other and share its first-seen time, so the keys are ordered (by that
    // time, then in map order) and their rows written out in that order: a fraction of the rows to sort. Each
    // text goes into the rows' table once, when its first kept key is met.
    struct Key
    {
        qint32 room;
        qint32 scope;
        qint32 user;
        qint32 event;
        const EventTimes* entry;
    };
    qsizetype keyCount = 0;
    for (const int count : roomKeyCounts_)
        keyCount += count;
    std::vector<Key> keys;
    keys.reserve(size_t(keyCount));
    std::vector<std::pair<qint64, quint32>> order; // first-seen time, key
    order.reserve(size_t(keyCount));
    ReceiptRows rows;
    rows.reserveTexts(keyCount + keyCount / 2);
    qsizetype rowCount = 0;
    for (auto room = history_.cbegin(); room != history_.cend(); ++room) {
        qint32 roomText = -1;
        for (auto scope = room->cbegin(); scope != room->cend(); ++scope) {
            qint32 scopeText = -1;
            for (auto user = scope->cbegin(); user != scope->cend(); ++user) {
                qint32 userText = -1;
                for (const EventTimes& entry : *user) {
                    if (!entry.firstSeenMs || *entry.firstSeenMs < cutoff)
                        continue;
                    if (userText < 0) {
                        if (scopeText < 0) {
                            if (roomText < 0)
                                roomText = rows.addText(room.key());
                            scopeText = rows.addText(scope.key());
                        }
                        userText = rows.addText(user.key());
                    }
                    order.emplace_back(*entry.firstSeenMs, quint32(keys.size()));
                    keys.push_back(Key{roomText, scopeText, userText, rows.addText(entry.eventId), &entry});
                    rowCount += entry.times.size();
                }
            }
        }
    }
    std::sort(order.begin(), order.end());
    rows.reserveRows(rowCount);
    for (const auto& [seenMs, index] : order) {
        const Key& key = keys[index];
        for (qint64 time : key.entry->times)
            rows.append(key.room, key.scope, key.user, key.event, time, seenMs);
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
