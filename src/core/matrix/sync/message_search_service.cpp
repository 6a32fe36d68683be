#include "core/matrix/sync/message_search_service.h"

#include "core/utils/vietnamese_text.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDebug>
#include <QElapsedTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace {

// Hits newest first; equal times by event id, so that the order is stable from call to call.
bool newerFirst(const MessageSearchHit& a, const MessageSearchHit& b)
{
    if (a.timestamp != b.timestamp)
        return a.timestamp > b.timestamp;
    return a.eventId > b.eventId;
}

} // namespace

// The state of scanning one room for one query.
struct MessageSearchRoomScan
{
    QString roomId;
    QString query;
    std::shared_ptr<matrix::Room> room;
    QHash<QString, MessageSearchHit> hits;                  // by base event id
    QHash<QString, matrix::Event> bases;                    // messages that are not edits
    QHash<QString, QHash<QString, matrix::Event>> edits;    // base id -> its m.replace events by id
    QSet<QString> seen;
    std::optional<qint64> oldest;
    std::optional<QString> roomName;

    bool hasBase(const QString& eventId) const { return bases.contains(eventId); }

    // An event the scan passed without reading it: only its time counts.
    void noteUnread(qint64 time)
    {
        if (!oldest || time < *oldest)
            oldest = time;
    }

    void consider(const matrix::Event& event)
    {
        const QString eventId = event.id();
        if (seen.contains(eventId) && !event.isRedacted())
            return;
        seen.insert(eventId);
        const qint64 time = event.originServerTs();
        if (!oldest || time < *oldest)
            oldest = time;
        if (event.type() != u"m.room.message")
            return;
        if (event.relationType() == u"m.replace") {
            const QString target = event.relationTarget();
            if (target.isEmpty())
                return;
            edits[target].insert(eventId, event);
            refresh(target);
            return;
        }
        if (event.isRedacted())
            edits.remove(eventId);
        bases.insert(eventId, event);
        refresh(eventId);
    }

    QList<MessageSearchHit> hitsNewestFirst() const
    {
        QList<MessageSearchHit> list = hits.values();
        sortNewestFirst(list);
        return list;
    }

    static void sortNewestFirst(QList<MessageSearchHit>& list)
    {
        std::sort(list.begin(), list.end(), newerFirst);
    }

    void clear()
    {
        hits.clear();
        bases.clear();
        edits.clear();
        seen.clear();
    }

private:
    void refresh(const QString& baseId)
    {
        hits.remove(baseId);
        const auto base = bases.constFind(baseId);
        if (base == bases.constEnd() || base->isRedacted())
            return;
        const matrix::Event* newest = nullptr;
        if (const auto found = edits.constFind(baseId); found != edits.constEnd()) {
            for (const matrix::Event& edit : *found) {
                if (edit.isRedacted() || edit.sender() != base->sender())
                    continue;
                const auto newContent = edit.content().find("m.new_content");
                if (newContent == edit.content().end() || !newContent->is_object())
                    continue;
                if (!newest || edit.originServerTs() > newest->originServerTs()
                    || (edit.originServerTs() == newest->originServerTs() && edit.id() > newest->id()))
                    newest = &edit;
            }
        }
        std::optional<QString> text;
        if (newest) {
            nlohmann::json shown = newest->json();
            shown["content"] = newest->content()["m.new_content"];
            text = searchableText(matrix::Event(std::move(shown)));
        } else {
            text = searchableText(*base);
        }
        if (!text || !VietnameseText::matches(*text, query))
            return;
        if (!roomName)
            roomName = room->displayName();
        MessageSearchHit hit;
        hit.roomId = roomId;
        hit.eventId = baseId;
        hit.senderName = senderName(base->sender());
        hit.body = *text;
        hit.timestamp = base->originServerTs();
        if (const QString root = base->threadRoot(); !root.isEmpty())
            hit.threadRootId = root;
        hit.roomName = *roomName;
        hits.insert(baseId, std::move(hit));
    }

