#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace zv {

// A send that did not go out (or whose outcome is not known yet): the text shown to the user, a code the
// screens branch on (none when a server or library failure was only worded), and the failure it words.
class MessageSendException : public std::exception
{
public:
    explicit MessageSendException(QString message, std::optional<QString> code = std::nullopt,
        std::exception_ptr cause = nullptr);

    const QString& message() const { return message_; }
    const std::optional<QString>& code() const { return code_; }
    const std::exception_ptr& cause() const { return cause_; }
    const char* what() const noexcept override { return what_.c_str(); }

    // The codes with their one wording each (the codes with several wordings take the text as an argument).
    static MessageSendException peerInactive();
    static MessageSendException roomNotFound(); // the long form, "... Vui lòng tải lại ứng dụng."
    static MessageSendException roomNotFoundShort();
    static MessageSendException encryptionNotReady();
    static MessageSendException sendPending();
    static MessageSendException sendTimeout();
    static MessageSendException invalidReplyUnconfirmed();
    static MessageSendException invalidReplyUnusable();
    static MessageSendException sendReturnedNull();

private:
    QString message_;
    std::optional<QString> code_;
    std::exception_ptr cause_;
    std::string what_;
};

// The user's wording of a failed send, from the failure's text (none: the server did not answer). The first
// matching rule wins: permission, rate limit, size, expired session, then lost connection.
QString describeSendFailure(const std::optional<QString>& errorText);
// The same for a caught failure (its what(), or the message of a MessageSendException).
QString describeSendFailure(const std::exception_ptr& error);

// The event id a send gave; SEND_RETURNED_NULL when it gave none (or an empty one).
QString requireSentEvent(const std::optional<QString>& eventId);

} // namespace zv
