// The rules of sending without a server: how a failure is worded (the first matching rule wins), how a
// forwarded message is labelled and named, the read-marker gate of each room on a clock the test moves, and
// the one-resend guard of a failed event.
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/sync/message_event_retry.h"
#include "core/matrix/sync/read_marker_debouncer.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

// -- failure wording --

struct FailureCase
{
    const char* error; // nullptr: no error given
    const char* message;
};

class SendFailureWording : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(SendFailureWording, TheFirstMatchingRuleWins)
{
    std::optional<QString> error;
    if (GetParam().error)
        error = QString::fromUtf8(GetParam().error);
    EXPECT_EQ(describeSendFailure(error), QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Table, SendFailureWording, ::testing::Values(
    FailureCase{"HTTP 403 after a timeout", "Bạn không có quyền gửi tin nhắn trong phòng này."},
    FailureCase{"M_FORBIDDEN: not in room", "Bạn không có quyền gửi tin nhắn trong phòng này."},
    FailureCase{"M_LIMIT_EXCEEDED (413 too)", "Bạn đang gửi quá nhanh. Vui lòng thử lại sau giây lát."},
    FailureCase{"429 network", "Bạn đang gửi quá nhanh. Vui lòng thử lại sau giây lát."},
    FailureCase{"M_TOO_LARGE 401", "Nội dung tin nhắn vượt quá giới hạn cho phép của máy chủ."},
    FailureCase{"M_UNKNOWN_TOKEN connection", "Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại."},
    FailureCase{"Socket closed", "Mất kết nối tới máy chủ. Tin nhắn chưa được gửi đi."},
    FailureCase{"Failed host lookup", "Mất kết nối tới máy chủ. Tin nhắn chưa được gửi đi."},
    FailureCase{"XMLHttpRequest error", "Mất kết nối tới máy chủ. Tin nhắn chưa được gửi đi."},
    FailureCase{"something odd", "Không gửi được tin nhắn. Vui lòng thử lại."},
    // Digits inside a port or a transaction id are no status code.
    FailureCase{"Connection refused: http://127.0.0.1:45413/_matrix", "Mất kết nối tới máy chủ. Tin nhắn chưa được gửi đi."},
    FailureCase{"PUT /send/m.room.message/m1735403990 failed", "Không gửi được tin nhắn. Vui lòng thử lại."},
    FailureCase{"error 4290", "Không gửi được tin nhắn. Vui lòng thử lại."},
    FailureCase{"status=413", "Nội dung tin nhắn vượt quá giới hạn cho phép của máy chủ."},
    FailureCase{"", "Không gửi được tin nhắn. Vui lòng thử lại."},
    FailureCase{nullptr, "Máy chủ không phản hồi. Tin nhắn chưa được gửi đi."}));

// -- forwarding of media --

// A room service without an account whose media sends are recorded instead of uploaded.
class MediaForwarding : public ::testing::Test
{
protected:
    struct Sent
    {
        QString kind;
        QByteArray bytes;
        QString caption;
        QString fileName;
        QString mimeType;
        QString roomId;
        std::optional<int> width;
        std::optional<int> height;
    };

    void SetUp() override
    {
        service_.setClock(clock_);
        RoomSends::MediaForwarding media;
        media.memoryMedia = [this](const QString& eventId) -> std::optional<QByteArray> {
            if (memory_.contains(eventId))
                return memory_.value(eventId);
            return std::nullopt;
        };
        media.mediaBytes = [this](QString roomId, TimelineMessage message) -> QCoro::Task<std::optional<QByteArray>> {
            fetched_.append(roomId + u"|"_s + message.eventId);
            co_return fetchedBytes_;
        };
        media.sendImage = [this](QByteArray bytes, QString caption, QString fileName, QString mimeType,
                              QString roomId, std::optional<int> width, std::optional<int> height) {
            return record({u"image"_s, bytes, caption, fileName, mimeType, roomId, width, height});
        };
        media.sendVideo = [this](QByteArray bytes, QString fileName, QString mimeType, QString roomId,
                              std::optional<int> width, std::optional<int> height) {
            return record({u"video"_s, bytes, {}, fileName, mimeType, roomId, width, height});
        };
        media.sendAudio = [this](QByteArray bytes, QString fileName, QString mimeType, QString roomId) {
            return record({u"audio"_s, bytes, {}, fileName, mimeType, roomId, {}, {}});
        };
        media.sendFile = [this](QByteArray bytes, QString fileName, QString mimeType, QString roomId) {
            return record({u"file"_s, bytes, {}, fileName, mimeType, roomId, {}, {}});
        };
        service_.sends().setMediaForwarding(std::move(media));
    }

