#pragma once

#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/social_service_util.h"
#include "platform/matrix/api/matrix_exception.h"

namespace matrix {
class Client;
}

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

// What publishing and commenting share: local ids and the refusal a failed redaction becomes.
namespace zv::socialservice {

// The refusals publishing and commenting share.
inline const QString kNotSignedInMessage = QStringLiteral("Người dùng chưa đăng nhập Matrix.");
inline const QString kPostingRestrictedMessage = QStringLiteral(
    "Tài khoản của bạn hiện đang bị hạn chế quyền đăng bài trên Mạng xã hội nội bộ bởi Quản trị viên Hệ thống.");

// A stable, non-negative hash of a text (FNV-1a over its UTF-8 bytes, 31 bits), the same in every run.
inline qint64 stableTextHash(const QString& text)
{
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return static_cast<qint64>(hash & 0x7fffffffu);
}

// "<prefix>_<milliseconds>_<hash of the user id>": the id of content kept only in account data.
inline QString localContentId(const QString& prefix, qint64 milliseconds, const QString& userId)
{
    return prefix + u'_' + QString::number(milliseconds) + u'_' + QString::number(stableTextHash(userId));
}

// A failure of a deletion as the user reads it: a refusal passes unchanged; the server's M_FORBIDDEN and
// M_NOT_FOUND keep their meaning after serverPrefix and the server's message; anything else is a network error
// after otherPrefix. The failure is the cause.
inline SocialDeletionException deletionFailure(const std::exception_ptr& error, const QString& serverPrefix,
    const QString& otherPrefix)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocialDeletionException& refusal) {
        return refusal;
    } catch (const matrix::MatrixException& server) {
        SocialDeletionErrorCode code = SocialDeletionErrorCode::networkError;
        if (server.is("M_FORBIDDEN"))
            code = SocialDeletionErrorCode::forbidden;
        else if (server.is("M_NOT_FOUND"))
            code = SocialDeletionErrorCode::eventNotFound;
        return SocialDeletionException(code, serverPrefix + server.error(), error);
    } catch (...) {
        return SocialDeletionException(SocialDeletionErrorCode::networkError, otherPrefix + errorText(error), error);
    }
}

// Redacts the user's own event with `reason`: the redaction's id. An event another user sent is refused as
// forbidden with othersMessage (a failed fetch leaves the judgement to the server); a failure comes out as
// deletionFailure makes it with the two prefixes.
QCoro::Task<QString> redactOwnEvent(QPointer<matrix::Client> client, QString roomId, QString eventId, QString reason,
    QString othersMessage, QString serverPrefix, QString otherPrefix);

} // namespace zv::socialservice
