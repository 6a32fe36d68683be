#pragma once

#include <QString>

#include <exception>
#include <string>

namespace zv {

// The user may not do this in the room (pinning or unpinning a message below the room's pin level); the message
// is the user's text.
class MatrixPermissionException : public std::exception
{
public:
    explicit MatrixPermissionException(QString message) : message_(std::move(message)), what_(message_.toStdString()) {}

    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

} // namespace zv
