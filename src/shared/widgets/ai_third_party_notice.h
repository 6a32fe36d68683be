#pragma once

#include "platform/prefs/preferences.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// The gate before a description leaves for the outside text-to-image service: the notice is shown until the
// signed-in user continues with "Đã hiểu, không nhắc lại" ticked, which is remembered per user on this machine.
class AiThirdPartyNotice
{
public:
    // "vanu_ai_illustration_notice_ack_v1_" + the user id, unchanged.
    static QString ackKey(const QString& userId);

    // The host shown in the notice: that of the configured outside illustration service.
    static QString serviceDomain();

    // True when the caller may send the description: at once when the user of `providers` (the client's user id,
    // "anonymous" without one) acknowledged the notice before, else after "Tiếp tục" in the notice over the window
    // of `context`. False for "Huỷ", a dismissal, or a context that is gone or hidden.
    static QCoro::Task<bool> confirmIllustration(QWidget* context, platform::state::ProviderContainer& providers);
    // The same for a given user id (none: "anonymous") and preferences store.
    static QCoro::Task<bool> confirmIllustrationFor(QWidget* context, std::optional<QString> userId,
        platform::prefs::Preferences preferences = {});
};

} // namespace zv
