#pragma once

// The llm fixture's local model server (tests/support/llm_server): where it listens, and what it says of a reply.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

namespace zv::test {

// The fixture's server: http://127.0.0.1:<port>/v1; empty when the fixture's port file is missing.
inline QString localModelBaseUrl()
{
    QFile portFile(qEnvironmentVariable("ZV_TEST_STATE") + QStringLiteral("/llm/port"));
    if (!portFile.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("http://127.0.0.1:") + QString::fromUtf8(portFile.readAll().trimmed())
           + QStringLiteral("/v1");
}

// What the server says of a reply: its answer and its usage figures, read from the body as sent.
struct LocalModelReply
{
    QString answer;
    qint64 promptTokens = -1;
    qint64 completionTokens = -1;
};

inline LocalModelReply readLocalModelReply(const QByteArray& body, bool stream)
{
    LocalModelReply reply;
    auto takeUsage = [&reply](const nlohmann::json& json) {
        if (json.contains("usage")) {
            reply.promptTokens = json["usage"]["prompt_tokens"].get<qint64>();
            reply.completionTokens = json["usage"]["completion_tokens"].get<qint64>();
        }
    };
    if (!stream) {
        const nlohmann::json json = nlohmann::json::parse(body.toStdString());
        reply.answer = QString::fromStdString(json["choices"][0]["message"]["content"].get<std::string>());
        takeUsage(json);
        return reply;
    }
    for (const QByteArray& line : body.split('\n')) {
        if (!line.startsWith("data: ") || line == "data: [DONE]")
            continue;
        const nlohmann::json json = nlohmann::json::parse(line.mid(6).toStdString());
        if (!json["choices"].empty() && json["choices"][0]["delta"].contains("content"))
            reply.answer += QString::fromStdString(json["choices"][0]["delta"]["content"].get<std::string>());
        takeUsage(json);
    }
    return reply;
}

} // namespace zv::test