    QCoro::Task<QString> record(Sent sent)
    {
        sent_.push_back(std::move(sent));
        co_return u"$new"_s;
    }

    static TimelineMessage message(MessageType type, QString senderName)
    {
        TimelineMessage message;
        message.eventId = u"$source"_s;
        message.type = type;
        message.senderName = std::move(senderName);
        message.body = u"body"_s;
        return message;
    }

    std::shared_ptr<ManualRoomServiceClock> clock_ = std::make_shared<ManualRoomServiceClock>();
    MatrixService matrix_{MatrixService::Dependencies{}};
    MatrixRoomServiceImpl service_{matrix_};
    QHash<QString, QByteArray> memory_;
    std::optional<QByteArray> fetchedBytes_ = QByteArray("fetched");
    QStringList fetched_;
    std::vector<Sent> sent_;
};

TEST_F(MediaForwarding, LabelNamesTheSenderOrAMessage)
{
    EXPECT_EQ(RoomSends::forwardLabel(u"Lan"_s), u"📌 [Chuyển tiếp từ Lan]"_s);
    EXPECT_EQ(RoomSends::forwardLabel(QString()), u"📌 [Chuyển tiếp từ Tin nhắn]"_s);
}

struct DefaultsCase
{
    MessageType type;
    const char* kind;
    const char* fileName; // with <now> for the clock's milliseconds
    const char* mimeType;
    const char* caption;
};

class MediaForwardingDefaults : public MediaForwarding, public ::testing::WithParamInterface<DefaultsCase>
{
};

TEST_P(MediaForwardingDefaults, AMessageWithoutNameOrTypeIsSentUnderTheDefaults)
{
    auto source = message(GetParam().type, u"Lan"_s);
    source.mediaWidth = 640;
    source.mediaHeight = 480;
    const QString id = runTask(service_.sends().forwardMessage(u"!from:hs"_s, u"!to:hs"_s, source));
    EXPECT_EQ(id, u"$new"_s);
    ASSERT_EQ(sent_.size(), 1u);
    const Sent& sent = sent_.front();
    const QString now = QString::number(clock_->now().toMSecsSinceEpoch());
    EXPECT_EQ(sent.kind, QString::fromUtf8(GetParam().kind));
    EXPECT_EQ(sent.fileName, QString::fromUtf8(GetParam().fileName).replace(u"<now>"_s, now));
    EXPECT_EQ(sent.mimeType, QString::fromUtf8(GetParam().mimeType));
    EXPECT_EQ(sent.caption, QString::fromUtf8(GetParam().caption));
    EXPECT_EQ(sent.roomId, u"!to:hs"_s);
    EXPECT_EQ(sent.bytes, QByteArray("fetched"));
    EXPECT_EQ(fetched_, QStringList{u"!from:hs|$source"_s});
    if (sent.kind == u"image"_s || sent.kind == u"video"_s) {
        EXPECT_EQ(sent.width, 640);
        EXPECT_EQ(sent.height, 480);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MediaForwardingDefaults, ::testing::Values(
    DefaultsCase{MessageType::image, "image", "image_<now>.jpg", "image/jpeg", "📌 [Chuyển tiếp từ Lan]"},
    DefaultsCase{MessageType::video, "video", "video_<now>.mp4", "video/mp4", ""},
    DefaultsCase{MessageType::audio, "audio", "audio_<now>.m4a", "audio/m4a", ""},
    DefaultsCase{MessageType::file, "file", "file_<now>", "application/octet-stream", ""}));

TEST_F(MediaForwarding, AVoiceMessageGoesAsAnOrdinaryAudioFileUnderItsOwnName)
{
    auto source = message(MessageType::audio, u"Lan"_s);
    source.isVoiceMessage = true;
    source.filename = u"voice.ogg"_s;
    source.mimetype = u"audio/ogg"_s;
    memory_.insert(u"$source"_s, QByteArray("in memory"));
    runTask(service_.sends().forwardMessage(u"!from:hs"_s, u"!to:hs"_s, source));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].kind, u"audio"_s);
    EXPECT_EQ(sent_[0].fileName, u"voice.ogg"_s);
    EXPECT_EQ(sent_[0].mimeType, u"audio/ogg"_s);
    EXPECT_EQ(sent_[0].bytes, QByteArray("in memory"));
    EXPECT_TRUE(fetched_.isEmpty()) << "bytes held in memory are not fetched again";
}

struct NoBytesCase
{
    MessageType type;
    const char* message;
};

class MediaForwardingWithoutBytes : public MediaForwarding, public ::testing::WithParamInterface<NoBytesCase>
{
};

