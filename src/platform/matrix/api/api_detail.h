#pragma once

// Helpers shared by the endpoint files of this folder; not part of the layer's interface.

#include "platform/matrix/api/matrix_api.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <vector>

namespace matrix::detail {

// A JSON request whose body keeps the key order it was built with (request() takes a sorted nlohmann::json).
QCoro::Task<nlohmann::json> requestOrdered(Api& api, QByteArray method, QString path,
    const nlohmann::ordered_json& body, RequestOptions options, Query query = {});

// The elements of the array member `key` that are objects; nothing when the member is missing or no array.
std::vector<nlohmann::json> objectArray(const nlohmann::json& object, const char* key);

} // namespace matrix::detail
