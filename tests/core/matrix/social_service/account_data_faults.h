#pragma once

// An interceptor for the social service's tests: while `fail` is set, account-data writes (of one type when
// given) go to the fault server, which answers 500. Every PUT is shown to onPut first.
#include "platform/http/http_interceptor.h"
#include "tests/support/fault_server.h"

#include <QString>

namespace zv::test {

class AccountDataWriteFaults : public platform::http::HttpInterceptor
{
public:
    explicit AccountDataWriteFaults(FaultServer& server, QString type = {}) : server_(server), type_(std::move(type)) {}
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (request.method == "PUT") {
            const QString path = request.url.path();
            onPut(path);
            if (fail && path.contains(QStringLiteral("/account_data/") + type_))
                request.url = server_.url(QStringLiteral("/account_data"));
        }
        co_return platform::http::HttpDecision::proceed();
    }
    bool fail = false;

protected:
    virtual void onPut(const QString& path) { (void)path; }

private:
    FaultServer& server_;
    QString type_;
};

} // namespace zv::test
