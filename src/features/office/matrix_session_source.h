#pragma once

#include <QObject>
#include <QString>

namespace zv {

// What the office entry reads of the Matrix service: the homeserver address and the signed-in user id of its
// client, and a signal on every state change of the service. The application connects it to the Matrix
// service; without one nobody is signed in.
class MatrixSessionSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Empty when there is no client or no address.
    virtual QString homeserverUrl() const = 0;
    // Empty when there is no client or nobody is signed in.
    virtual QString userId() const = 0;

signals:
    void stateChanged();
};

} // namespace zv
