#pragma once

// The signed-out session the reset screens run on: a real Matrix service, initialised with no account, whose
// client's HTTP layer carries the reset requests; every request it sends is recorded.

#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "tests/features/registration/account_session.h"
#include "tests/support/run_task.h"

#include <QList>

#include <gtest/gtest.h>

namespace zv::test {

struct SentRequest {
    QByteArray method;
    QUrl url;
    bool authorized = false;
    nlohmann::json body;
};

class RecordingInterceptor final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        SentRequest sent{request.method, request.url, request.headers.contains("Authorization"), nullptr};
        if (!request.body.isEmpty())
            sent.body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
        sent_.append(sent);
        co_return platform::http::HttpDecision::proceed();
    }

    QList<SentRequest> sent_;
};

struct ResetSession : AccountSession {
    ResetSession()
    {
        runTask(service->initialize());
        EXPECT_EQ(service->state(), MatrixServiceState::loggedOut);
        EXPECT_NE(service->currentClient(), nullptr);
        if (service->currentClient())
            service->currentClient()->httpClient()->addInterceptor(recorder);
    }

    const QList<SentRequest>& sent() const { return recorder->sent_; }

    std::shared_ptr<RecordingInterceptor> recorder = std::make_shared<RecordingInterceptor>();
};

} // namespace zv::test
