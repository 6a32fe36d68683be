#pragma once

#include <QObject>

#include <chrono>

namespace zv {

// Holds the application's quit until the open composers' drafts have reached the encrypted draft store. A draft
// is written 1500 ms after its last change, and the write waits for the keyring; a user who types and closes the
// window at once would otherwise lose what was typed, since the process ends before that write is done. When the
// event loop has ended (QCoreApplication::aboutToQuit) every registered flusher is called and the events of
// their writes are handled until all have finished or `limit` has passed. The hook lives as long as `context`.
void installDraftFlushOnQuit(QObject* context, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace zv
