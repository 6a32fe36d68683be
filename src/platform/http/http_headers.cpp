#include "platform/http/http_headers.h"

namespace zv::platform::http {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields)
    : fields_(fields)
{
}

QByteArray HttpHeaders::value(QByteArrayView name) const
{
    for (const auto& [fieldName, fieldValue] : fields_) {
        if (sameName(fieldName, name))
            return fieldValue;
    }
    return {};
}

bool HttpHeaders::contains(QByteArrayView name) const
{
    for (const auto& field : fields_) {
        if (sameName(field.first, name))
            return true;
    }
    return false;
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value)
{
    remove(name);
    fields_.append({name, value});
}

void HttpHeaders::add(const QByteArray& name, const QByteArray& value)
{
    fields_.append({name, value});
}

void HttpHeaders::remove(QByteArrayView name)
{
    fields_.removeIf([name](const Field& field) { return sameName(field.first, name); });
}

} // namespace zv::platform::http
