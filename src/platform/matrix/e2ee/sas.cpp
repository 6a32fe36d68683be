#include "platform/matrix/e2ee/sas.h"

#include "platform/matrix/e2ee/olm_support.h"

#include <olm/sas.h>

namespace matrix::e2ee {

using detail::failed;

namespace {

OlmSAS* sasOf(const std::unique_ptr<detail::OlmObject>& object)
{
    return object->as<OlmSAS>();
}

using MacFunction = std::size_t (*)(OlmSAS*, const void*, std::size_t, const void*, std::size_t, void*, std::size_t);

QString mac(OlmSAS* sas, MacFunction function, const char* operation, QByteArrayView input, QByteArrayView info)
{
    if (!olm_sas_is_their_key_set(sas))
        detail::throwInvalid(operation, "the other side's key is not set");
    QByteArray output(static_cast<qsizetype>(olm_sas_mac_length(sas)), Qt::Uninitialized);
    if (failed(function(sas, input.data(), input.size(), info.data(), info.size(), output.data(), output.size())))
        detail::throwOlmError(operation, olm_sas_last_error(sas));
    return detail::asciiText(output);
}

} // namespace

Sas::Sas()
    : object_(std::make_unique<detail::OlmObject>(olm_sas_size(), &olm_sas, &olm_clear_sas))
{
    auto* sas = sasOf(object_);
    detail::RandomBuffer random(olm_create_sas_random_length(sas));
    if (failed(olm_create_sas(sas, random.data(), random.size())))
        detail::throwOlmError("olm_create_sas", olm_sas_last_error(sas));
    QByteArray key(static_cast<qsizetype>(olm_sas_pubkey_length(sas)), Qt::Uninitialized);
    if (failed(olm_sas_get_pubkey(sas, key.data(), key.size())))
        detail::throwOlmError("olm_sas_get_pubkey", olm_sas_last_error(sas));
    publicKey_ = detail::asciiText(key);
}

Sas::~Sas() = default;
Sas::Sas(Sas&&) noexcept = default;
Sas& Sas::operator=(Sas&&) noexcept = default;

void Sas::setTheirPublicKey(const QString& theirPublicKey)
{
    auto* sas = sasOf(object_);
    QByteArray key = theirPublicKey.toLatin1();
    if (!detail::isPublicKeyText(theirPublicKey))
        throw E2eeError(E2eeErrorCode::BadKey, "Sas: the other side's key is not a Curve25519 public key");
    if (failed(olm_sas_set_their_key(sas, key.data(), key.size())))
        throw E2eeError(E2eeErrorCode::BadKey, "Sas: the other side's key is not a Curve25519 public key");
}

bool Sas::hasTheirPublicKey() const
{
    return olm_sas_is_their_key_set(sasOf(object_)) != 0;
}

QByteArray Sas::generateBytes(QByteArrayView info, qsizetype count) const
{
    auto* sas = sasOf(object_);
    if (count <= 0)
        detail::throwInvalid("Sas::generateBytes", "the byte count must be positive");
    if (!olm_sas_is_their_key_set(sas))
        detail::throwInvalid("Sas::generateBytes", "the other side's key is not set");
    QByteArray output(count, Qt::Uninitialized);
    if (failed(olm_sas_generate_bytes(sas, info.data(), info.size(), output.data(), output.size())))
        detail::throwOlmError("olm_sas_generate_bytes", olm_sas_last_error(sas));
    return output;
}

QString Sas::calculateMac(QByteArrayView input, QByteArrayView info) const
{
    return mac(sasOf(object_), &olm_sas_calculate_mac_fixed_base64, "olm_sas_calculate_mac_fixed_base64", input,
               info);
}

QString Sas::calculateMacLongKdf(QByteArrayView input, QByteArrayView info) const
{
    return mac(sasOf(object_), &olm_sas_calculate_mac_long_kdf, "olm_sas_calculate_mac_long_kdf", input, info);
}

} // namespace matrix::e2ee
