#include "core/matrix/accounts/account_identity.h"

#include "platform/crypto/sha256.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

QString accountIdentity(const QString& userId)
{
    static const QRegularExpression leadingAtSigns(u"^@+"_s);
    return u'@' + userId.trimmed().remove(leadingAtSigns);
}

QString collisionSuffix(const QString& identity)
{
    const QByteArray digest = platform::crypto::sha256(identity.toUtf8());
    return u'_' + QString::fromLatin1(digest.toHex().left(8));
}

} // namespace zv
