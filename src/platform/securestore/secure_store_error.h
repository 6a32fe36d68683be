#pragma once

#include <QString>

#include <exception>
#include <string>

namespace zv::platform {

// A secure storage operation that failed. The message names the operation and at most the key; it never
// carries a stored value.
class SecureStoreError : public std::exception
{
public:
    enum class Code {
        Unavailable, // no credential store on this machine, or none registered
        Denied,      // the store refused access
        Other,
    };

    SecureStoreError(Code code, QString message);

    Code code() const { return code_; }
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Code code_;
    QString message_;
    std::string what_;
};

} // namespace zv::platform