    QString senderName(const QString& userId) const
    {
        if (const auto member = room->member(userId)) {
            const QString name = member->rawDisplayName().trimmed();
            if (!name.isEmpty())
                return name;
        }
        if (userId.startsWith(u'@')) {
            const QString localpart = userId.mid(1).section(u':', 0, 0);
            if (!localpart.isEmpty())
                return localpart;
        }
        return userId;
    }

    // The text a message is found by: the body of a text, notice or emote, the caption of a media message
    // (a body that is only the file name is no caption); none for other messages.
    static std::optional<QString> searchableText(const matrix::Event& event)
    {
        const auto& content = event.content();
        const QString msgtype = platform::json::readString(content, "msgtype");
        static const QSet<QString> media{u"m.image"_s, u"m.video"_s, u"m.audio"_s, u"m.file"_s};
        static const QSet<QString> texts{u"m.text"_s, u"m.notice"_s, u"m.emote"_s};
        if (media.contains(msgtype)) {
            const auto filename = platform::json::optString(content, "filename");
            const auto body = platform::json::optString(content, "body");
            if (!filename || !body || *filename == *body)
                return std::nullopt;
        } else if (!texts.contains(msgtype)) {
            return std::nullopt;
        }
        QString text;
        if (platform::json::readString(content, "format") == u"org.matrix.custom.html"
            && !platform::json::readString(content, "formatted_body").isEmpty()) {
            text = event.plainTextBody();
        } else {
            text = platform::json::readString(content, "body");
            if (!event.inReplyTo().isEmpty())
                text = matrix::content::stripPlainReplyFallback(text);
        }
        text = text.trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
};

namespace {

// Which stored events a local scan parses: encrypted events and edits always; a message only when its stored text
// may hold the query, which is decided on that text where it reads as the message's own (no escapes, no markup, no
// redaction), else by parsing. Other events need only their columns.
class StoredMessageFilter
{
public:
    explicit StoredMessageFilter(QString query) : query_(std::move(query))
    {
        usable_ = std::none_of(query_.begin(), query_.end(), [](QChar c) {
            return c.unicode() < 0x20 || QStringView(u"\"&<>'/").contains(c);
        });
        const QString folded = VietnameseText::fold(query_);
        asciiQueryUsable_ = std::all_of(folded.begin(), folded.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (asciiQueryUsable_)
            asciiQuery_ = folded.toLatin1();
    }

    bool wanted(const matrix::StoredEvent& stored, std::string_view text) const
    {
        if (stored.type == u"m.room.encrypted" || stored.relationType == u"m.replace")
            return true;
        if (stored.type != u"m.room.message")
            return false;
        if (!usable_ || text.find('\\') != std::string_view::npos
            || text.find("redacted_because") != std::string_view::npos
            || text.find("org.matrix.custom.html") != std::string_view::npos)
            return true;
        return mayHold(text);
    }

private:
    // VietnameseText::matches on the stored text. An ASCII text folds to its lower case, so it holds the query
    // exactly when it holds the folded query in any case, which needs no conversion.
    bool mayHold(std::string_view text) const
    {
        const bool ascii =
            std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            return asciiQueryUsable_
                && QLatin1StringView(text.data(), qsizetype(text.size()))
                       .contains(QLatin1StringView(asciiQuery_), Qt::CaseInsensitive);
        }
        return VietnameseText::matches(QString::fromUtf8(text.data(), qsizetype(text.size())), query_);
    }

