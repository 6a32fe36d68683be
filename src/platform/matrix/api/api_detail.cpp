#include "platform/matrix/api/api_detail.h"

#include "platform/json/qt_json.h"

namespace matrix::detail {

QCoro::Task<nlohmann::json> requestOrdered(Api& api, QByteArray method, QString path,
    const nlohmann::ordered_json& body, RequestOptions options, Query query)
{
    ApiRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.query = std::move(query);
    request.body = QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    request.contentType = "application/json";
    request.options = std::move(options);
    auto call = api.requestJson(std::move(request));
    co_return co_await call;
}

std::vector<nlohmann::json> objectArray(const nlohmann::json& object, const char* key)
{
    std::vector<nlohmann::json> result;
    const nlohmann::json* array = zv::platform::json::findMember(object, key);
    if (!array || !array->is_array())
        return result;
    result.reserve(array->size());
    for (const nlohmann::json& element : *array) {
        if (element.is_object())
            result.push_back(element);
    }
    return result;
}

} // namespace matrix::detail
