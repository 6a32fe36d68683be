#pragma once

#include <QString>

namespace zv {

// The outside services a contact value or a shared location opens, as the deployment's build settings name
// them (host names without a scheme; links are always https).
class ContactLinkHosts
{
public:
    ContactLinkHosts() = delete;

    // The map service that searches an address or a coordinate ("/maps/search/?api=1&query=...").
    static QString mapsHost();
    // "https://" followed by mapsHost().
    static QString mapsBaseUrl();
    // WhatsApp's click-to-chat links ("/<digits>").
    static QString whatsAppHost();
    // The Quenta messenger's chat links ("/<digits>").
    static QString quentaHost();
};

} // namespace zv
