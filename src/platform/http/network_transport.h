#pragma once

#include "platform/http/http_transport.h"

#include <memory>

class QNetworkAccessManager;

namespace zv::platform::http {

// The transport over QNetworkAccessManager. It keeps Qt from following redirects (HttpClient does that with
// its own rules) and bounds the read buffer of each reply, so a body nobody reads holds the transfer instead of
// filling memory. Only http and https URLs are sent.
class NetworkTransport final : public HttpTransport
{
public:
    NetworkTransport();
    ~NetworkTransport() override;

    std::unique_ptr<HttpExchange> start(const HttpRequest& request) override;

private:
    // Shared with each exchange, so a transfer under way survives the transport (and its client).
    std::shared_ptr<QNetworkAccessManager> manager_;
};

} // namespace zv::platform::http