TEST_P(MediaForwardingWithoutBytes, FailsWithTheKindsTextAndSendsNothing)
{
    fetchedBytes_ = QByteArray();
    try {
        runTask(service_.sends().forwardMessage(u"!from:hs"_s, u"!to:hs"_s, message(GetParam().type, u"Lan"_s)));
        ADD_FAILURE() << "the forward succeeded";
    } catch (const ForwardingError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromUtf8(GetParam().message));
    }
    EXPECT_TRUE(sent_.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, MediaForwardingWithoutBytes, ::testing::Values(
    NoBytesCase{MessageType::image, "Không thể tải dữ liệu ảnh để chuyển tiếp"},
    NoBytesCase{MessageType::video, "Không thể tải dữ liệu video để chuyển tiếp"},
    NoBytesCase{MessageType::audio, "Không thể tải dữ liệu âm thanh để chuyển tiếp"},
    NoBytesCase{MessageType::file, "Không thể tải dữ liệu tệp để chuyển tiếp"}));

// -- read-marker gate --

class ReadMarkerGate : public ::testing::Test
{
protected:
    ManualRoomServiceClock clock_;
    ReadMarkerDebouncer gate_{[this] { return clock_.now(); }};
};

TEST_F(ReadMarkerGate, TheLastSentIdNeverGoesAgainAndAnEmptyIdNever)
{
    EXPECT_FALSE(gate_.shouldSendNow(u"!a"_s, QString()));
    EXPECT_TRUE(gate_.shouldSendNow(u"!a"_s, u"$1"_s));
    gate_.markSent(u"!a"_s, u"$1"_s);
    clock_.advance(1h);
    EXPECT_FALSE(gate_.shouldSendNow(u"!a"_s, u"$1"_s));
    EXPECT_TRUE(gate_.shouldSendNow(u"!b"_s, u"$1"_s)) << "rooms are kept apart";
}

TEST_F(ReadMarkerGate, ANewIdWithinASecondIsHeldAsPendingUntilTheWindowEnds)
{
    gate_.markSent(u"!a"_s, u"$1"_s);
    clock_.advance(500ms);
    EXPECT_FALSE(gate_.shouldSendNow(u"!a"_s, u"$2"_s));
    EXPECT_EQ(gate_.pendingEventId(u"!a"_s), u"$2"_s);
    EXPECT_FALSE(gate_.shouldSendNow(u"!a"_s, u"$3"_s));
    EXPECT_EQ(gate_.pendingEventId(u"!a"_s), u"$3"_s) << "a later held id replaces the earlier one";

    gate_.markSent(u"!a"_s, u"$other"_s);
    EXPECT_EQ(gate_.pendingEventId(u"!a"_s), u"$3"_s) << "a send of another id leaves the pending one";
    clock_.advance(999ms);
    EXPECT_FALSE(gate_.shouldSendNow(u"!a"_s, u"$3"_s));
    clock_.advance(1ms);
    EXPECT_TRUE(gate_.shouldSendNow(u"!a"_s, u"$3"_s)) << "exactly one second after the last send may go";
    EXPECT_EQ(gate_.pendingEventId(u"!a"_s), std::nullopt);

    gate_.markSent(u"!a"_s, u"$5"_s);
    clock_.advance(10ms);
    EXPECT_FALSE(gate_.shouldSendNow(u"!a"_s, u"$6"_s));
    gate_.markSent(u"!a"_s, u"$6"_s);
    EXPECT_EQ(gate_.pendingEventId(u"!a"_s), std::nullopt) << "sending the pending id clears it";
}

TEST_F(ReadMarkerGate, ResetForgetsEveryRoom)
{
    gate_.markSent(u"!a"_s, u"$1"_s);
    gate_.shouldSendNow(u"!a"_s, u"$2"_s);
    gate_.reset();
    EXPECT_EQ(gate_.pendingEventId(u"!a"_s), std::nullopt);
    EXPECT_TRUE(gate_.shouldSendNow(u"!a"_s, u"$1"_s));
}

// -- one resend at a time --

// A library whose resends wait until the test opens their gate.
class EventRetry : public ::testing::Test
{
protected:
    EventRetry()
    {
        gate_.setSingleShot(true);
    }

    MessageEventRetry::Library library()
    {
        return {
            [this](QString roomId, QString transactionId) -> QCoro::Task<QString> {
                resends_.append(roomId + u"|"_s + transactionId);
                co_await qCoro(&gate_, &QTimer::timeout);
                if (failResend_)
                    throw std::runtime_error("M_FORBIDDEN");
                co_return u"$resent"_s + QString::number(resends_.size());
            },
            [this](const QString&) { return libraryStatus_; },
        };
    }

