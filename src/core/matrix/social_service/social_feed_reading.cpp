// The feed pass's reading of one room: the newest events of the room's window, read from the store a page at a
// time with turns of the event loop between pages, and what the last pass read of the room taken again where
// the stored row still holds the same text. The kept events are also saved in the account's store, sealed under
// its key (matrix::SealedCacheStore), so that the first pass after a restart takes them from there instead of
// decrypting and parsing every event again; the timeline keeps encrypted events encrypted, and nothing of them
// is written in the clear.
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_feed_slices.h"
#include "core/matrix/social_service/social_feed_sources.h"
#include "core/matrix/social_service/social_service_util.h"
#include "platform/json/json_pack.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/store/sealed_cache_store.h"

#include <algorithm>
#include <functional>
#include <string_view>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Rows read, parsed and decrypted in one stretch: about 3 ms of decryption for an encrypted page here.
constexpr int kFeedReadPage = 32;

// A saved window: its rows one after another, each its stamp (position, text size, text hash) and its event (id,
// type, sender, content, origin server time, redacted, plain body, was encrypted, redacts), in the packed form of
// platform/json/json_pack.h. An event that did not decrypt is not saved: it is read again, as keys may have come.
void packText(platform::json::JsonPackWriter& writer, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    writer.text(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::optional<QString> unpackText(platform::json::JsonPackReader& reader)
{
    const auto bytes = reader.text();
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(bytes->data(), qsizetype(bytes->size()));
}

} // namespace

MatrixSocialService::FeedWindowRead MatrixSocialService::unpackFeedWindow(const PackedFeedWindow& packed)
{
    if (packed.bytes.isEmpty())
        return {};
    std::optional<FeedWindowRead> window = decodeSavedFeedWindow(packed.bytes);
    if (!window)
        return {};
    window->decryptionGeneration = packed.decryptionGeneration;
    window->saved = packed.saved;
    window->packed = packed.bytes;
    return std::move(*window);
}

QByteArray MatrixSocialService::encodeSavedFeedWindow(const FeedWindowRead& window, std::size_t* packedRows)
{
    std::string out;
    std::size_t rows = 0;
    for (std::size_t i = 0; i < window.stamps.size() && i < window.events.size(); ++i) {
        const FeedRowStamp& stamp = window.stamps[i];
        if (stamp.undecrypted)
            continue;
        const socialfeed::FeedEvent& event = window.events[i];
        platform::json::JsonPackWriter row;
        row.integer(stamp.position);
        row.word(stamp.textSize);
        row.word(stamp.textHash);
        packText(row, event.eventId);
        packText(row, event.type);
        packText(row, event.sender);
        // An event too deeply nested to pack is left out, and read from its row again.
        if (!row.value(event.content))
            continue;
        row.integer(event.originServerTs);
        row.boolean(event.redacted);
        packText(row, event.plainBody);
        row.boolean(event.wasEncrypted);
        packText(row, event.redacts);
        out += row.bytes();
        ++rows;
    }
    if (packedRows)
        *packedRows = rows;
    return QByteArray(out.data(), qsizetype(out.size()));
}

std::optional<MatrixSocialService::PackedFeedWindow> MatrixSocialService::packWholeFeedWindow(
    const FeedWindowRead& window)
{
    if (window.stamps.size() != window.events.size())
        return std::nullopt;
    PackedFeedWindow packed;
    packed.events = window.events.size();
    packed.decryptionGeneration = window.decryptionGeneration;
    packed.saved = window.saved;
    if (!window.packed.isEmpty()) {
        packed.bytes = window.packed;
        return packed;
    }
    std::size_t rows = 0;
    packed.bytes = encodeSavedFeedWindow(window, &rows);
    if (rows != window.events.size())
        return std::nullopt;
    return packed;
}

std::optional<MatrixSocialService::FeedWindowRead> MatrixSocialService::decodeSavedFeedWindow(QByteArrayView bytes)
{
    platform::json::JsonPackReader reader(std::string_view(bytes.data(), std::size_t(bytes.size())));
    FeedWindowRead out;
    while (!reader.atEnd()) {
        FeedRowStamp stamp;
        socialfeed::FeedEvent event;
        const auto position = reader.integer();
        const auto textSize = reader.word();
        const auto textHash = reader.word();
        auto eventId = unpackText(reader);
        auto type = unpackText(reader);
        auto sender = unpackText(reader);
        auto content = reader.value();
        if (!position || !textSize || !textHash || !eventId || !type || !sender || !content || !content->is_object())
            return std::nullopt;
        const auto time = reader.integer();
        const auto redacted = reader.boolean();
        auto plainBody = unpackText(reader);
        const auto wasEncrypted = reader.boolean();
        auto redacts = unpackText(reader);
        if (!time || !redacted || !plainBody || !wasEncrypted || !redacts)
            return std::nullopt;
        stamp.position = *position;
        stamp.textSize = std::size_t(*textSize);
        stamp.textHash = std::size_t(*textHash);
        event.eventId = std::move(*eventId);
        event.type = std::move(*type);
        event.sender = std::move(*sender);
        event.content = std::move(*content);
        event.originServerTs = *time;
        event.redacted = *redacted;
        event.plainBody = std::move(*plainBody);
        event.wasEncrypted = *wasEncrypted;
        event.redacts = std::move(*redacts);
        out.stamps.push_back(stamp);
        out.events.push_back(std::move(event));
    }
    out.saved = true;
    return out;
}

QString MatrixSocialService::savedFeedWindowName()
{
    return u"zv.social.feed_window.v1"_s;
}

std::optional<std::size_t> MatrixSocialService::savedFeedEventCount(const QString& roomId)
{
    matrix::Client* current = client();
    if (!current)
        return std::nullopt;
    const FeedWindowRead saved = savedFeedWindow(*current, roomId, 0);
    if (!saved.saved)
        return std::nullopt;
    return saved.events.size();
}

MatrixSocialService::FeedWindowRead MatrixSocialService::savedFeedWindow(matrix::Client& client,
    const QString& roomId, quint64 decryptionGeneration)
{
    FeedWindowRead out;
    try {
        const std::optional<QByteArray> bytes = client.store().sealedCache().read(roomId, savedFeedWindowName());
        if (!bytes)
            return out;
        std::optional<FeedWindowRead> saved = decodeSavedFeedWindow(*bytes);
        if (!saved) {
            socialservice::note(u"⚠️ The saved feed events of room "_s + roomId + u" do not read; read again"_s);
            return out;
        }
        out = std::move(*saved);
        out.decryptionGeneration = decryptionGeneration;
        out.packed = *bytes;
    } catch (const std::exception& error) {
        socialservice::note(u"⚠️ The saved feed events of room "_s + roomId + u" could not be read: "_s
            + socialservice::errorText(error));
    }
    return out;
}

QCoro::Task<bool> MatrixSocialService::saveKeptFeedWindows(QPointer<matrix::Client> client,
    socialservice::FeedSlices& slices)
{
    const QPointer<MatrixSocialService> self(this);
    const quint64 generation = generation_;
    const QString name = savedFeedWindowName();
    QStringList unsaved;
    QSet<QString> keptRooms;
    for (auto it = keptFeedWindows_.cbegin(); it != keptFeedWindows_.cend(); ++it) {
        keptRooms.insert(it.key());
        if (!it->saved)
            unsaved.append(it.key());
    }
    for (auto it = packedFeedWindows_.cbegin(); it != packedFeedWindows_.cend(); ++it) {
        keptRooms.insert(it.key());
        if (!it->saved)
            unsaved.append(it.key());
    }
    for (const QString& roomId : std::as_const(unsaved)) {
        // Packing and writing a window takes a millisecond or two, more on a busy disk: each has a stretch of its
        // own.
        co_await slices.turn();
        if (!self || !client || self->generation_ != generation)
            co_return false;
        try {
            if (const auto kept = keptFeedWindows_.find(roomId); kept != keptFeedWindows_.end()) {
                client->store().sealedCache().write(roomId, name, encodeSavedFeedWindow(*kept));
                kept->saved = true;
            } else if (const auto packed = packedFeedWindows_.find(roomId); packed != packedFeedWindows_.end()) {
                client->store().sealedCache().write(roomId, name, packed->bytes);
                packed->saved = true;
            }
        } catch (const std::exception& error) {
            socialservice::note(u"⚠️ The feed events of room "_s + roomId + u" could not be saved: "_s
                + socialservice::errorText(error));
        }
    }
    if (!self || !client || self->generation_ != generation)
        co_return false;
    try {
        client->store().sealedCache().removeOtherRooms(name, keptRooms);
    } catch (const std::exception& error) {
        socialservice::note(u"⚠️ Saved feed events of other rooms could not be removed: "_s
            + socialservice::errorText(error));
    }
    co_return true;
}

std::size_t MatrixSocialService::keptFeedEventCount() const
{
    std::size_t count = 0;
    for (const FeedWindowRead& room : keptFeedWindows_)
        count += room.events.size();
    for (const PackedFeedWindow& room : packedFeedWindows_)
        count += room.events;
    return count;
}

QCoro::Task<std::optional<MatrixSocialService::FeedWindowRead>> MatrixSocialService::readFeedWindow(
    QPointer<matrix::Client> client, QString roomId, int window, socialservice::FeedSlices& slices)
{
    const QPointer<MatrixSocialService> self(this);
    if (!client)
        co_return std::nullopt;
    const std::shared_ptr<matrix::RoomContext> context = client->rooms().context();
    // What the last pass read of the room, when it was decrypted through this context; taken out, so that a
    // failure while the room is read leaves nothing half kept.
    FeedWindowRead previous;
    if (keptFeedContext_.lock() == context) {
        previous = keptFeedWindows_.take(roomId);
        if (previous.stamps.empty())
            previous = unpackFeedWindow(packedFeedWindows_.take(roomId));
    } else {
        keptFeedWindows_.remove(roomId);
        packedFeedWindows_.remove(roomId);
    }
    // Nothing kept of the room in this run: what an earlier pass saved of it.
    if (previous.stamps.empty())
        previous = savedFeedWindow(*client, roomId, context->decryptionGeneration);
    QHash<qint64, std::size_t> previousAt;
    previousAt.reserve(qsizetype(previous.stamps.size()));
    for (std::size_t i = 0; i < previous.stamps.size(); ++i)
        previousAt.insert(previous.stamps[i].position, i);
    // Events that did not decrypt are read again once keys may have come.
    const bool retryUndecrypted = previous.decryptionGeneration != context->decryptionGeneration;

    FeedWindowRead out;
    out.decryptionGeneration = context->decryptionGeneration;
    out.stamps.reserve(std::size_t(window));
    out.events.reserve(std::size_t(window));
    // Whether every event of the window is one of `previous`.
    bool allKept = true;
    std::optional<qint64> before;
    int left = window;
    while (left > 0) {
        const int size = std::min(kFeedReadPage, left);
        // Per row of the page: its stamp, and the kept event it is (none: parsed now).
        std::vector<FeedRowStamp> rowStamps;
        std::vector<std::optional<std::size_t>> keptRows;
        rowStamps.reserve(std::size_t(size));
        keptRows.reserve(std::size_t(size));
        const auto wanted = [&](const matrix::StoredEvent& row, std::string_view text) {
            FeedRowStamp stamp{row.position, text.size(), std::hash<std::string_view>{}(text), false};
            std::optional<std::size_t> kept;
            if (const auto it = previousAt.constFind(row.position); it != previousAt.cend()) {
                const FeedRowStamp& held = previous.stamps[*it];
                if (held.textSize == stamp.textSize && held.textHash == stamp.textHash
                    && !(held.undecrypted && retryUndecrypted))
                    kept = *it;
            }
            rowStamps.push_back(stamp);
            keptRows.push_back(kept);
            return !kept.has_value();
        };
        std::vector<matrix::StoredEvent> rows = client->store().events().pageBefore(roomId, before, size, wanted);
        if (rows.empty())
            break;
        left -= int(rows.size());
        before = rows.back().position;
        const bool reachedStart = int(rows.size()) < size || rows.back().type == u"m.room.create"_s;

        std::vector<matrix::Event> fresh;
        std::vector<std::size_t> freshRows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (keptRows[r] || !rows[r].event.is_object())
                continue;
            fresh.emplace_back(std::move(rows[r].event), matrix::Event::fromStoreStatus(rows[r].status), roomId);
            freshRows.push_back(r);
        }
        if (!fresh.empty())
            fresh = context->readable(std::move(fresh));

        std::size_t next = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (const auto kept = keptRows[r]) {
                out.stamps.push_back(previous.stamps[*kept]);
                out.events.push_back(std::move(previous.events[*kept]));
                continue;
            }
            if (next >= freshRows.size() || freshRows[next] != r)
                continue;
            const matrix::Event& event = fresh[next++];
            // Local echoes have no server id yet: they are not the pass's.
            if (!event.id().startsWith(u'$'))
                continue;
            allKept = false;
            FeedRowStamp stamp = rowStamps[r];
            stamp.undecrypted = matrix::isUndecrypted(event);
            out.stamps.push_back(stamp);
            out.events.push_back(socialservice::feedEventOf(event));
        }
        if (reachedStart)
            break;
        co_await slices.breathe();
        if (!self || !client)
            co_return std::nullopt;
    }
    out.saved = previous.saved && allKept && out.events.size() == previous.events.size();
    // The rows were reserved for a whole window, which most rooms do not fill: a pass holds every room's window
    // at once.
    out.stamps.shrink_to_fit();
    out.events.shrink_to_fit();
    // Every event is one of the previous window's, in its order: the bytes it was read from still hold them.
    if (allKept && out.events.size() == previous.events.size())
        out.packed = std::move(previous.packed);
    co_return out;
}

} // namespace zv
