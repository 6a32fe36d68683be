#include "core/matrix/voice/stable_text_hash.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace zv {

qint64 stableTextHash(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return qFromBigEndian<qint64>(digest.constData());
}

} // namespace zv
