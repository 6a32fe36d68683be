#include "core/matrix/crypto/cached_secret_vault.h"

#include "core/matrix/accounts/matrix_secure_store.h"
#include "platform/matrix/e2ee/secret_sharing.h"

#include <QDebug>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

CachedSecretVault::CachedSecretVault(MatrixSecureStore& vault)
    : vault_(vault)
{
}

QString CachedSecretVault::entryName(const QString& secretName, const QString& userId)
{
    return u"e2ee_secret_"_s + secretName + u'_' + userId;
}

QCoro::Task<void> CachedSecretVault::store(QString userId, QString secretName, QByteArray text)
{
    QString value = QString::fromLatin1(text);
    text.fill('\0');
    const QString name = entryName(secretName, userId);
    auto writing = vault_.store(name, value);
    value.fill(QChar(0));
    co_await writing;
}

QCoro::Task<std::map<QString, QByteArray>> CachedSecretVault::load(QString userId)
{
    std::map<QString, QByteArray> secrets;
    for (const QString& secretName : matrix::e2ee::SecretSharing::sharedSecretNames()) {
        const QString name = entryName(secretName, userId);
        try {
            auto reading = vault_.get(name);
            std::optional<QString> value = co_await reading;
            if (value && !value->isEmpty()) {
                secrets[secretName] = value->toLatin1();
                value->fill(QChar(0));
            }
        } catch (const std::exception& failure) {
            qWarning().noquote() << u"⚠️ [MatrixCrypto] Không đọc được bí mật đã lưu "_s << secretName << u": "_s
                                 << typeid(failure).name();
        }
    }
    co_return secrets;
}

QCoro::Task<void> CachedSecretVault::clear(QString userId)
{
    for (const QString& secretName : matrix::e2ee::SecretSharing::sharedSecretNames()) {
        const QString name = entryName(secretName, userId);
        auto removing = vault_.remove(name);
        co_await removing;
    }
}

} // namespace zv
