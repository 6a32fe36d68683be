#pragma once

#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "tests/support/run_task.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace zv::test {

// A text message sent with a bare request core (a user's registration session), in the thread of `root` when
// given (falling back to the root as the reply); its event id.
inline QString postText(matrix::Api& api, const QString& roomId, const QString& text,
    const std::optional<QString>& root = std::nullopt)
{
    nlohmann::ordered_json content{{"msgtype", "m.text"}, {"body", text.toStdString()}};
    if (root) {
        content["m.relates_to"] = {{"rel_type", "m.thread"}, {"event_id", root->toStdString()},
            {"is_falling_back", true}, {"m.in_reply_to", {{"event_id", root->toStdString()}}}};
    }
    return runTask(matrix::sendEvent(api, roomId, QStringLiteral("m.room.message"),
        matrix::Client::newTransactionId(), content));
}

} // namespace zv::test
