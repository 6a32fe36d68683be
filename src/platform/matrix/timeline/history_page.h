#pragma once

#include <QString>

namespace matrix {

class MatrixStore;
class Room;
struct MessagesPage;

// Stores one page of /messages, fetched backward from the token `from`, as the room's oldest events: the
// events, the members of its state the room does not know yet (a page's state is the members as they were
// then, so it never overrides current state), and the page's end as the room's prev_batch, in one batch.
// room may be null; when given it learns the new members too.
// Stores nothing and returns false when the room's prev_batch is no longer `from`: a limited sync (or another
// fetch) moved it on while the page was on its way, and storing the page would leave a hole.
bool storeHistoryPage(MatrixStore& store, Room* room, const QString& roomId, const QString& from,
    const MessagesPage& page);

} // namespace matrix
