#include "core/matrix/accounts/matrix_service_error.h"

using namespace Qt::StringLiterals;

namespace zv {

MatrixServiceError::MatrixServiceError(QString message, std::optional<QString> code, std::exception_ptr cause)
    : message_(std::move(message))
    , code_(std::move(code))
    , cause_(std::move(cause))
    , what_(toString().toStdString())
{
}

QString MatrixServiceError::toString() const
{
    return u"MatrixServiceError: "_s + message_;
}

} // namespace zv
