#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace zv {

// A homeserver refused a request the session services made for a screen: the HTTP status, the Matrix error
// code (empty when the answer had none) and the answer's body, which may ask for user-interactive
// authentication. Missing answers are not this error (they stay network errors).
class MatrixRequestError : public std::exception
{
public:
    MatrixRequestError(int status, QString errcode, nlohmann::json body, std::string what)
        : status_(status), errcode_(std::move(errcode)), body_(std::move(body)), what_(std::move(what))
    {
    }

    int status() const { return status_; }
    const QString& errcode() const { return errcode_; }
    const nlohmann::json& body() const { return body_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int status_;
    QString errcode_;
    nlohmann::json body_;
    std::string what_;
};

} // namespace zv
