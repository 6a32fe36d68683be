#pragma once

#include "app/session_state_source.h"

namespace zv {

class MatrixService;

// The shell's view of the process-wide Matrix service: its state, whether a client is signed in, and a change
// signal on every state change, so the router's redirect follows sign-in, restore, switching and sign-out.
class MatrixServiceSession final : public SessionStateSource
{
    Q_OBJECT

public:
    explicit MatrixServiceSession(MatrixService& service, QObject* parent = nullptr);

    MatrixServiceState state() const override;
    bool isLoggedIn() const override;

private:
    MatrixService& service_;
};

} // namespace zv
