#pragma once

#include "platform/db/database.h"

#include <atomic>
#include <future>

namespace matrix {

// Moves the store's write-ahead-log checkpoints off the writing thread. SQLite copies the log back into the
// database file (and syncs both) inside the commit that makes the log long enough; after a large sync response
// that is a good part of the commit. Here the writer's connection only reports the log's length, and a second
// connection to the same file copies it back on a thread of its own, beside the writer (a passive checkpoint
// never blocks the writer or readers, and a commit made meanwhile is copied by the next one). What is stored,
// and when it is durable, stays as with the automatic checkpoint: the log holds the committed transactions.
//
// Created after the writer's connection and destroyed before it: the destructor waits for a checkpoint under
// way and closes the second connection, so that closing the writer's connection last still folds the log back
// and removes it.
class WalCheckpointer
{
public:
    // How long the log may grow (in pages) before a checkpoint starts; SQLite's own default.
    static constexpr int kCheckpointPages = 1000;

    // Takes over the automatic checkpoint of `writer`; `checkpointer` is a second connection to the same file.
    WalCheckpointer(zv::platform::db::Database& writer, zv::platform::db::Database checkpointer);
    ~WalCheckpointer();

    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Waits until no checkpoint runs (tests, and before the store goes).
    void wait();

private:
    static int walHook(void* self, sqlite3* db, const char* schema, int pages);
    void start();

    zv::platform::db::Database& writer_;
    zv::platform::db::Database checkpointer_;
    std::future<void> running_;
    std::atomic<bool> busy_ = false;
};

} // namespace matrix
