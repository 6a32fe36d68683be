#include "core/connectivity/connection_status.h"

using namespace Qt::StringLiterals;

namespace zv {

const ConnectionStatus& ConnectionStatus::online()
{
    static const ConnectionStatus status;
    return status;
}

QString ConnectionStatus::message() const
{
    return quality == ConnectionQuality::online ? u"Đã kết nối"_s : u"Mất kết nối tới máy chủ i-Zentrivo"_s;
}

QString ConnectionStatus::hint() const
{
    if (quality == ConnectionQuality::online)
        return {};
    QString text = u"Đang thử kết nối lại"_s;
    if (failureCount >= 1)
        text += u" (lần %1)"_s.arg(failureCount);
    return text + u"..."_s;
}

size_t qHash(const ConnectionStatus& status, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(status.quality), status.detail.value_or(QString()),
        status.detail.has_value(), status.failureCount);
}

} // namespace zv
