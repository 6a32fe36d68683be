#include "platform/matrix/store/store_types.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/store/store_json.h"

using namespace Qt::StringLiterals;

namespace matrix {

QString toString(OutboundStatus status)
{
    switch (status) {
    case OutboundStatus::Sending:
        return u"sending"_s;
    case OutboundStatus::Sent:
        return u"sent"_s;
    case OutboundStatus::Error:
        return u"error"_s;
    }
    return u"error"_s;
}

QString StateEvent::sender() const
{
    return zv::platform::json::readString(event, "sender");
}

nlohmann::json StateEvent::content() const
{
    const auto* content = store_json::objectMember(event, "content");
    return content ? *content : nlohmann::json::object();
}

nlohmann::json StateEvent::prevContent() const
{
    if (const auto* previous = store_json::objectMember(event, "prev_content"))
        return *previous;
    if (const auto* unsignedData = store_json::objectMember(event, "unsigned")) {
        if (const auto* previous = store_json::objectMember(*unsignedData, "prev_content"))
            return *previous;
    }
    return nlohmann::json::object();
}

} // namespace matrix
