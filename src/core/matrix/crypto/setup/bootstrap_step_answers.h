#pragma once

#include "platform/matrix/e2ee/secret_storage_bootstrap.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// The answers of one bootstrap run to the library's steps, for the two flows:
// - setUp never wipes: it refuses to open an existing secret store and keeps cross-signing and backup secrets
//   that the store already holds, creating only what is missing, and asks the server first whether a default
//   key exists before it makes a new one;
// - reset wipes secret storage, cross-signing and the backup and makes all three anew (the new key under the
//   passphrase when one is given), storing the new recovery key at the end.
// The run finishes once, with a recovery key, with none, or with a failure text; a run that fails stops the
// library at that step (abort), so that nothing more is created or written, and later steps are ignored.
class BootstrapStepAnswers
{
public:
    enum class Flow { setUp, reset };
    enum class DefaultKey { present, absent, unknown };

    struct Hooks
    {
        // setUp: whether the server holds a default secret-storage key.
        std::function<QCoro::Task<DefaultKey>()> probeDefaultKey;
        // reset: keeps the new recovery key (in the vault); a failure is logged and the run still finishes.
        std::function<QCoro::Task<void>(QString recoveryKey)> storeRecoveryKey;
    };

    BootstrapStepAnswers(Flow flow, QString passphrase, Hooks hooks);

    // The handler to give the library; it shares this object's state.
    static matrix::e2ee::BootstrapHandler handler(std::shared_ptr<BootstrapStepAnswers> run);
    QCoro::Task<matrix::e2ee::BootstrapAnswer> answer(matrix::e2ee::BootstrapStatus status);

    bool finished() const { return finished_; }
    // Set once finished with a failure.
    const std::optional<QString>& failure() const { return failure_; }
    // Set once finished with a new key.
    const std::optional<QString>& recoveryKey() const { return recoveryKey_; }

    static inline const QString kExistingSecretStorage =
        QStringLiteral("Existing SSSS found. Please restore instead of creating new.");

private:
    void finish(std::optional<QString> recoveryKey);
    // The error step: logged, and the run fails with the library's text (or the flow's own when it has none).
    void failWithLibraryError(const QString& error);
    QString flowName() const;
    matrix::e2ee::BootstrapAnswer fail(QString text);

    Flow flow_;
    QString passphrase_;
    Hooks hooks_;
    bool finished_ = false;
    std::optional<QString> failure_;
    std::optional<QString> recoveryKey_;
};

} // namespace zv