    static matrix::Event failedEcho(matrix::Event::Status status = matrix::Event::Status::Error,
        const char* transactionId = "txn1")
    {
        nlohmann::json json{{"event_id", transactionId ? transactionId : "$id"}, {"type", "m.room.message"},
            {"sender", "@me:hs"}, {"content", {{"msgtype", "m.text"}, {"body", "hi"}}}};
        if (transactionId)
            json["unsigned"] = {{"transaction_id", transactionId}};
        return matrix::Event(json, status, u"!room:hs"_s);
    }

    void openGate()
    {
        gate_.start(0);
        QCoreApplication::processEvents();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    template <class T>
    static std::string failureOf(T& task)
    {
        try {
            runTask([](T t) -> QCoro::Task<void> { co_await t; }(task));
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    QTimer gate_;
    QStringList resends_;
    bool failResend_ = false;
    std::optional<matrix::Event::Status> libraryStatus_ = matrix::Event::Status::Error;
    MessageEventRetry retry_{library()};
};

TEST_F(EventRetry, TwoCallsWhileTheResendRunsShareItAndALaterCallStartsAnother)
{
    auto first = retry_.send(failedEcho(), [] { return true; });
    auto second = retry_.send(failedEcho(), [] { return true; });
    EXPECT_EQ(resends_, QStringList{u"!room:hs|txn1"_s});
    EXPECT_TRUE(retry_.isInFlight(u"!room:hs"_s, u"txn1"_s));
    openGate();
    EXPECT_EQ(runTask([](auto t) -> QCoro::Task<std::optional<QString>> { co_return co_await t; }(first)), u"$resent1"_s);
    EXPECT_EQ(runTask([](auto t) -> QCoro::Task<std::optional<QString>> { co_return co_await t; }(second)), u"$resent1"_s);
    EXPECT_FALSE(retry_.isInFlight(u"!room:hs"_s, u"txn1"_s));

    auto third = retry_.send(failedEcho(), [] { return true; });
    EXPECT_EQ(resends_.size(), 2);
    openGate();
    EXPECT_EQ(runTask([](auto t) -> QCoro::Task<std::optional<QString>> { co_return co_await t; }(third)), u"$resent2"_s);
}

TEST_F(EventRetry, AFailedResendReachesEveryCallerAndFreesTheKey)
{
    failResend_ = true;
    auto first = retry_.send(failedEcho(), [] { return true; });
    auto second = retry_.send(failedEcho(), [] { return true; });
    openGate();
    EXPECT_EQ(failureOf(first), "M_FORBIDDEN");
    EXPECT_EQ(failureOf(second), "M_FORBIDDEN");
    EXPECT_FALSE(retry_.isInFlight(u"!room:hs"_s, u"txn1"_s));
}

struct RefusalCase
{
    const char* name;
    bool current;
    matrix::Event::Status status;
    bool hasTransactionId;
    std::optional<matrix::Event::Status> libraryStatus;
    const char* error;
};

class EventRetryRefusal : public EventRetry, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(EventRetryRefusal, FailsWithTheStateErrorAndSendsNothing)
{
    libraryStatus_ = GetParam().libraryStatus;
    auto result = retry_.send(failedEcho(GetParam().status, GetParam().hasTransactionId ? "txn1" : nullptr),
        [current = GetParam().current] { return current; });
    EXPECT_EQ(failureOf(result), GetParam().error);
    EXPECT_TRUE(resends_.isEmpty());
    EXPECT_FALSE(retry_.isInFlight(u"!room:hs"_s, u"txn1"_s));
}

INSTANTIATE_TEST_SUITE_P(Table, EventRetryRefusal, ::testing::Values(
    RefusalCase{"StaleContext", false, matrix::Event::Status::Error, true, matrix::Event::Status::Error, "STALE_SESSION"},
    RefusalCase{"Sending", true, matrix::Event::Status::Sending, true, matrix::Event::Status::Sending, "EVENT_NOT_RETRYABLE"},
    RefusalCase{"Sent", true, matrix::Event::Status::Sent, true, matrix::Event::Status::Sent, "EVENT_NOT_RETRYABLE"},
    RefusalCase{"NoTransactionId", true, matrix::Event::Status::Error, false, matrix::Event::Status::Error, "EVENT_NOT_RETRYABLE"},
    RefusalCase{"LeftTheFailedStateMeanwhile", true, matrix::Event::Status::Error, true, matrix::Event::Status::Sending,
        "STALE_OR_NOT_FAILED"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventRetry, AContextThatGoesStaleBeforeTheResendStartsIsRefused)
{
    int asked = 0;
    auto result = retry_.send(failedEcho(), [&asked] { return ++asked == 1; });
    EXPECT_EQ(failureOf(result), "STALE_OR_NOT_FAILED");
    EXPECT_TRUE(resends_.isEmpty());
}

} // namespace
} // namespace zv
