#pragma once

#include <QString>

#include <optional>

namespace zv {

// What a tap on a link of a message does.
enum class MessageLinkAction {
    none, // not a link: drawn as text, never launched
    openExternal, // http, https and mailto: the system's handler
    openInApp, // a permalink of the Matrix permalink service: opened inside the client
};

// Which link targets of message text may be opened, and how. Only http, https and mailto leave the app;
// permalinks stay inside it; every other scheme (file:, smb:, custom handlers) is never launched.
class MessageLinkPolicy
{
public:
    MessageLinkPolicy() = delete;

    static MessageLinkAction actionFor(const QString& target);

    // The user id of a user permalink ("https://<host>/#/@user:server"), percent-decoded; none for other
    // targets and for ids whose percent-encoding is malformed.
    static std::optional<QString> permalinkUserId(const QString& target);

    // The host of the public permalink service ("matrix.to" unless configured otherwise). Main thread only.
    static QString permalinkHost();
    static void setPermalinkHost(const QString& host);

    // Decodes percent-escapes; none when an escape is not "%" followed by two hex digits.
    static std::optional<QString> percentDecoded(const QString& text);
};

} // namespace zv
