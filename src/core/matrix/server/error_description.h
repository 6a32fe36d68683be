#pragma once

#include "core/services/app_log_service.h"

#include <QString>

#include <exception>
#include <optional>

namespace zv::server_detail {

// The text of a failure (what() of a std::exception; "Unknown error" otherwise). The HTTP and Matrix layers
// keep tokens out of their messages.
QString errorText(std::exception_ptr failure);

// The class name of a failure without namespaces, e.g. "NetworkError"; "Unknown" for a non-std exception.
QString errorTypeName(std::exception_ptr failure);

// Options of AppLogService::warn and AppLogService::error with a tag (and the error's text).
AppLogService::WarnOptions logTag(const QString& tag);
AppLogService::ErrorOptions errorTag(const QString& tag, std::optional<QString> error = std::nullopt);

} // namespace zv::server_detail
