#pragma once

#include <QPointer>
#include <QString>

#include <optional>

namespace matrix {
class Client;
}

namespace zv {

class MatrixService;

// What a screen notes when the user starts a media send (before any picker, preview or compression) and
// checks after every wait, so that nothing is sent into another account's session. Immutable.
class MediaSendIntent
{
public:
    static MediaSendIntent capture(const MatrixService& service, std::optional<QString> userId, QString roomId);

    // True while the Matrix service still runs the same session generation with the very client noted and the
    // given user is the one noted (two absent users are equal). The room takes no part.
    bool isCurrent(const MatrixService& service, const std::optional<QString>& userId) const;

    qint64 sessionGeneration() const { return sessionGeneration_; }
    // Out of line: its callers need not know the client's type.
    matrix::Client* client() const;
    const std::optional<QString>& userId() const { return userId_; }
    const QString& roomId() const { return roomId_; }

private:
    MediaSendIntent(qint64 generation, matrix::Client* client, std::optional<QString> userId, QString roomId);

    qint64 sessionGeneration_ = 0;
    // Null when the service had no client, or once that client is gone.
    QPointer<matrix::Client> client_;
    std::optional<QString> userId_;
    QString roomId_;
};

} // namespace zv
