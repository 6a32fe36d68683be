#pragma once

#include <QString>

#include <exception>

namespace zv {

// The text a failure shows after "Lỗi: " and the like: what() of a std::exception, else "Lỗi không xác định".
inline QString chatFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("Lỗi không xác định");
}

} // namespace zv
