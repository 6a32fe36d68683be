#pragma once

#include "core/ai/ai_config.h"

#include <QString>

namespace zv::test {

// A marker for the built-in key: it must never show in a stored file or a log.
inline const QString kBuiltInKey = QStringLiteral("zv-0f1e2d3c4b5a6978-MARK3R-a1b2c3d4");
inline const QString kBuiltInBaseUrl = QStringLiteral("https://builtin.test/v1");

// Installs a deployment for the test's lifetime, vendors on test hosts; back to the file afterwards.
class ScopedAiDeployment
{
public:
    explicit ScopedAiDeployment(QString builtInBaseUrl = kBuiltInBaseUrl)
    {
        AIDeployment deployment;
        deployment.builtInBaseUrl = std::move(builtInBaseUrl);
        deployment.builtInKey = kBuiltInKey;
        deployment.geminiBaseUrl = QStringLiteral("https://gemini.test/v1beta");
        deployment.deepseekBaseUrl = QStringLiteral("https://deepseek.test/v1");
        deployment.openaiBaseUrl = QStringLiteral("https://openai.test/v1");
        deployment.claudeBaseUrl = QStringLiteral("https://claude.test/v1");
        AIDeployment::install(std::move(deployment));
    }
    ~ScopedAiDeployment() { AIDeployment::reset(); }
    ScopedAiDeployment(const ScopedAiDeployment&) = delete;
    ScopedAiDeployment& operator=(const ScopedAiDeployment&) = delete;
};

} // namespace zv::test
