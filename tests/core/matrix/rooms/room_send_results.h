#pragma once

// Reading what a send gave in the room service's tests: the refusal an operation ended in, and a message of a
// published list found by its body.
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QString>

#include <exception>
#include <functional>
#include <vector>

namespace zv::test {

// The failure of an operation: its code ("<none>" for a worded one), the message of any other error, or
// "<no failure>".
inline QString failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const MessageSendException& e) {
        return e.code().value_or(QStringLiteral("<none>"));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

inline const TimelineMessage* findByBody(const std::vector<TimelineMessage>& list, const QString& body)
{
    for (const auto& message : list) {
        if (message.body == body)
            return &message;
    }
    return nullptr;
}

} // namespace zv::test
