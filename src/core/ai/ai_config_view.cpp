#include "core/ai/ai_config_view.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv::aiconfig {

namespace {

QString text(const AIConfig& config, const char* key)
{
    const auto found = config.settings.find(key);
    if (found == config.settings.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

QString providerName(const AIConfig& config)
{
    return text(config, "provider");
}

QString providerDisplayName(const QString& providerName)
{
    if (providerName == u"system"_s)
        return u"i-Zentrivo AI (Mặc định hệ thống)"_s;
    if (providerName == u"gemini"_s)
        return u"Google Gemini"_s;
    if (providerName == u"deepseek"_s)
        return u"DeepSeek"_s;
    if (providerName == u"openai"_s)
        return u"OpenAI (ChatGPT)"_s;
    if (providerName == u"claude"_s)
        return u"Anthropic Claude"_s;
    if (providerName == u"custom"_s)
        return u"Custom / Ollama (OpenAI-Compatible)"_s;
    return providerName;
}

bool isConfigured(const AIConfig& config)
{
    const QString provider = providerName(config);
    if (provider.isEmpty())
        return false;
    if (provider == u"system"_s)
        return true;
    if (text(config, "model").trimmed().isEmpty())
        return false;
    if (provider == u"custom"_s)
        return !text(config, "baseUrl").trimmed().isEmpty();
    return !text(config, "apiKey").trimmed().isEmpty();
}

std::optional<AIConfig> forEncryptedContent(const AIConfig& config, QString* refusal)
{
    if (providerName(config) == u"custom"_s) {
        const QUrl url(text(config, "baseUrl").trimmed());
        const bool secure = url.scheme() == u"https"_s && !url.host().isEmpty();
        // An empty base URL means the provider's default: the local model server.
        const bool local = url.isEmpty() || isLoopbackHost(url.host());
        if (!secure && !local) {
            if (refusal)
                *refusal = insecureEndpointText();
            return std::nullopt;
        }
    }
    AIConfig only = config;
    only.settings["enableAutoFallback"] = false;
    only.settings["backups"] = nlohmann::json::array();
    return only;
}

QString insecureEndpointText()
{
    return u"Máy chủ AI tùy chỉnh phải dùng HTTPS (hoặc chạy trên máy này) để nhận nội dung phòng mã hóa."_s;
}

} // namespace zv::aiconfig
