#include "features/ai_compose/ai_room_draft.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/storage/encrypted_draft_store.h"
#include "platform/matrix/client/client.h"

#include <QDebug>
#include <QUrl>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString withoutTrailingSpace(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

std::optional<DraftAccount> draftAccountOf(const MatrixSessionAccess* session)
{
    const matrix::Client* client = session ? session->currentClient() : nullptr;
    if (!client)
        return std::nullopt;
    const QUrl homeserver = client->homeserver();
    return DraftAccount{homeserver.isEmpty() ? QString() : homeserver.toString(), client->userId()};
}

QString chatLocationFor(const QString& roomId)
{
    return u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(roomId, "!*'()"));
}

QString mergeDraftText(const QString& existing, const QString& incoming)
{
    const QString head = withoutTrailingSpace(existing);
    const QString tail = incoming.trimmed();
    if (head.isEmpty())
        return tail;
    if (tail.isEmpty())
        return head;
    return head + u"\n\n"_s + tail;
}

QCoro::Task<bool> prefillRoomDraft(std::optional<DraftAccount> account, QString roomId, QString text,
                                   EncryptedDraftStore& store)
{
    if (!account || account->userId.isEmpty() || account->homeserverUrl.isEmpty())
        co_return false;
    try {
        const DraftScope scope{DraftOwner(account->homeserverUrl, account->userId), roomId, std::nullopt};
        // Read first: a sign-out's purge from here on voids the write below instead of being undone by it.
        const qint64 epoch = store.epoch(scope.owner);
        auto loading = store.loadSession(scope);
        const std::optional<TextDraft> existing = co_await std::move(loading);
        TextDraft merged;
        QString before;
        if (existing) {
            before = existing->text;
            merged.replyEventId = existing->replyEventId;
        }
        merged.text = mergeDraftText(before, text);
        auto saving = store.save(scope, merged, epoch);
        co_await std::move(saving);
        store.retainSession(scope, merged, epoch);
        co_return true;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [SmartCompose] nháp không ghi được: "_s + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << u"⚠️ [SmartCompose] nháp không ghi được"_s;
    }
    co_return false;
}

} // namespace zv
