#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zv {

class EncryptedDraftStore;
class MatrixSessionAccess;

// The signed-in account a room draft is written for, as the room's composer reads it: the client's homeserver
// address and user id.
struct DraftAccount
{
    QString homeserverUrl;
    QString userId;
};

// The account of the session's current client; none without a session or a client.
std::optional<DraftAccount> draftAccountOf(const MatrixSessionAccess* session);

// `existing` without its trailing white space and `incoming` trimmed, joined by a blank line; either alone when
// the other is then empty. Leading white space of `existing` stays.
QString mergeDraftText(const QString& existing, const QString& incoming);

// The location that opens the room: "/chat/" and the room id encoded as one URI component (letters, digits and
// -_.!~*'() as they are, everything else percent-encoded as UTF-8, so ":" becomes "%3A").
QString chatLocationFor(const QString& roomId);

// Puts `text` into the main composer draft of the room, merged after the draft already there (its reply target
// kept): sealed in the store and kept in its session memory, where the room's composer picks it up when it opens
// with an empty input. Nothing is sent. False without an account (or with an empty user id or homeserver
// address), and when the store refuses the write (a text over its size limit, too many rooms, a storage failure),
// in which case nothing is kept in session memory either. A purge of the account's drafts after the write epoch
// was read turns the write into nothing, and the answer is still true. Never throws.
QCoro::Task<bool> prefillRoomDraft(std::optional<DraftAccount> account, QString roomId, QString text,
                                   EncryptedDraftStore& store);

} // namespace zv
