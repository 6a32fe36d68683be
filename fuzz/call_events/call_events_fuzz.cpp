// Call signalling events of a room (m.call.invite, answer, candidates, hangup, reject, select_answer,
// negotiate), handed to the call service as the account's event feeds hand them in, and read into the room's
// call history. The service runs over a channel and a media engine that answer at once and record what they are
// asked, on a clock that moves only when told.
//
// The input is a selector byte, then events separated by 0x1e bytes, each a JSON event ("OWNCALL" stands for
// the id of the call the user placed). The selector chooses whether an outgoing call is placed first, which feed brings the events (the timeline or a sync response) and
// whether the user answers, rejects or hangs up afterwards.
//
// Checked: every event the service sends goes to a room of the account and names its call, party and version
// "1"; a current call always has its room; the call history lists only calls of the events it was given, with
// no negative length.

#include "core/matrix/rooms/room_service_clock.h"
#include "core/services/app_log_service.h"
#include "core/voip/call_history_projection.h"
#include "core/voip/matrix_voip_service.h"
#include "tests/core/voip/call_test_doubles.h"

#include "text_support/fuzz_checks.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString text(const nlohmann::json& event, const char* key)
{
    const auto found = event.find(key);
    return found != event.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

void checkSent(const zv::test::FakeCallChannel& channel)
{
    for (const auto& sent : channel.sent) {
        ZV_FUZZ_CHECK(channel.rooms.contains(sent.roomId));
        ZV_FUZZ_CHECK(sent.content.is_object());
        ZV_FUZZ_CHECK(sent.content.contains("call_id") && sent.content["call_id"].is_string());
        ZV_FUZZ_CHECK(sent.content.contains("party_id") && sent.content["party_id"].is_string());
        ZV_FUZZ_CHECK(sent.content.value("version", nlohmann::json()) == "1");
    }
}

void checkHistory(const std::vector<nlohmann::json>& events)
{
    std::vector<zv::CallHistoryEvent> read;
    QSet<QString> ids;
    for (const nlohmann::json& event : events) {
        const auto content = event.find("content");
        const auto ts = event.find("origin_server_ts");
        const qint64 ms = ts != event.end() && ts->is_number_integer() ? ts->get<qint64>() : 0;
        const QString id = text(event, "event_id");
        ids.insert(id);
        read.push_back(zv::CallHistoryEvent::fromMatrix(content != event.end() ? *content : nlohmann::json(), id,
            event.contains("redacted_because"), zv::test::kRoom, text(event, "sender"),
            QDateTime::fromMSecsSinceEpoch(ms), text(event, "type")));
    }
    for (const auto& call : zv::projectCallHistory(read, zv::test::kMe, zv::test::kPeer)) {
        ZV_FUZZ_CHECK(ids.contains(call.eventId));
        ZV_FUZZ_CHECK(!call.duration || call.duration->count() >= 0);
    }
    zv::projectCallHistory(read, std::nullopt, std::nullopt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zv::fuzz::application();
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    std::vector<nlohmann::json> events;
    {
        zv::ManualRoomServiceClock clock;
        zv::test::FakeWebRTCService media;
        zv::test::FakeCallChannel channel(clock, zv::test::kMe, u"MYDEV"_s);
        zv::MatrixVoIPService voip(channel, media, clock);
        voip.onIncomingCall = [](QString, QString, QString, bool) {};

        if (selector & 1)
            voip.startVideoCall(zv::test::kRoom, zv::test::kPeer);
        // "OWNCALL" in an event stands for the id of the call placed above, which the input cannot know.
        QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
        rest.replace("OWNCALL", voip.callId().value_or(u"none"_s).toUtf8());
        for (const QByteArray& piece : rest.split('\x1e')) {
            auto event = nlohmann::json::parse(piece.constBegin(), piece.constEnd(), nullptr, false);
            if (event.is_object())
                events.push_back(std::move(event));
        }

        for (const nlohmann::json& event : events) {
            if (selector & 2)
                channel.deliverBySync(zv::test::kRoom, event);
            else
                channel.deliver(zv::test::kRoom, event);
            clock.advance(150ms);
            QCoreApplication::processEvents();
            ZV_FUZZ_CHECK(!voip.callId() || voip.roomId());
        }
        try {
            switch ((selector >> 2) & 3) {
            case 1:
                voip.answerCall(selector & 16);
                break;
            case 2:
                voip.rejectCall();
                break;
            case 3:
                voip.hangUp();
                break;
            default:
                break;
            }
        } catch (const std::runtime_error&) {
            // No call to answer: the call screen shows the message; nothing else happens.
        }
        clock.advance(6s);
        QCoreApplication::processEvents();
        checkSent(channel);
        voip.dispose();
        clock.advance(70s);
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    checkHistory(events);
    // The service logs each call step into the app log, which keeps its newest entries in memory. Emptied after
    // every input, an input frees all it allocated: libFuzzer then runs its leak check only on an input that
    // really keeps memory, instead of running every input twice with a full leak scan until the log is full.
    zv::AppLogService::clear();
    return 0;
}
