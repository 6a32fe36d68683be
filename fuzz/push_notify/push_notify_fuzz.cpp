// The body of a homeserver's "POST /_matrix/push/v1/notify" to the loopback push gateway, answered as the
// gateway answers a request it has read whole. The install's push key is fixed here (kPushKey), so that
// notifications for this device are reached.
//
// Checked: a 200 answer is {"rejected":[texts]}; any other answer carries an errcode and reports no push; a push
// that goes on to the app carries a valid room id and event id and nothing else of the body.

#include "platform/push/loopback_push_gateway.h"

#include "text_support/fuzz_checks.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString kPushKey = u"fuzz-push-key-0123456789abcdefghij"_s;

zv::platform::LoopbackPushGateway& gateway()
{
    zv::fuzz::application();
    static zv::platform::LoopbackPushGateway gateway(kPushKey);
    return gateway;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& push = gateway();
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto answer = push.answer("POST", zv::platform::LoopbackPushGateway::kNotifyPath.toLatin1(), body);

    const auto json = nlohmann::json::parse(answer.body.constBegin(), answer.body.constEnd(), nullptr, false);
    ZV_FUZZ_CHECK(json.is_object());
    if (answer.status != 200) {
        ZV_FUZZ_CHECK(json.contains("errcode") && !answer.push);
        return 0;
    }
    ZV_FUZZ_CHECK(json.size() == 1 && json.contains("rejected") && json["rejected"].is_array());
    for (const auto& key : json["rejected"])
        ZV_FUZZ_CHECK(key.is_string() && key.get<std::string>() != kPushKey.toStdString());
    if (answer.push) {
        const auto& fields = answer.push->data;
        ZV_FUZZ_CHECK(fields.size() == 2);
        ZV_FUZZ_CHECK(zv::platform::LoopbackPushGateway::isValidRoomId(fields.value(u"room_id"_s)));
        ZV_FUZZ_CHECK(zv::platform::LoopbackPushGateway::isValidEventId(fields.value(u"event_id"_s)));
        ZV_FUZZ_CHECK(!answer.push->hasNotificationPart());
    }
    return 0;
}
