#include "core/matrix/sync/message_search_service.h"

#include "core/utils/vietnamese_text.h"
#include "platform/json/qt_json.h"
#include "platform/json/string_member_reader.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/html_to_text.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDebug>
#include <QElapsedTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <array>
#include <cctype>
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

// The members of a message's content its searchable text is made of, as UTF-8, each when it is a string.
struct MessageTextParts
{
    std::optional<std::string_view> msgtype;
    std::optional<std::string_view> body;
    std::optional<std::string_view> filename;
    std::optional<std::string_view> format;
    std::optional<std::string_view> formattedBody;
    bool reply = false; // m.relates_to.m.in_reply_to names an event: the body may start with its quote
};

// Where the members of MessageTextParts lie in a message's content, in their order, then the event a reply answers.
const std::vector<std::vector<std::string>>& textMemberPaths()
{
    static const std::vector<std::vector<std::string>> paths{{"msgtype"}, {"body"}, {"filename"}, {"format"},
        {"formatted_body"}, {"m.relates_to", "m.in_reply_to", "event_id"}};
    return paths;
}

// The parts from `member(i)`, the string at the ith of textMemberPaths().
template <class Member>
MessageTextParts textParts(const Member& member)
{
    MessageTextParts parts{member(0), member(1), member(2), member(3), member(4)};
    const std::optional<std::string_view> repliedTo = member(5);
    parts.reply = repliedTo && !repliedTo->empty();
    return parts;
}

MessageTextParts textPartsOf(const nlohmann::json& content)
{
    return textParts([&content](std::size_t index) -> std::optional<std::string_view> {
        const nlohmann::json* at = &content;
        for (const std::string& key : textMemberPaths()[index]) {
            at = platform::json::findMember(*at, key);
            if (!at)
                return std::nullopt;
        }
        if (!at->is_string())
            return std::nullopt;
        return std::string_view(at->get_ref<const std::string&>());
    });
}

