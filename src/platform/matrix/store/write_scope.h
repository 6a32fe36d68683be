#pragma once

#include "platform/db/database.h"
#include "platform/db/transaction.h"

#include <sqlite3.h>

#include <optional>

namespace matrix {

// The transaction of a store write made of several statements. Outside a transaction it opens one of its own,
// so that the write is all or nothing. Inside one (a sync batch) it joins it instead of nesting a savepoint:
// a savepoint per room costs a statement parse and a copy of every page it touches, and the write that fails
// throws, so the enclosing transaction rolls back what it did. Inside a read transaction (ReadBatch), which
// rolls back nothing, it opens one of its own (a savepoint).
class WriteScope
{
public:
    explicit WriteScope(zv::platform::db::Database& db)
    {
        if (sqlite3_get_autocommit(db.handle()) || db.inReadTransaction())
            own_.emplace(db);
    }

    void commit()
    {
        if (own_)
            own_->commit();
    }

private:
    std::optional<zv::platform::db::Transaction> own_;
};

} // namespace matrix
