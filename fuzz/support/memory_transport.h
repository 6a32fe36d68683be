#pragma once

// An HTTP transport that answers from memory, so that the product's request layer (Api, HttpClient and their
// checks of the answer) runs on whatever a target says the server answered.

#include "platform/http/http_transport.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zv::fuzz {

// Answers every request from memory: the handler gives status and body by path; unset, 200 and "{}".
class MemoryTransport : public zv::platform::http::HttpTransport
{
public:
    using Handler = std::function<std::pair<int, QByteArray>(const zv::platform::http::HttpRequest&)>;
    Handler handler;

    std::unique_ptr<zv::platform::http::HttpExchange> start(const zv::platform::http::HttpRequest& request) override
    {
        auto answer = handler ? handler(request) : std::pair<int, QByteArray>{200, QByteArrayLiteral("{}")};
        return std::make_unique<Exchange>(request.url, answer.first, std::move(answer.second));
    }

private:
    class Exchange : public zv::platform::http::HttpExchange
    {
    public:
        Exchange(QUrl url, int status, QByteArray body)
            : url_(std::move(url))
            , status_(status)
            , body_(std::move(body))
        {
        }
        QCoro::Task<zv::platform::http::HttpResponseHead> head() override
        {
            zv::platform::http::HttpResponseHead head;
            head.status = status_;
            head.url = url_;
            head.headers.set("Content-Type", "application/json");
            co_return head;
        }
        QCoro::Task<std::optional<QByteArray>> next() override
        {
            if (sent_)
                co_return std::nullopt;
            sent_ = true;
            co_return body_;
        }
        void cancel() override {}

    private:
        QUrl url_;
        int status_;
        QByteArray body_;
        bool sent_ = false;
    };
};

} // namespace zv::fuzz
