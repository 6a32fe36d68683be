#pragma once

// A Matrix service of its own for a test, as one run of the application has it, handed to the screens through
// the session provider.

#include "core/matrix/accounts/matrix_database_helper.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/state/provider_container.h"

#include <QDir>

#include <memory>

namespace zv::test {

struct AccountSession {
    explicit AccountSession(QString defaultHomeserver = QStringLiteral("https://hs.invalid"))
    {
        databases = MatrixDatabaseHelper::directory();
        QDir(databases).removeRecursively();
        MatrixService::Dependencies dependencies;
        dependencies.defaultHomeserverUrl = std::move(defaultHomeserver);
        service = std::make_unique<MatrixService>(std::move(dependencies));
        access = std::make_unique<MatrixServiceSessionAccess>(*service);
    }

    ~AccountSession()
    {
        access.reset();
        service.reset();
        QDir(databases).removeRecursively();
    }

    void install(platform::state::ProviderContainer& container)
    {
        container.overrideWith(matrixServiceProvider,
            [this](platform::state::Ref&) -> MatrixSessionAccess* { return access.get(); });
    }

    QString databases;
    std::unique_ptr<MatrixService> service;
    std::unique_ptr<MatrixServiceSessionAccess> access;
};

} // namespace zv::test
