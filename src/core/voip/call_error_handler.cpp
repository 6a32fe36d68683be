#include "core/voip/call_error_handler.h"

#include <QStringList>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool containsAny(const QString& lower, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (lower.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

struct Signals
{
    bool camera;
    bool microphone;
    bool busy;
    bool denied;
    bool network;
    bool notFound;
};

Signals signalsOf(const QString& raw)
{
    const QString lower = raw.toLower();
    return Signals{
        containsAny(lower, {"camera", "video", "cam:"}),
        containsAny(lower, {"micro", "audio", "mic "}),
        containsAny(lower, {"notreadableerror", "trackstartfailed", "could not start"}),
        containsAny(lower, {"notallowederror", "securityerror", "permissiondenied", "permission", "denied"}),
        containsAny(lower, {"ice_failed", "ice connection failed", "connection failed", "socketexception", "network"}),
        containsAny(lower, {"notfounderror", "devices not found", "device not found", "requested device"}),
    };
}

} // namespace

QString CallErrorHandler::rawText(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what()).trimmed();
        return message.isEmpty() ? QString() : u"Exception: "_s + message;
    } catch (...) {
        return {};
    }
}

QString CallErrorHandler::formatErrorText(const QString& rawInput)
{
    const QString raw = rawInput.trimmed();
    if (raw.isEmpty())
        return u"Lỗi thiết lập cuộc gọi: Không xác định được nguyên nhân."_s;
    const Signals s = signalsOf(raw);
    if (s.denied && s.camera)
        return u"Không thể truy cập Máy ảnh. Vui lòng cấp quyền Máy ảnh trong Cài đặt."_s;
    if (s.denied)
        return u"Không thể truy cập Micrô. Vui lòng cấp quyền Micrô trong Cài đặt để gọi."_s;
    if (s.busy)
        return u"Thiết bị Micrô hoặc Máy ảnh đang bị ứng dụng khác sử dụng."_s;
    if (s.notFound)
        return u"Không tìm thấy thiết bị Micrô hoặc Máy ảnh trên máy."_s;
    if (s.network)
        return u"Lỗi kết nối mạng khi thiết lập cuộc gọi. Vui lòng kiểm tra lại đường truyền."_s;
    return u"Lỗi thiết lập cuộc gọi: "_s + raw;
}

bool CallErrorHandler::isCameraPermissionErrorText(const QString& rawInput)
{
    const QString raw = rawInput.trimmed();
    if (raw.isEmpty())
        return false;
    const Signals s = signalsOf(raw);
    return s.camera && (s.denied || s.busy);
}

bool CallErrorHandler::isMicrophonePermissionErrorText(const QString& rawInput)
{
    const QString raw = rawInput.trimmed();
    if (raw.isEmpty())
        return false;
    const Signals s = signalsOf(raw);
    if (!s.denied && !s.busy)
        return false;
    return s.microphone || !s.camera;
}

QString CallErrorHandler::formatError(const std::exception_ptr& error)
{
    return formatErrorText(rawText(error));
}

bool CallErrorHandler::isCameraPermissionError(const std::exception_ptr& error)
{
    return isCameraPermissionErrorText(rawText(error));
}

bool CallErrorHandler::isMicrophonePermissionError(const std::exception_ptr& error)
{
    return isMicrophonePermissionErrorText(rawText(error));
}

} // namespace zv
