// What a run of the social service's requests watches across its waits: its client, the service and the account.
#include "core/matrix/social_service/matrix_social_service.h"

#include "platform/matrix/client/client.h"

namespace zv {

MatrixSocialService::RunWatch::RunWatch(const MatrixSocialService* service, matrix::Client* client)
    : service_(service)
    , client_(client)
    , generation_(service ? service->generation_ : 0)
    , userId_(client && client->isLogged() ? client->userId() : QString())
{
}

bool MatrixSocialService::RunWatch::holds() const
{
    return service_ && client_ && service_->generation_ == generation_ && client_->isLogged() && !userId_.isEmpty()
        && client_->userId() == userId_;
}

matrix::Client* MatrixSocialService::RunWatch::client() const
{
    return holds() ? client_.data() : nullptr;
}

std::shared_ptr<matrix::Api> MatrixSocialService::RunWatch::api() const
{
    return holds() ? client_->sharedApi() : nullptr;
}

} // namespace zv
