#pragma once

#include "core/matrix/accounts/matrix_service_state.h"

#include <QObject>

namespace zv {

// What the shell reads of the Matrix session to choose between the sign-in screens and the signed-in
// application: the service state, whether a client is signed in, and a signal on every change of either.
// The Matrix service is reached through an adapter that implements this; the shell knows nothing else of it.
class SessionStateSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual MatrixServiceState state() const = 0;
    // A client exists and it is signed in.
    virtual bool isLoggedIn() const = 0;

signals:
    // The state or the signed-in answer changed; the router runs its redirect again.
    void stateChanged();
};

// The session as long as no Matrix service runs in the process: nobody can be signed in, so the state is
// signed out and never changes.
class SignedOutSession final : public SessionStateSource
{
    Q_OBJECT

public:
    using SessionStateSource::SessionStateSource;

    MatrixServiceState state() const override { return MatrixServiceState::loggedOut; }
    bool isLoggedIn() const override { return false; }
};

} // namespace zv
