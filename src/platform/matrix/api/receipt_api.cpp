#include "platform/matrix/api/receipt_api.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::toStdString;

namespace matrix {

QString toString(ReceiptType type)
{
    switch (type) {
    case ReceiptType::Read: return u"m.read"_s;
    case ReceiptType::ReadPrivate: return u"m.read.private"_s;
    case ReceiptType::FullyRead: return u"m.fully_read"_s;
    }
    return {};
}

QCoro::Task<void> sendReceipt(Api& api, QString roomId, ReceiptType type, QString eventId,
    std::optional<QString> threadId, RequestOptions options)
{
    json body = json::object();
    const auto& versions = api.serverVersions();
    if (threadId && (!versions || versions->supportsThreadedReceipts()))
        body["thread_id"] = toStdString(*threadId);
    co_await api.request("POST", Api::clientPath({u"rooms"_s, roomId, u"receipt"_s, toString(type), eventId}), {},
        std::move(body), std::move(options));
}

QCoro::Task<void> setReadMarkers(Api& api, QString roomId, ReadMarkers markers, RequestOptions options)
{
    json body = json::object();
    if (markers.fullyRead)
        body["m.fully_read"] = toStdString(*markers.fullyRead);
    if (markers.read)
        body["m.read"] = toStdString(*markers.read);
    if (markers.readPrivate)
        body["m.read.private"] = toStdString(*markers.readPrivate);
    co_await api.request("POST", Api::clientPath({u"rooms"_s, roomId, u"read_markers"_s}), {}, std::move(body),
        std::move(options));
}

QCoro::Task<void> setTyping(Api& api, QString roomId, QString userId, bool typing, std::chrono::milliseconds timeout,
    RequestOptions options)
{
    json body = {{"typing", typing}};
    if (typing)
        body["timeout"] = static_cast<qint64>(timeout.count());
    if (!options.timeout)
        options.timeout = kTypingRequestTimeout;
    co_await api.request("PUT", Api::clientPath({u"rooms"_s, roomId, u"typing"_s, userId}), {}, std::move(body),
        std::move(options));
}

} // namespace matrix
