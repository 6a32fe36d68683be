#include "core/matrix/crypto/verification/verification_send_guard.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv {

namespace {

// A ciphertext map some device can open: at least one entry whose "body" is a non-empty text.
bool holdsCiphertext(const json& message)
{
    if (!message.is_object())
        return false;
    const auto ciphertext = message.find("ciphertext");
    if (ciphertext == message.end() || !ciphertext->is_object() || ciphertext->empty())
        return false;
    for (const auto& [key, value] : ciphertext->items()) {
        if (!value.is_object())
            continue;
        const auto body = value.find("body");
        if (body != value.end() && body->is_string() && !body->get_ref<const std::string&>().empty())
            return true;
    }
    return false;
}

} // namespace

QVariant BoundVerificationSendGuard::contextFor(std::shared_ptr<VerificationSendBinding> binding)
{
    return QVariant::fromValue(VerificationSendContext{std::move(binding)});
}

std::shared_ptr<VerificationSendBinding> BoundVerificationSendGuard::bindingOf(
    const platform::http::HttpRequest& request)
{
    if (!request.context.canConvert<VerificationSendContext>())
        return nullptr;
    return request.context.value<VerificationSendContext>().binding;
}

bool BoundVerificationSendGuard::isEncryptedToDevicePath(const QString& path)
{
    static const QRegularExpression pattern(
        u"^(?:/_matrix/client/[^/]+)?/sendToDevice/m\\.room\\.encrypted/[^/]+$"_s);
    return pattern.match(path).hasMatch();
}

bool BoundVerificationSendGuard::requiresCheck(const platform::http::HttpRequest& request) const
{
    return bindingOf(request) && isEncryptedToDevicePath(request.url.path());
}

bool BoundVerificationSendGuard::allows(const platform::http::HttpRequest& request, const QString& body) const
{
    if (!requiresCheck(request))
        return true;
    const auto binding = bindingOf(request);
    if (!binding->active || (binding->isCurrent && !binding->isCurrent()))
        return false;
    const json parsed = json::parse(body.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    const auto messages = parsed.find("messages");
    if (messages == parsed.end() || !messages->is_object())
        return false;
    const auto entry = messages->find(binding->userId.toStdString());
    if (entry == messages->end() || !entry->is_object())
        return false;
    const std::string device = binding->deviceId.toStdString();
    // A continuation may also write to the user's other devices; only the target's message is checked.
    if (binding->resumed && !entry->contains(device))
        return true;
    binding->guardedPaths.insert(request.url.path());
    const auto message = entry->find(device);
    return message != entry->end() && holdsCiphertext(*message);
}

void BoundVerificationSendGuard::accepted(const platform::http::HttpRequest& request, int statusCode)
{
    const QString path = request.url.path();
    if (!path.contains(u"/sendToDevice/m.room.encrypted/"_s) || statusCode < 200 || statusCode > 299)
        return;
    const auto binding = bindingOf(request);
    if (!binding)
        return;
    if (binding->resumed && !binding->guardedPaths.contains(path))
        return;
    binding->sendAccepted = true;
}

} // namespace zv
