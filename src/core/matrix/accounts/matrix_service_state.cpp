#include "core/matrix/accounts/matrix_service_state.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString nameOf(MatrixServiceState state)
{
    switch (state) {
    case MatrixServiceState::uninitialized:
        return u"uninitialized"_s;
    case MatrixServiceState::initializing:
        return u"initializing"_s;
    case MatrixServiceState::loggedOut:
        return u"loggedOut"_s;
    case MatrixServiceState::loggingIn:
        return u"loggingIn"_s;
    case MatrixServiceState::loggedIn:
        return u"loggedIn"_s;
    case MatrixServiceState::syncing:
        return u"syncing"_s;
    case MatrixServiceState::error:
        return u"error"_s;
    }
    return u"error"_s;
}

} // namespace

QString toString(MatrixServiceState state)
{
    return u"MatrixServiceState."_s + nameOf(state);
}

} // namespace zv
