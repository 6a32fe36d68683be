#include "platform/http/http_interceptor.h"

namespace zv::platform::http {

QCoro::Task<HttpDecision> HttpInterceptor::beforeSend(HttpRequest&)
{
    co_return HttpDecision::proceed();
}

QCoro::Task<void> HttpInterceptor::afterHeaders(const HttpRequest&, HttpStreamedResponse&)
{
    co_return;
}

void HttpInterceptor::onFailure(const HttpRequest&, std::exception_ptr)
{
}

} // namespace zv::platform::http
