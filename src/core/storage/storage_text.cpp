#include "core/storage/storage_text.h"

#include "platform/crypto/sha256.h"
#include "platform/json/qt_json.h"

#include <nlohmann/json.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace zv {

QString hashOfJsonArray(std::initializer_list<std::optional<QString>> items)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : items) {
        if (item)
            array.push_back(platform::json::toStdString(*item));
        else
            array.push_back(nullptr);
    }
    const std::string text = array.dump();
    const QByteArray digest = platform::crypto::sha256(QByteArrayView(text.data(), qsizetype(text.size())));
    return QString::fromLatin1(digest.toHex());
}

QString exceptionTypeName(std::exception_ptr failure)
{
    if (!failure)
        return QStringLiteral("null");
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        type = &typeid(error);
    } catch (...) {
        return QStringLiteral("unknown");
    }
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
    const qsizetype angle = name.indexOf(u'<');
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"), angle < 0 ? -1 : angle);
    return scope < 0 ? name : name.mid(scope + 2);
}

} // namespace zv
