#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

// How the social network names its users' rooms and directory entries, and its one error type.
namespace zv {

// The domain of a Matrix id: everything after the first ":" (a port included), trimmed; `defaultDomain` when
// the id has no ":" or nothing after it.
QString extractDomain(const QString& id, const QString& defaultDomain);

// "social_timeline_" / "social_story_" + the id's localpart.
QString publicTimelineAliasLocalpart(const QString& userId);
QString storyRoomAliasLocalpart(const QString& userId);
// "#<alias localpart>:<domain of the id>".
QString publicTimelineFullAlias(const QString& userId, const QString& defaultDomain);
QString storyRoomFullAlias(const QString& userId, const QString& defaultDomain);
// Every spelling of the user's public wall alias that clients registered, each once, all on the user's own
// server (the domain of the id, else `defaultDomain`): the alias above, then "#social_timeline_" + the
// localpart without "=", the lower-cased localpart, and the lower-cased localpart without "=".
QStringList publicTimelineAliasForms(const QString& userId, const QString& defaultDomain);

// The state key of the user's entry in the social directory's room state: "00" to "1f", from a 31-bit string
// hash of the trimmed, lower-cased id.
QString directoryShardKey(const QString& userId);

enum class SocialDeletionErrorCode { unauthenticated, forbidden, roomNotFound, eventNotFound, networkError, unknown };

// "SocialDeletionErrorCode." followed by the value's name.
QString toString(SocialDeletionErrorCode code);

// The social layer's refusal: a code, the Vietnamese message shown to the user and, optionally, the failure it
// wraps. what() is "SocialDeletionException(<code>): <message>".
class SocialDeletionException : public std::exception
{
public:
    SocialDeletionException(SocialDeletionErrorCode code, QString message, std::exception_ptr cause = nullptr);

    SocialDeletionErrorCode code() const { return code_; }
    const QString& message() const { return message_; }
    std::exception_ptr cause() const { return cause_; }
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    SocialDeletionErrorCode code_;
    QString message_;
    std::exception_ptr cause_;
    std::string what_;
};

// A deletion that succeeded; the redaction's event id, none when nothing was redacted (a local post).
struct SocialDeletionResult
{
    std::optional<QString> redactionEventId;
};

} // namespace zv
