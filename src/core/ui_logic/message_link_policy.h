#pragma once

#include <QRegularExpression>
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

// A case-insensitive pattern around the permalink host ("<before><escaped host><after>"), compiled again only
// when the host changes: compiling a pattern costs far more than matching it, and links are matched per body.
// Not shared between threads: each keeps its own (thread_local).
class PermalinkHostPattern
{
public:
    PermalinkHostPattern(QString before, QString after);

    const QRegularExpression& pattern() const;

private:
    QString before_;
    QString after_;
    mutable QString host_;
    mutable QRegularExpression pattern_;
};

} // namespace zv
