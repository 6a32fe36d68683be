#pragma once

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QString>

#include <exception>
#include <optional>

// Small helpers the social service's sources share.
namespace zv::socialservice {

// The object's entries in a key-ordered copy (anything else gives an empty object).
inline nlohmann::ordered_json orderedObject(const nlohmann::json& content)
{
    nlohmann::ordered_json copy = nlohmann::ordered_json::object();
    if (content.is_object()) {
        for (const auto& [key, value] : content.items())
            copy[key] = value;
    }
    return copy;
}

// The stored object, or an empty one.
inline nlohmann::json storedObject(const std::optional<nlohmann::json>& content)
{
    if (content && content->is_object())
        return *content;
    return nlohmann::json::object();
}

// A caught failure as text for the debug console.
inline QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A failure as text for the debug console.
inline QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// One line on the debug console.
inline void note(const QString& line)
{
    qDebug().noquote() << line;
}

} // namespace zv::socialservice
