#include "core/matrix/rooms/room_personal_actions.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#include "core/matrix/rooms/room_texts.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/server/error_description.h"
#include "core/reminders/task_reminder_service.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>


using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kAttachedMessage = u"Tin nhắn đính kèm"_s;
constexpr qsizetype kMaxSnippet = 90;
constexpr qsizetype kCutSnippet = 87;
// How long a save waits for the personal room's encryption to come back by sync.
constexpr std::chrono::seconds kPersonalRoomEncryptionWait{20};

void personalLog(const QString& line)
{
    qDebug().noquote() << line;
}

QString senderOrDefault(const QString& senderName)
{
    if (senderName.isEmpty())
        return u"Tin nhắn"_s;
    return senderName;
}

QString orDefault(const std::optional<QString>& value, const QString& fallback)
{
    if (!value || value->isEmpty())
        return fallback;
    return *value;
}

QString withUrl(const QString& text, const std::optional<QString>& url)
{
    if (!url)
        return text;
    return text + u"\n"_s + *url;
}

// The word of a media kind in the log line of a failed copy.
QString mediaWord(MessageType type)
{
    switch (type) {
    case MessageType::image:
        return u"image"_s;
    case MessageType::video:
        return u"video"_s;
    case MessageType::audio:
        return u"audio"_s;
    default:
        return u"file"_s;
    }
}

} // namespace

RoomPersonalActions::RoomPersonalActions(MatrixRoomServiceImpl& service) : service_(service) {}

QString RoomPersonalActions::reminderSnippet(const QString& body)
{
    static const QRegularExpression tags(u"<[^>]+>"_s);
    static const QRegularExpression lineBreaks(u"\r\n|\r|\n"_s);
    QString text = cleanQuoteFallback(body);
    text.remove(tags);
    text.replace(lineBreaks, u" "_s);
    text = text.trimmed();
    if (text.isEmpty())
        return kAttachedMessage;
    if (text.size() > kMaxSnippet)
        return text.left(kCutSnippet) + u"..."_s;
    return text;
}

QString RoomPersonalActions::savedMediaFallbackText(const TimelineMessage& message, const QString& label,
    const std::optional<QString>& mediaHttpUrl)
{
    const QString head = label + u":\n"_s;
    switch (message.type) {
    case MessageType::image:
        if (!mediaHttpUrl)
            return head + u"🖼️ [Hình ảnh]"_s;
        return head + u"🖼️ [Hình ảnh: "_s + orDefault(message.body, u"Ảnh"_s) + u"]\n"_s + *mediaHttpUrl;
    case MessageType::video:
        if (!mediaHttpUrl)
            return head + u"🎥 [Video]"_s;
        return head + u"🎥 [Video: "_s + orDefault(message.filename, u"Video"_s) + u"]\n"_s + *mediaHttpUrl;
    case MessageType::audio:
        return withUrl(head + u"🎙️ [Tin nhắn thoại]"_s, mediaHttpUrl);
    case MessageType::file:
        return withUrl(head + u"📎 [Tệp đính kèm: "_s + orDefault(message.filename, u"Tài liệu"_s) + u"]"_s,
            mediaHttpUrl);
    default:
        return {};
    }
}

bool RoomPersonalActions::isEncryptedMessage(const QString& roomId, const TimelineMessage& message) const
{
    if (message.isEncrypted)
        return true;
    auto* client = service_.clientOrNull();
    if (!client)
        return false;
    const auto room = client->room(roomId);
    return room && room->isEncrypted();
}

QCoro::Task<std::optional<PersonalMessageReminder>> RoomPersonalActions::addPersonalMessageReminder(
    TimelineMessage message, QDateTime remindAt, QString roomId)
{
    auto adding = addPersonalMessageReminderWithOutcome(std::move(message), std::move(remindAt), std::move(roomId));
    std::optional<ReminderAdded> added = co_await std::move(adding);
    if (!added)
        co_return std::nullopt;
    co_return added->reminder;
}

