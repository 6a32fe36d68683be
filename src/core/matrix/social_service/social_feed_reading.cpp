// The feed pass's reading of one room: the newest events of the room's window, read from the store a page at a
// time with turns of the event loop between pages, and what the last pass read of the room taken again where
// the stored row still holds the same text. The kept events live in memory only: the store keeps encrypted
// events encrypted, and nothing here writes anything.
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_feed_slices.h"
#include "core/matrix/social_service/social_feed_sources.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <algorithm>
#include <functional>
#include <string_view>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Rows read, parsed and decrypted in one stretch: about 3 ms of decryption for an encrypted page here.
constexpr int kFeedReadPage = 32;

} // namespace

std::size_t MatrixSocialService::keptFeedEventCount() const
{
    std::size_t count = 0;
    for (const FeedWindowRead& room : keptFeedWindows_)
        count += room.events.size();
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
    if (keptFeedContext_.lock() == context)
        previous = keptFeedWindows_.take(roomId);
    else
        keptFeedWindows_.remove(roomId);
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
    co_return out;
}

} // namespace zv