    QString query_;
    bool usable_ = false;
    QByteArray asciiQuery_;
    bool asciiQueryUsable_ = false;
};

// Adds a room's hits to the newest ones kept so far, keeping at most `keep`.
void keepNewest(QList<MessageSearchHit>& kept, const QHash<QString, MessageSearchHit>& roomHits, qsizetype keep)
{
    for (const auto& hit : roomHits)
        kept.append(hit);
    if (kept.size() <= keep)
        return;
    std::nth_element(kept.begin(), kept.begin() + keep, kept.end(), newerFirst);
    kept.resize(keep);
}

void logAllRoomsSearch(int rooms, qsizetype found, qint64 elapsedMs, const MessageSearchResult& result)
{
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    qDebug().noquote()
        << u"[MSG-SEARCH] Tìm tin nhắn toàn cục: %1 phòng, %2 kết quả, %3ms, partial=%4, cancelled=%5"_s
               .arg(rooms)
               .arg(found)
               .arg(elapsedMs)
               .arg(flag(result.partial), flag(result.cancelled));
}

} // namespace

MessageSearchContinuation::~MessageSearchContinuation() = default;

MessageSearchService::MessageSearchService(matrix::Client& client, std::function<bool()> sessionChanged,
                                           QObject* parent)
    : QObject(parent), client_(&client), sessionChanged_(std::move(sessionChanged))
{
    loginWatch_ = connect(&client, &matrix::Client::loginStateChanged, this, [this](matrix::LoginState state) {
        if (state == matrix::LoginState::LoggedOut)
            dispose();
    });
}

MessageSearchService::~MessageSearchService()
{
    dispose();
}

std::optional<QString> MessageSearchService::normalizeQuery(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 2)
        return std::nullopt;
    return trimmed;
}

bool MessageSearchService::isCancelled(const CancellationTest& callerTest) const
{
    if (disposed_ || !client_)
        return true;
    if (sessionChanged_ && sessionChanged_())
        return true;
    return callerTest && callerTest();
}

matrix::Event MessageSearchService::decryptLocally(const matrix::Event& event) const
{
    if (!client_ || event.type() != u"m.room.encrypted" || event.isRedacted())
        return event;
    return client_->rooms().context()->readable(event);
}

bool MessageSearchService::consider(MessageSearchRoomScan& scan, const matrix::Event& event,
                                    const CancellationTest& callerTest)
{
    if (event.relationType() == u"m.replace") {
        const QString target = event.relationTarget();
        if (!target.isEmpty() && !scan.hasBase(target)) {
            if (auto stored = client_->store().events().event(scan.roomId, target)) {
                const matrix::Event base = decryptLocally(matrix::Event::fromStored(*stored));
                if (isCancelled(callerTest))
                    return false;
                scan.consider(base);
            }
        }
    }
    if (isCancelled(callerTest))
        return false;
    scan.consider(event);
    return true;
}

QCoro::Task<MessageSearchService::LocalScanEnd> MessageSearchService::scanLocal(MessageSearchRoomScan& scan,
    std::optional<int> cap, CancellationTest callerTest)
{
    QPointer<MessageSearchService> self(this);
    const StoredMessageFilter filter(scan.query);
    // The size of the page after `read` events; none once the cap is reached.
    const auto pageSizeAfter = [&cap](int read) -> std::optional<int> {
        if (!cap)
            return kLocalPageSize;
        const int size = std::min(kLocalPageSize, *cap - read);
        if (size <= 0)
            return std::nullopt;
        return size;
    };
    const auto readPage = [this, &scan, &filter](std::optional<qint64> before, int size) {
        return client_->store().events().pageBefore(scan.roomId, before, size,
            [&filter](const matrix::StoredEvent& event, std::string_view text) { return filter.wanted(event, text); });
    };
    int read = 0;
    std::optional<qint64> before;
    // The next page, read while the decryptor opened the one before it.
    std::optional<std::vector<matrix::StoredEvent>> ahead;
    while (self && !isCancelled(callerTest)) {
        const std::optional<int> size = pageSizeAfter(read);
        if (!size)
            co_return LocalScanEnd::capped;
        std::vector<matrix::StoredEvent> stored;
        if (ahead)
            stored = std::move(*ahead);
        else
            stored = readPage(before, *size);
        ahead.reset();
        if (stored.empty())
            co_return LocalScanEnd::incomplete;
        read += int(stored.size());
        before = stored.back().position;
        const bool reachedCreation = stored.back().type == u"m.room.create";
        const bool shortPage = int(stored.size()) < *size;
        std::optional<int> nextSize;
        if (!reachedCreation && !shortPage)
            nextSize = pageSizeAfter(read);
        std::vector<matrix::Event> events;
        events.reserve(stored.size());
        for (auto& one : stored) {
            if (one.event.is_null())
                scan.noteUnread(one.originServerTs);
            else
                events.emplace_back(std::move(one.event), matrix::Event::fromStoreStatus(one.status), scan.roomId);
        }
        stored.clear();
        events = client_->rooms().context()->readable(std::move(events), [&] {
            if (nextSize)
                ahead = readPage(before, *nextSize);
        });
        for (const matrix::Event& event : events) {
            if (isCancelled(callerTest) || !consider(scan, event, callerTest))
                co_return LocalScanEnd::cancelled;
        }
        if (reachedCreation)
            co_return LocalScanEnd::complete;
        if (shortPage)
            co_return LocalScanEnd::incomplete;
        // Let the interface breathe between two pages.
        co_await QCoro::sleepFor(0ms);
    }
    co_return LocalScanEnd::cancelled;
}

