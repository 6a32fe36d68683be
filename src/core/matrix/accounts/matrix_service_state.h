#pragma once

#include <QString>

namespace zv {

// The session states of the Matrix service.
enum class MatrixServiceState { uninitialized, initializing, loggedOut, loggingIn, loggedIn, syncing, error };

// "MatrixServiceState." and the value's name ("MatrixServiceState.loggedIn"): the form state-change log lines
// carry.
QString toString(MatrixServiceState state);

} // namespace zv
