#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <map>

namespace zv {

class MatrixSecureStore;

// The secrets of an account that this device holds in memory while it runs (the three cross-signing private
// keys and the online key backup's key, each as secret storage keeps it), kept in the account vault so that
// the device still holds them after a restart. Each is one secure-store entry under the vault's
// "vanu_matrix_" prefix: "e2ee_secret_", the secret's name, "_" and the user id (the whole id: one entry
// belongs to exactly one account). Never in preferences, files or logs. Main thread only.
class CachedSecretVault
{
public:
    explicit CachedSecretVault(MatrixSecureStore& vault);

    static QString entryName(const QString& secretName, const QString& userId);

    // Throws SecureStoreError when the entry cannot be written.
    QCoro::Task<void> store(QString userId, QString secretName, QByteArray text);
    // The user's stored secrets by name; an entry that cannot be read is left out (and logged).
    QCoro::Task<std::map<QString, QByteArray>> load(QString userId);
    // Removes the user's entries; never throws.
    QCoro::Task<void> clear(QString userId);

private:
    MatrixSecureStore& vault_;
};

} // namespace zv