QCoro::Task<MessageSearchResult> MessageSearchService::searchAllRooms(CancellationTest isCancelledByCaller, int limit,
                                                                      QString query)
{
    MessageSearchResult result;
    const auto normalized = normalizeQuery(query);
    if (!normalized)
        co_return result;
    QPointer<MessageSearchService> self(this);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::shared_ptr<matrix::Room>> joined;
    if (client_ && client_->isLogged()) {
        for (auto& room : client_->rooms().rooms()) {
            if (room->membership() == matrix::Membership::Join)
                joined.push_back(std::move(room));
        }
    }
    // Only the newest `limit` hits are kept as rooms are read; `found` counts them all.
    QList<MessageSearchHit> hits;
    qsizetype found = 0;
    const qsizetype keep = std::max(0, limit);
    for (const auto& room : joined) {
        if (!self || self->isCancelled(isCancelledByCaller)) {
            result.cancelled = true;
            break;
        }
        MessageSearchRoomScan scan;
        scan.roomId = room->id();
        scan.query = *normalized;
        scan.room = room;
        const LocalScanEnd end = co_await self->scanLocal(scan, kAllRoomsEventCap, isCancelledByCaller);
        if (end == LocalScanEnd::cancelled || !self) {
            result.cancelled = true;
            break;
        }
        if (end != LocalScanEnd::complete)
            result.partial = true;
        found += scan.hits.size();
        keepNewest(hits, scan.hits, keep);
    }
    MessageSearchRoomScan::sortNewestFirst(hits);
    if (found > limit)
        result.partial = true;
    logAllRoomsSearch(int(joined.size()), found, clock.elapsed(), result);
    if (!result.cancelled)
        result.hits = hits;
    co_return result;
}

