#include "platform/matrix/model/room_receipts.h"

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

void keepNewer(std::optional<Receipt>& slot, const Receipt& receipt)
{
    if (!slot || receipt.ts > slot->ts)
        slot = receipt;
}

void keepNewer(std::map<QString, Receipt>& byUser, const Receipt& receipt)
{
    const auto it = byUser.find(receipt.userId);
    if (it == byUser.end())
        byUser.emplace(receipt.userId, receipt);
    else if (receipt.ts > it->second.ts)
        it->second = receipt;
}

} // namespace

std::optional<Receipt> TimelineReceipts::latestOwn() const
{
    if (!ownPublic)
        return ownPrivate;
    if (!ownPrivate)
        return ownPublic;
    return ownPrivate->ts > ownPublic->ts ? ownPrivate : ownPublic;
}

RoomReceipts RoomReceipts::fromReceipts(const std::vector<Receipt>& receipts, const QString& ownUserId)
{
    RoomReceipts result;
    for (const auto& receipt : receipts) {
        const bool isPublic = receipt.type == u"m.read";
        const bool isPrivate = receipt.type == u"m.read.private";
        if (!isPublic && !isPrivate)
            continue;
        TimelineReceipts& timeline = receipt.threadId.isEmpty() ? result.global
            : receipt.threadId == u"main"                       ? result.mainThread
                                                                : result.threads[receipt.threadId];
        if (receipt.userId == ownUserId)
            keepNewer(isPublic ? timeline.ownPublic : timeline.ownPrivate, receipt);
        else if (isPublic) // others' private receipts never reach this client; ignore a stray one
            keepNewer(timeline.others, receipt);
    }
    return result;
}

std::map<QString, Receipt> RoomReceipts::ownLatestByThread() const
{
    std::map<QString, Receipt> latest;
    if (const auto own = global.latestOwn())
        latest.emplace(QString(), *own);
    if (const auto own = mainThread.latestOwn())
        latest.emplace(u"main"_s, *own);
    for (const auto& [root, timeline] : threads) {
        if (const auto own = timeline.latestOwn())
            latest.emplace(root, *own);
    }
    return latest;
}

} // namespace matrix
