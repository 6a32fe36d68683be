#include "platform/securestore/secure_store_error.h"

namespace zv::platform {

SecureStoreError::SecureStoreError(Code code, QString message)
    : code_(code)
    , message_(std::move(message))
    , what_(message_.toStdString())
{
}

} // namespace zv::platform