QCoro::Task<std::optional<RoomPersonalActions::ReminderAdded>> RoomPersonalActions::addPersonalMessageReminderWithOutcome(
    TimelineMessage message, QDateTime remindAt, QString roomId)
{
    if (!service_.isLoggedIn())
        co_return std::nullopt;
    PersonalMessageReminder reminder;
    reminder.id = u"rem_"_s + message.eventId + u"_"_s + QString::number(remindAt.toMSecsSinceEpoch());
    reminder.roomId = roomId;
    reminder.eventId = message.eventId;
    reminder.senderName = senderOrDefault(message.senderName);
    reminder.snippet = reminderSnippet(message.body);
    reminder.remindAt = remindAt;
    reminder.createdAt = service_.clock().now();

    // Account data is readable by the server: an encrypted room's text stays out of it.
    PersonalMessageReminder stored = reminder;
    if (isEncryptedMessage(roomId, message))
        stored.snippet = kAttachedMessage;

    RoomTasksAndReminders& tasks = service_.tasks();
    TaskReminderService& reminders = tasks.reminders();
    std::vector<PersonalMessageReminder> list{stored};
    for (const PersonalMessageReminder& earlier : tasks.getPersonalReminders()) {
        if (earlier.eventId != message.eventId) {
            list.push_back(earlier);
            continue;
        }
        // The reminder this one replaces must not fire any more.
        if (earlier.id != reminder.id)
            reminders.cancelReminder(u"msg:"_s + earlier.id);
    }
    if (list.size() > static_cast<size_t>(kMaxReminders))
        list.resize(kMaxReminders);
    tasks.replacePersonalRemindersCache(list);
    reminders.schedulePersonalReminder(reminder);

    std::exception_ptr failure;
    try {
        auto storing = storeReminders(std::move(list));
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        personalLog(u"⚠️ Không lưu được nhắc hẹn cá nhân lên Account Data: "_s + server_detail::errorText(failure));
        tasks.forgetOwnWrites(RoomTasksAndReminders::kRemindersType);
    }
    ReminderAdded added;
    added.reminder = reminder;
    added.storedOnAccount = !failure;
    co_return added;
}

QCoro::Task<void> RoomPersonalActions::storeReminders(std::vector<PersonalMessageReminder> list)
{
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const PersonalMessageReminder& reminder : list)
        entries.push_back(reminder.toJson());
    auto writing = service_.tasks().writeAccountList(RoomTasksAndReminders::kRemindersType, std::move(entries));
    co_await std::move(writing);
}

QCoro::Task<void> RoomPersonalActions::encryptPersonalRoom(QString personalRoomId)
{
    const auto encryptedAndJoined = [](const matrix::Room& room) {
        return room.isEncrypted() && room.membership() == matrix::Membership::Join;
    };
    matrix::Client& client = service_.client();
    if (const auto room = client.room(personalRoomId); room && encryptedAndJoined(*room))
        co_return;
    std::exception_ptr failure;
    bool encrypted = false;
    try {
        nlohmann::ordered_json content{{"algorithm", "m.megolm.v1.aes-sha2"}};
        auto putting = matrix::putStateEvent(client.api(), personalRoomId, u"m.room.encryption"_s, QString(),
            std::move(content));
        co_await std::move(putting);
        // The sender encrypts only for a room it holds as encrypted: the state must have come back by sync.
        auto waiting = client.waitForRoom(personalRoomId, encryptedAndJoined, kPersonalRoomEncryptionWait);
        encrypted = co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (encrypted)
        co_return;
    if (failure)
        personalLog(u"⚠️ Could not turn on encryption in the personal room: "_s + server_detail::errorText(failure));
    throw MatrixServiceError(
        u"Không thể bật mã hóa cho Cloud của tôi, nên tin nhắn của phòng được mã hóa chưa được lưu."_s,
        QString::fromLatin1(kPersonalRoomNotEncrypted), failure);
}

QCoro::Task<QString> RoomPersonalActions::saveMessageToPersonalVault(QString roomId, TimelineMessage message)
{
    auto lookup = service_.creation().getOrCreateSelfChatRoom();
    const QString personalRoomId = co_await std::move(lookup);
    if (isEncryptedMessage(roomId, message)) {
        auto securing = encryptPersonalRoom(personalRoomId);
        co_await std::move(securing);
    }
    const QString label = u"📌 [Lưu từ "_s + senderOrDefault(message.senderName) + u"]"_s;

    QString text;
    if (RoomSends::isResendableMedia(message.type)) {
        bool copied = false;
        std::exception_ptr failure;
        try {
            QString source = roomId;
            QString target = personalRoomId;
            TimelineMessage copy = message;
            QString caption = label;
            auto resending = service_.sends().resendMedia(std::move(source), std::move(target), std::move(copy),
                std::move(caption));
            co_await std::move(resending);
            copied = true;
        } catch (const ForwardingError&) {
            // No bytes to copy: the text below names the media instead.
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            personalLog(u"⚠️ Error saving "_s + mediaWord(message.type) + u" bytes to cloud: "_s
                + server_detail::errorText(failure));
        }
        if (copied) {
            service_.emitRoomList(true);
            service_.timelines().emitTimeline(personalRoomId);
            co_return personalRoomId;
        }
        std::optional<QString> url;
        if (message.mediaUrl && !message.mediaUrl->isEmpty())
            url = service_.mxcToHttpUrl(*message.mediaUrl);
        text = savedMediaFallbackText(message, label, url);
    } else if (message.body.isEmpty()) {
        text = u"📌 [Đã lưu tin nhắn từ "_s + senderOrDefault(message.senderName) + u"]"_s;
    } else {
        text = label + u":\n"_s + message.body;
    }
    QString target = personalRoomId;
    auto sending = service_.sends().sendTextMessage(std::move(target), std::move(text));
    co_await std::move(sending);
    service_.emitRoomList(true);
    service_.timelines().emitTimeline(personalRoomId);
    co_return personalRoomId;
}

} // namespace zv
