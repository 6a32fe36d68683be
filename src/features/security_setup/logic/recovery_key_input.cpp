#include "features/security_setup/logic/recovery_key_input.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zv {

QString normalizeRecoveryKey(const QString& typed)
{
    static const QRegularExpression whiteSpace(u"\\s+"_s);
    return typed.trimmed().replace(whiteSpace, u" "_s);
}

bool isValidRecoveryKey(const QString& normalized)
{
    qsizetype kept = 0;
    for (const QChar c : normalized) {
        if (!c.isSpace() && c != u'-')
            ++kept;
    }
    return kept >= kMinimumRecoveryKeyCharacters;
}

} // namespace zv
