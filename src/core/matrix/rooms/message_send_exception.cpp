#include "core/matrix/rooms/message_send_exception.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

MessageSendException::MessageSendException(QString message, std::optional<QString> code, std::exception_ptr cause)
    : message_(std::move(message))
    , code_(std::move(code))
    , cause_(std::move(cause))
    , what_((code_ ? *code_ + u": "_s + message_ : message_).toStdString())
{
}

MessageSendException MessageSendException::peerInactive()
{
    return MessageSendException(u"Không thể gửi tin nhắn tới tài khoản không hoạt động."_s, u"PEER_INACTIVE"_s);
}

MessageSendException MessageSendException::roomNotFound()
{
    return MessageSendException(u"Không tìm thấy phòng chat. Vui lòng tải lại ứng dụng."_s, u"ROOM_NOT_FOUND"_s);
}

MessageSendException MessageSendException::roomNotFoundShort()
{
    return MessageSendException(u"Không tìm thấy phòng chat."_s, u"ROOM_NOT_FOUND"_s);
}

MessageSendException MessageSendException::encryptionNotReady()
{
    return MessageSendException(u"Mã hóa chưa sẵn sàng; nội dung được giữ."_s, u"ENCRYPTION_NOT_READY"_s);
}

MessageSendException MessageSendException::sendPending()
{
    return MessageSendException(u"Tin nhắn trước vẫn đang được xử lý. Vui lòng chờ xác nhận."_s, u"SEND_PENDING"_s);
}

MessageSendException MessageSendException::sendTimeout()
{
    return MessageSendException(
        u"Chưa xác định được kết quả gửi. Tin nhắn có thể vẫn được gửi; vui lòng chờ xác nhận."_s,
        u"SEND_TIMEOUT"_s);
}

MessageSendException MessageSendException::invalidReplyUnconfirmed()
{
    return MessageSendException(u"Trích dẫn chưa được máy chủ xác nhận; nội dung được giữ."_s, u"INVALID_REPLY"_s);
}

MessageSendException MessageSendException::invalidReplyUnusable()
{
    return MessageSendException(u"Không thể trích dẫn tin nhắn này; nội dung được giữ."_s, u"INVALID_REPLY"_s);
}

MessageSendException MessageSendException::sendReturnedNull()
{
    return MessageSendException(describeSendFailure(std::optional<QString>()), u"SEND_RETURNED_NULL"_s);
}

QString describeSendFailure(const std::optional<QString>& errorText)
{
    struct Rule
    {
        std::array<QStringView, 6> needles;
        QStringView message;
    };
    static const std::array<Rule, 5> rules{{
        {{u"m_forbidden", u"403"}, u"Bạn không có quyền gửi tin nhắn trong phòng này."},
        {{u"m_limit_exceeded", u"429"}, u"Bạn đang gửi quá nhanh. Vui lòng thử lại sau giây lát."},
        {{u"m_too_large", u"413"}, u"Nội dung tin nhắn vượt quá giới hạn cho phép của máy chủ."},
        {{u"m_unknown_token", u"401"}, u"Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại."},
        {{u"socket", u"network", u"timeout", u"connection", u"failed host lookup", u"xmlhttprequest"},
            u"Mất kết nối tới máy chủ. Tin nhắn chưa được gửi đi."},
    }};
    const QString text = errorText.value_or(QString()).toLower();
    // A status code counts only as a number of its own: the text of a failed request also names its address,
    // whose port or transaction id may hold the same digits ("127.0.0.1:45413", "send/m1735403...").
    const auto containsNeedle = [&text](QStringView needle) {
        const bool numeric = needle.front().isDigit();
        for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
            if (!numeric)
                return true;
            const qsizetype after = at + needle.size();
            if ((at == 0 || !text.at(at - 1).isDigit()) && (after == text.size() || !text.at(after).isDigit()))
                return true;
        }
        return false;
    };
    for (const Rule& rule : rules) {
        for (QStringView needle : rule.needles) {
            if (!needle.isEmpty() && containsNeedle(needle))
                return rule.message.toString();
        }
    }
    if (!errorText)
        return u"Máy chủ không phản hồi. Tin nhắn chưa được gửi đi."_s;
    return u"Không gửi được tin nhắn. Vui lòng thử lại."_s;
}

QString describeSendFailure(const std::exception_ptr& error)
{
    if (!error)
        return describeSendFailure(std::optional<QString>());
    try {
        std::rethrow_exception(error);
    } catch (const MessageSendException& e) {
        return describeSendFailure(std::optional<QString>(e.message()));
    } catch (const std::exception& e) {
        return describeSendFailure(std::optional<QString>(QString::fromUtf8(e.what())));
    } catch (...) {
        return describeSendFailure(std::optional<QString>(QString()));
    }
}

QString requireSentEvent(const std::optional<QString>& eventId)
{
    if (!eventId || eventId->isEmpty())
        throw MessageSendException::sendReturnedNull();
    return *eventId;
}

} // namespace zv