const nlohmann::json& objectMember(const nlohmann::json& object, std::string_view key)
{
    static const nlohmann::json empty = nlohmann::json::object();
    const nlohmann::json* member = platform::json::findMember(object, key);
    return member && member->is_object() ? *member : empty;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The text a message is found by: the body of a text, notice or emote, the caption of a media message (a body
// that is only the file name is no caption), as the message shows it (the text of its markup, without the quote
// of the message it answers); none for other messages.
std::optional<QString> searchableText(const MessageTextParts& parts)
{
    const std::string_view msgtype = parts.msgtype.value_or(std::string_view());
    constexpr std::string_view media[]{"m.image", "m.video", "m.audio", "m.file"};
    constexpr std::string_view texts[]{"m.text", "m.notice", "m.emote"};
    if (std::ranges::find(media, msgtype) != std::end(media)) {
        if (!parts.filename || !parts.body || *parts.filename == *parts.body)
            return std::nullopt;
    } else if (std::ranges::find(texts, msgtype) == std::end(texts)) {
        return std::nullopt;
    }
    QString text;
    if (parts.format == "org.matrix.custom.html" && parts.formattedBody && !parts.formattedBody->empty()) {
        text = matrix::htmlToPlainText(fromUtf8(*parts.formattedBody));
    } else {
        text = fromUtf8(parts.body.value_or(std::string_view()));
        if (parts.reply)
            text = matrix::content::stripPlainReplyFallback(text);
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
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
        // An edit shows its new content in place of the base message's.
        const std::optional<QString> text = searchableText(
            textPartsOf(newest ? objectMember(newest->content(), "m.new_content") : base->content()));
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

};

namespace {

// Finds an ASCII text in ASCII text in any case (Horspool's search over lower-cased bytes), without converting.
class CaselessAsciiSearch
{
public:
    explicit CaselessAsciiSearch(std::string_view needle)
        : needle_(needle)
    {
        std::ranges::transform(needle_, needle_.begin(), lower);
        skip_.fill(needle_.size());
        for (std::size_t i = 0; i + 1 < needle_.size(); ++i) {
            const std::size_t distance = needle_.size() - 1 - i;
            skip_[static_cast<unsigned char>(needle_[i])] = distance;
            skip_[static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(needle_[i])))] = distance;
        }
    }

    bool foundIn(std::string_view text) const
    {
        const std::size_t size = needle_.size();
        if (size == 0)
            return true;
        for (std::size_t at = 0; at + size <= text.size();) {
            const char last = text[at + size - 1];
            if (lower(last) == needle_[size - 1]
                && std::equal(needle_.begin(), needle_.end() - 1, text.begin() + std::ptrdiff_t(at),
                              [](char wanted, char c) { return wanted == lower(c); }))
                return true;
            at += skip_[static_cast<unsigned char>(last)];
        }
        return false;
    }

private:
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

    std::string needle_;
    std::array<std::size_t, 256> skip_{};
};

// Which stored events a local scan parses: encrypted events, edits and redacted messages always; another message
// only when the text it is found by holds the query. Where the stored text shows the message's body as written (no
// escapes, no markup, all ASCII), a text without the query is passed at once; else that text is made from the
// members it comes from, read from the stored text without parsing it. Other events need only their columns.
class StoredMessageFilter
{
public:
    explicit StoredMessageFilter(QString query)
        : query_(std::move(query))
        , reader_(contentPaths(textMemberPaths()))
    {
        usable_ = std::none_of(query_.begin(), query_.end(), [](QChar c) {
            return c.unicode() < 0x20 || QStringView(u"\"&<>'/").contains(c);
        });
        const QString folded = VietnameseText::fold(query_);
        if (std::all_of(folded.begin(), folded.end(), [](QChar c) { return c.unicode() < 0x80; }))
            asciiQuery_.emplace(folded.toLatin1().toStdString());
    }

    bool wanted(const matrix::StoredEvent& stored, std::string_view text)
    {
        if (stored.type == u"m.room.encrypted" || stored.relationType == u"m.replace")
            return true;
        if (stored.type != u"m.room.message")
            return false;
        if (text.find("redacted_because") != std::string_view::npos)
            return true;
        if (bodyAsWritten(text)) {
            // VietnameseText::matches on an ASCII text: it folds to its lower case, so it holds the query exactly
            // when it holds the folded query in any case, which needs no conversion.
            return asciiQuery_ && asciiQuery_->foundIn(text);
        }
        return showsQuery(text);
    }

private:
    static std::vector<platform::json::StringMemberReader::Path> contentPaths(
        const std::vector<std::vector<std::string>>& members)
    {
        std::vector<platform::json::StringMemberReader::Path> paths;
        for (const auto& member : members) {
            paths.push_back({"content"});
            paths.back().insert(paths.back().end(), member.begin(), member.end());
        }
        return paths;
    }

    bool bodyAsWritten(std::string_view text) const
    {
        return usable_
            && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })
            && text.find('\\') == std::string_view::npos
            && text.find("org.matrix.custom.html") == std::string_view::npos;
    }

    // The message's searchable text holds the query, or the stored text does not read plainly enough to tell.
    bool showsQuery(std::string_view text)
    {
        if (!reader_.read(text))
            return true;
        const std::optional<QString> shown =
            searchableText(textParts([this](std::size_t index) { return reader_.value(index); }));
        return shown && VietnameseText::matches(*shown, query_);
    }

    QString query_;
    platform::json::StringMemberReader reader_;
    bool usable_ = false;
    std::optional<CaselessAsciiSearch> asciiQuery_; // the folded query, when it is ASCII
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
    StoredMessageFilter filter(scan.query);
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
    // Passes decrypted events to the scan in their order; false once the search is cancelled.
    const auto considerAll = [this, &scan, &callerTest](std::vector<matrix::Event>& events) {
        const std::vector<matrix::Event> taken = std::move(events);
        events.clear();
        for (const matrix::Event& event : taken) {
            if (isCancelled(callerTest) || !consider(scan, event, callerTest))
                return false;
        }
        return true;
    };
    int read = 0;
    std::optional<qint64> before;
    // While the decryptor opens a page on its threads, this thread passes the page before it to the scan and reads
    // the page after it: `pending` is the decrypted page not yet passed on, `ahead` the next page read.
    std::vector<matrix::Event> pending;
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
            co_return considerAll(pending) ? LocalScanEnd::incomplete : LocalScanEnd::cancelled;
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
        bool passed = true;
        events = client_->rooms().context()->readable(std::move(events), [&] {
            passed = considerAll(pending);
            if (passed && nextSize)
                ahead = readPage(before, *nextSize);
        });
        if (!passed)
            co_return LocalScanEnd::cancelled;
        if (nextSize) {
            // Passed on while the next page decrypts.
            pending = std::move(events);
        } else {
            // The last page: nothing is left to decrypt beside it.
            if (!considerAll(events))
                co_return LocalScanEnd::cancelled;
            if (reachedCreation)
                co_return LocalScanEnd::complete;
            if (shortPage)
                co_return LocalScanEnd::incomplete;
        }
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
    QElapsedTimer sinceBreath;
    sinceBreath.start();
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
        // A small room is read in one page without a pause: let the interface breathe between rooms too.
        if (sinceBreath.elapsed() >= kAllRoomsSliceMs) {
            co_await QCoro::sleepFor(0ms);
            sinceBreath.restart();
        }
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
