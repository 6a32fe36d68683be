#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace zv {

// The single sign-ons this process started and still waits for. Starting one gives a fresh one-time state
// that travels with the sign-on and comes back in the callback link; a login token in a link is accepted only
// when the link carries the state of a waiting sign-on, and only for the homeserver that sign-on started with.
// A state is good for one callback: claiming it removes it.
class PendingSignOns
{
public:
    // Records a sign-on to `homeserverUrl` and returns its one-time state (64 hex characters from the
    // system's random source).
    QString begin(const QString& homeserverUrl);

    // The homeserver of the waiting sign-on whose state is `state`, which stops waiting; none when no
    // sign-on waits with that state (never started, already claimed or cancelled).
    std::optional<QString> claim(const QString& state);

    // The sign-on with this state no longer waits (the user cancelled it or it timed out).
    void cancel(const QString& state);

    bool isWaiting() const { return !homeserversByState_.isEmpty(); }

private:
    QMap<QString, QString> homeserversByState_;
};

} // namespace zv
