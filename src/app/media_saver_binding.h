#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace zv {

class MatrixRoomServiceImpl;
class MatrixService;

// Binds the process-wide media saver and the shared widgets' media session to the signed-in session: the room
// service's attachment bytes and the homeserver, token and user of the account signed in now. Each account
// session gets objects of its own; once that session ends (sign-out, account switch) they answer nothing, and
// at sign-out the saver is unbound and the previous user's share folder removed. Unbinds when destroyed.
// Main thread only.
class MediaSaverBinding : public QObject
{
    Q_OBJECT

public:
    // `rooms` may be null: the saver then gets no attachment bytes from the room service.
    MediaSaverBinding(MatrixService& matrix, MatrixRoomServiceImpl* rooms, QObject* parent = nullptr);
    ~MediaSaverBinding() override;

private:
    void follow();
    void unbind();

    QPointer<MatrixService> matrix_;
    QPointer<MatrixRoomServiceImpl> rooms_;
    std::optional<QString> boundUser_;
    qint64 boundGeneration_ = -1;
};

} // namespace zv
