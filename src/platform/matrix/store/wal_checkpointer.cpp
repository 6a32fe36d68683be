#include "platform/matrix/store/wal_checkpointer.h"

#include <sqlite3.h>

namespace matrix {

WalCheckpointer::WalCheckpointer(zv::platform::db::Database& writer, zv::platform::db::Database checkpointer)
    : writer_(writer)
    , checkpointer_(std::move(checkpointer))
{
    // Replaces the hook through which SQLite checkpoints by itself.
    sqlite3_wal_hook(writer_.handle(), &WalCheckpointer::walHook, this);
}

WalCheckpointer::~WalCheckpointer()
{
    if (writer_.isOpen())
        sqlite3_wal_autocheckpoint(writer_.handle(), kCheckpointPages);
    wait();
    checkpointer_.close();
}

void WalCheckpointer::wait()
{
    if (running_.valid())
        running_.wait();
}

int WalCheckpointer::walHook(void* self, sqlite3*, const char*, int pages)
{
    if (pages >= kCheckpointPages)
        static_cast<WalCheckpointer*>(self)->start();
    return SQLITE_OK;
}

void WalCheckpointer::start()
{
    // One at a time: a commit made while one runs is copied by the next.
    if (busy_.exchange(true))
        return;
    if (running_.valid())
        running_.get(); // the one before has ended
    sqlite3* handle = checkpointer_.handle();
    running_ = std::async(std::launch::async, [this, handle] {
        // A passive checkpoint copies what no reader still needs and never waits; what it leaves, a later one
        // copies.
        sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        busy_ = false;
    });
}

} // namespace matrix
