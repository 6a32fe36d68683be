#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace zv {

// The failure of the Matrix layer: a user-facing text (Vietnamese, or the server's own error message), a
// stable machine code when there is one, and the underlying failure when there is one.
class MatrixServiceError : public std::exception
{
public:
    explicit MatrixServiceError(QString message, std::optional<QString> code = std::nullopt,
        std::exception_ptr cause = nullptr);

    const QString& message() const { return message_; }
    const std::optional<QString>& code() const { return code_; }
    const std::exception_ptr& cause() const { return cause_; }

    // "MatrixServiceError: " and the message.
    QString toString() const;
    // The same text, UTF-8.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::optional<QString> code_;
    std::exception_ptr cause_;
    std::string what_;
};

} // namespace zv
