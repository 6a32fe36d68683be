#include "core/matrix/server/error_description.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv::server_detail {

QString errorText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return u"Unknown error"_s;
}

QString errorTypeName(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        const char* mangled = typeid(error).name();
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
        QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
        const auto separator = name.lastIndexOf(u"::"_s);
        return separator < 0 ? name : name.mid(separator + 2);
    } catch (...) {
    }
    return u"Unknown"_s;
}

AppLogService::WarnOptions logTag(const QString& tag)
{
    AppLogService::WarnOptions options;
    options.tag = tag;
    return options;
}

AppLogService::ErrorOptions errorTag(const QString& tag, std::optional<QString> error)
{
    AppLogService::ErrorOptions options;
    options.tag = tag;
    options.error = std::move(error);
    return options;
}

} // namespace zv::server_detail
