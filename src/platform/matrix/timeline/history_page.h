#pragma once

#include <QString>

namespace matrix {

class MatrixStore;
class Room;
struct MessagesPage;

// Stores one page of /messages, fetched backward from the token `from`, as the room's oldest events: the
// events, the state they carry, the members of the page's state the room does not know yet, and the page's end
// as the room's prev_batch, in one batch. Of several state events of one (type, key) the newest wins. A page
// from a token lies before everything stored, so its state only fills in what the room does not know; a page
// without a token (`from` empty: no sync of the room gave it a prev_batch since) is the room's newest history,
// and its chunk's state replaces what the room holds. The page's state is the members as they were then: it never overrides what the room holds.
// room may be null; when given it learns the new state too.
// Stores nothing and returns false when the room's prev_batch is no longer `from`: a limited sync (or another
// fetch) moved it on while the page was on its way, and storing the page would leave a hole.
bool storeHistoryPage(MatrixStore& store, Room* room, const QString& roomId, const QString& from,
    const MessagesPage& page);

} // namespace matrix