QCoro::Task<MessageSearchPage> MessageSearchService::searchRoom(QString roomId, QString query,
    std::shared_ptr<MessageSearchContinuation> continuation, std::optional<QString> fromToken,
    CancellationTest isCancelledByCaller)
{
    MessageSearchPage finished;
    finished.done = true;
    const auto normalized = normalizeQuery(query);
    std::shared_ptr<matrix::Room> room;
    if (client_ && client_->isLogged())
        room = client_->room(roomId);
    if (!normalized || !room)
        co_return finished;
    if (isCancelled(isCancelledByCaller)) {
        finished.cancelled = true;
        co_return finished;
    }
    if (continuation) {
        if (continuation->released || continuation->owner != this || !continuation->scan
            || continuation->scan->roomId != roomId || continuation->scan->query != *normalized)
            throw std::invalid_argument("Continuation scope mismatch");
    } else if (fromToken) {
        throw std::invalid_argument("Use page.continuation to continue a search");
    }
    const bool firstCall = !continuation && !fromToken;
    if (!continuation) {
        continuation.reset(new MessageSearchContinuation);
        continuation->owner = this;
        continuation->scan = std::make_unique<MessageSearchRoomScan>();
        continuation->scan->roomId = roomId;
        continuation->scan->query = *normalized;
        continuation->scan->room = room;
    }
    std::erase_if(live_, [](const std::weak_ptr<MessageSearchContinuation>& entry) { return entry.expired(); });
    const bool known = std::any_of(live_.begin(), live_.end(),
        [&continuation](const std::weak_ptr<MessageSearchContinuation>& entry) {
            return entry.lock() == continuation;
        });
    if (!known)
        live_.push_back(continuation);

    QPointer<MessageSearchService> self(this);
    MessageSearchRoomScan& scan = *continuation->scan;
    if (firstCall) {
        const LocalScanEnd end = co_await scanLocal(scan, std::nullopt, isCancelledByCaller);
        if (!self) {
            finished.cancelled = true;
            co_return finished;
        }
        if (end == LocalScanEnd::cancelled)
            co_return publish(continuation, std::nullopt, false, true, isCancelledByCaller);
        if (end == LocalScanEnd::complete)
            co_return publish(continuation, std::nullopt, true, false, isCancelledByCaller);
    }
    std::optional<QString> token = continuation->token;
    if (!token && !room->prevBatch().isEmpty())
        token = room->prevBatch();
    if (!token)
        co_return publish(continuation, std::nullopt, true, false, isCancelledByCaller);
    if (isCancelled(isCancelledByCaller))
        co_return publish(continuation, std::nullopt, false, true, isCancelledByCaller);

    matrix::MessagesQuery request;
    request.from = token;
    request.dir = matrix::Direction::Backward;
    request.limit = kServerPageSize;
    request.filter = nlohmann::json{{"types", {"m.room.message", "m.room.encrypted"}}};
    auto fetching = matrix::getMessages(client_->api(), roomId, request);
    matrix::MessagesPage page = co_await std::move(fetching);
    if (!self) {
        finished.cancelled = true;
        co_return finished;
    }
    if (isCancelled(isCancelledByCaller) || continuation->released)
        co_return publish(continuation, std::nullopt, false, true, isCancelledByCaller);

    std::vector<matrix::Event> events;
    events.reserve(page.chunk.size());
    for (auto& raw : page.chunk)
        events.emplace_back(std::move(raw), matrix::Event::Status::Synced, roomId);
    events = client_->rooms().context()->readable(std::move(events));
    for (const matrix::Event& event : events) {
        if (isCancelled(isCancelledByCaller) || !consider(scan, event, isCancelledByCaller))
            co_return publish(continuation, std::nullopt, false, true, isCancelledByCaller);
    }
    std::optional<QString> next = page.end;
    bool done = false;
    if (!next || next->isEmpty() || *next == *token) {
        done = true;
        next.reset();
    }
    co_return publish(continuation, next, done, false, isCancelledByCaller);
}

MessageSearchPage MessageSearchService::publish(const std::shared_ptr<MessageSearchContinuation>& continuation,
    std::optional<QString> newToken, bool done, bool cancelled, const CancellationTest& callerTest)
{
    cancelled = cancelled || continuation->released || isCancelled(callerTest);
    if (cancelled)
        newToken.reset();
    continuation->token = newToken;
    MessageSearchPage page;
    if (!cancelled && continuation->scan) {
        page.hits = continuation->scan->hitsNewestFirst();
        page.oldestScanned = continuation->scan->oldest;
    }
    if (!done && !cancelled)
        page.continuation = continuation;
    page.nextToken = newToken;
    page.done = done;
    page.cancelled = cancelled;
    if (done || cancelled)
        forget(continuation);
    return page;
}

void MessageSearchService::forget(const std::shared_ptr<MessageSearchContinuation>& continuation)
{
    std::erase_if(live_, [&continuation](const std::weak_ptr<MessageSearchContinuation>& entry) {
        const auto held = entry.lock();
        return !held || held == continuation;
    });
    if (continuation->scan)
        continuation->scan->clear();
    continuation->released = true;
}

void MessageSearchService::releaseContinuation(const std::shared_ptr<MessageSearchContinuation>& continuation)
{
    if (!continuation || continuation->owner != this)
        return;
    forget(continuation);
    continuation->token.reset();
}

void MessageSearchService::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    disconnect(loginWatch_);
    for (const auto& entry : live_) {
        if (const auto continuation = entry.lock()) {
            if (continuation->scan)
                continuation->scan->clear();
            continuation->token.reset();
            continuation->released = true;
        }
    }
    live_.clear();
}

} // namespace zv
