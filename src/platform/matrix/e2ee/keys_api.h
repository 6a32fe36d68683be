#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// The key endpoints of end-to-end encryption. They return the server's answer as it came: what it means is
// for the caller to check (signatures, user and device ids), never for the transport.
namespace matrix::e2ee {

// POST /keys/upload. Each part is left out of the body when null. Returns one_time_key_counts ({} when the
// server gave none).
QCoro::Task<nlohmann::json> uploadKeys(Api& api, nlohmann::json deviceKeys, nlohmann::json oneTimeKeys,
    nlohmann::json fallbackKeys, RequestOptions options = {});

// POST /keys/query {device_keys: {<user>: []}, timeout} for the given users only.
QCoro::Task<nlohmann::json> queryKeys(Api& api, QStringList userIds, int timeoutMs = 10000,
    RequestOptions options = {});

// POST /keys/claim {one_time_keys: {<user>: {<device>: "signed_curve25519"}}, timeout}. devices maps user ids
// to device ids.
QCoro::Task<nlohmann::json> claimKeys(Api& api, nlohmann::json devices, int timeoutMs = 10000,
    RequestOptions options = {});

// PUT /sendToDevice/{type}/{txnId} {messages: {<user>: {<device or "*">: content}}}.
QCoro::Task<void> sendToDevice(Api& api, QString type, QString transactionId, nlohmann::json messages,
    RequestOptions options = {});

} // namespace matrix::e2ee
