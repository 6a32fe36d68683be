#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace zv {

// Call points along receipt processing and key-backup requests. Only backupKind has an effect: the HTTP
// request layer uses it to tell key-backup reads apart.
class ChatInteractionPerfProbe
{
public:
    ChatInteractionPerfProbe() = delete;

    // Marks the start of a new diagnostic session (account switch, sign-out).
    static void resetForSession();

    // Runs `action` at once and hands back exactly what it returns (a pending result too); an exception it
    // throws reaches the caller unchanged.
    template <class Action>
    static decltype(auto) receiptProcessing(Action&& action)
    {
        return std::forward<Action>(action)();
    }

    // For a GET of the key backup under /_matrix/client/{v3,r0,unstable}/room_keys/: "version" (the current
    // backup version), "all", "room" or "session" (keys of every room, one room, one session); none otherwise,
    // also for a specific backup version.
    static std::optional<QString> backupKind(const QByteArray& method, const QUrl& url);
};

} // namespace zv
