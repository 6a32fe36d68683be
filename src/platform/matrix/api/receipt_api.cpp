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
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"receipt"_s, toString(type), eventId});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    co_await call;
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
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"read_markers"_s});
    auto call = api.request("POST", path, {}, std::move(body), std::move(options));
    co_await call;
}

QCoro::Task<void> setTyping(Api& api, QString roomId, QString userId, bool typing, std::chrono::milliseconds timeout,
    RequestOptions options)
{
    json body = {{"typing", typing}};
    if (typing)
        body["timeout"] = static_cast<qint64>(timeout.count());
    if (!options.timeout)
        options.timeout = kTypingRequestTimeout;
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"typing"_s, userId});
    auto call = api.request("PUT", path, {}, std::move(body), std::move(options));
    co_await call;
}

} // namespace matrix
