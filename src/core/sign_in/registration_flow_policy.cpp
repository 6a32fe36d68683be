#include "core/sign_in/registration_flow_policy.h"

#include "core/matrix/server/uia_session_runner.h"
#include "core/sign_in/homeserver_address.h"

using namespace Qt::StringLiterals;

namespace zv {

QString toString(RegistrationMode mode)
{
    switch (mode) {
    case RegistrationMode::disabled:
        return u"RegistrationMode.disabled"_s;
    case RegistrationMode::matrixForm:
        return u"RegistrationMode.matrixForm"_s;
    case RegistrationMode::unavailable:
        return u"RegistrationMode.unavailable"_s;
    }
    return {};
}

const RegistrationDecision& RegistrationDecision::matrixForm()
{
    static const RegistrationDecision decision{RegistrationMode::matrixForm, QString()};
    return decision;
}

RegistrationDecision RegistrationFlowPolicy::decide(const HomeserverCapabilities& capabilities)
{
    if (capabilities.registrationAllowed == false) {
        const QString reason = capabilities.registrationError.value_or(QString());
        return {RegistrationMode::disabled,
            reason.isEmpty() ? u"Máy chủ này không cho phép tự đăng ký tài khoản."_s : reason};
    }
    if (capabilities.registrationAllowed == true)
        return RegistrationDecision::matrixForm();
    if (capabilities.retryAfter)
        return {RegistrationMode::unavailable, u"Máy chủ yêu cầu chờ trước khi thử đăng ký lại."_s};
    return {RegistrationMode::unavailable,
        u"Không thể xác nhận máy chủ có cho phép đăng ký hay không. Vui lòng thử lại."_s};
}

std::optional<QUrl> registrationHomeserverUri(const QString& address)
{
    QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(u"://"_s)) {
        // Plain http only for a homeserver on this machine; every other address is asked over https.
        text.prepend(isLoopbackAddress(text) ? u"http://"_s : u"https://"_s);
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> registrationStepHint(const std::vector<nlohmann::json>& flows,
    const std::optional<QUrl>& homeserver)
{
    if (flows.empty() || !homeserver)
        return std::nullopt;
    // Only the flows, without a session: the next step is what the server will ask for first.
    nlohmann::json body = nlohmann::json::object();
    body["flows"] = nlohmann::json::array();
    for (const auto& flow : flows)
        body["flows"].push_back(flow);
    switch (UiaSessionRunner::from401(*homeserver, body).nextAction.kind) {
    case UiaActionKind::waitForEmail:
        return u"Máy chủ sẽ yêu cầu xác minh email để hoàn tất đăng ký."_s;
    case UiaActionKind::registrationToken:
        return u"Máy chủ yêu cầu mã đăng ký do quản trị viên cấp."_s;
    case UiaActionKind::terms:
        return u"Máy chủ sẽ yêu cầu bạn chấp nhận điều khoản khi đăng ký."_s;
    case UiaActionKind::browserFallback:
        return u"Máy chủ yêu cầu một bước đăng ký bổ sung trong trình duyệt."_s;
    default:
        return std::nullopt;
    }
}

} // namespace zv
