#include "app/matrix_service_session.h"

#include "core/matrix/session/matrix_service.h"

namespace zv {

MatrixServiceSession::MatrixServiceSession(MatrixService& service, QObject* parent)
    : SessionStateSource(parent), service_(service)
{
    // Only a change of the state value re-runs the redirect; the signed-in answer changes together with it
    // (a client is signed in or dropped on the way to a new state).
    connect(&service_, &MatrixService::stateChanged, this, &SessionStateSource::stateChanged);
}

MatrixServiceState MatrixServiceSession::state() const
{
    return service_.state();
}

bool MatrixServiceSession::isLoggedIn() const
{
    return service_.isLoggedIn();
}

} // namespace zv
