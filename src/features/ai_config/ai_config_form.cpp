#include "features/ai_config/ai_config_form.h"

#include "core/ai/http_direct_ai_client.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kImageModelDefault = u"ag/gemini-3.1-flash-image"_s;
const QString kVisionModelDefault = u"qvrzentrivo"_s;
const QString kAudioModelDefault = u"ag/gemini-3.8-flash-high"_s;
const QString kTtsModelDefault = u"tts-1"_s;

QString trimmedOr(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// The fixed media settings of a connection test and a voice preview: both adapters on with their default
// models, the default image model; neither uses backups, and both may fall back.
AIConfig withDefaultAdapters(AIConfig config)
{
    config.imageModel = kImageModelDefault;
    config.enableVisionAdapter = true;
    config.visionModel = kVisionModelDefault;
    config.enableAudioAdapter = true;
    config.audioModel = kAudioModelDefault;
    config.backups.clear();
    config.enableAutoFallback = true;
    return config;
}

} // namespace

const std::vector<AIPersonaPreset>& aiPersonaPresets()
{
    static const std::vector<AIPersonaPreset> presets{
        {u"Assistant"_s, u"Trợ lý đa năng"_s, u"smart_toy"_s, AIConfig::defaultSystemPrompt()},
        {u"Coder"_s, u"Lập trình viên"_s, u"code"_s,
         u"Bạn là Chuyên gia Lập trình cấp cao. Hãy giải thích kỹ thuật chuẩn xác, viết code sạch và tối ưu."_s},
        {u"Translator"_s, u"Biên dịch viên"_s, u"translate"_s,
         u"Bạn là Biên dịch viên chuyên nghiệp. Hãy dịch chuẩn xác ngữ nghĩa, phong cách tự nhiên."_s},
        {u"Friend"_s, u"Bạn thân trò chuyện"_s, u"face"_s,
         u"Bạn là một người bạn thân thiết, vui vẻ, hóm hỉnh và luôn lắng nghe chia sẻ."_s},
    };
    return presets;
}

const std::vector<AIVoiceChoice>& aiVoiceChoices()
{
    static const std::vector<AIVoiceChoice> voices{
        {u"nova"_s, u"Nova (Nữ - Truyền cảm, tự nhiên)"_s},
        {u"alloy"_s, u"Alloy (Trung tính - Cân bằng, rõ ràng)"_s},
        {u"shimmer"_s, u"Shimmer (Nữ - Dịu dàng, ấm áp)"_s},
        {u"echo"_s, u"Echo (Nam - Trầm ấm, truyền cảm)"_s},
        {u"fable"_s, u"Fable (Nam - Hùng hồn, cuốn hút)"_s},
        {u"onyx"_s, u"Onyx (Nam - Điềm đạm, trang trọng)"_s},
    };
    return voices;
}

QStringList aiVisionModelChips()
{
    return {u"ag/gemini-3.8-flash-high"_s, u"gemini-3.8-flash"_s, u"gpt-4o-mini"_s};
}

QStringList aiAudioModelChips()
{
    return {u"ag/gemini-3.8-flash-high"_s, u"oc/mimo-v2.6-flash-free"_s, u"whisper-1"_s, u"gemini-3.8-flash"_s};
}

QStringList aiImageModelChips()
{
    return {u"ag/gemini-3.1-flash-image"_s, u"gpt-image-2.5-flare"_s, u"dall-e-3"_s, u"imagen-3.0"_s,
            u"flux-schnell"_s};
}

QString aiVoicePreviewGreeting()
{
    return u"Xin chào! Tôi là Trợ lý AI i-Zentrivo. Chúc bạn một ngày làm việc tràn đầy năng lượng và hiệu quả."_s;
}

AIConfigForm AIConfigForm::from(const AIConfig& config)
{
    AIConfigForm form;
    form.provider = config.provider;
    form.apiKey = config.apiKey;
    form.baseUrl = config.provider == AIProvider::system || config.baseUrl.isEmpty()
                       ? AIProviderExtension::defaultBaseUrl(config.provider)
                       : config.baseUrl;
    form.model = config.model.isEmpty() ? AIProviderExtension::defaultModel(config.provider) : config.model;
    form.imageModel = config.effectiveImageModel();
    form.enableVisionAdapter = config.enableVisionAdapter;
    form.visionModel = config.effectiveVisionModel();
    form.enableAudioAdapter = config.enableAudioAdapter;
    form.audioModel = config.effectiveAudioModel();
    form.ttsEngine = config.ttsEngine;
    form.ttsModel = config.effectiveTtsModel();
    form.ttsVoice = config.effectiveTtsVoice();
    form.systemPrompt = AIResponseStyle::strip(config.systemPrompt);
    form.responseStyle = AIResponseStyle::parse(config.systemPrompt);
    form.temperature = config.temperature;
    form.maxTokens = config.maxTokens;
    form.persona = config.persona;
    form.enableAutoFallback = config.enableAutoFallback;
    form.backups = config.backups;
    return form;
}

QString AIConfigForm::effectiveBaseUrl() const
{
    if (provider == AIProvider::system)
        return AIProviderExtension::defaultBaseUrl(provider);
    return trimmedOr(baseUrl, AIProviderExtension::defaultBaseUrl(provider));
}

AIConfig AIConfigForm::saved() const
{
    AIConfig config;
    config.provider = provider;
    config.apiKey = apiKey.trimmed();
    config.baseUrl = effectiveBaseUrl();
    config.model = trimmedOr(model, AIProviderExtension::defaultModel(provider));
    config.imageModel = trimmedOr(imageModel, kImageModelDefault);
    config.enableVisionAdapter = enableVisionAdapter;
    config.visionModel = trimmedOr(visionModel, kVisionModelDefault);
    config.enableAudioAdapter = enableAudioAdapter;
    config.audioModel = trimmedOr(audioModel, kAudioModelDefault);
    config.ttsEngine = ttsEngine;
    config.ttsModel = trimmedOr(ttsModel, kTtsModelDefault);
    config.ttsVoice = ttsVoice;
    config.temperature = temperature;
    config.maxTokens = maxTokens;
    config.systemPrompt = responseStyle.applyTo(systemPrompt.trimmed());
    config.persona = persona;
    config.backups = backups;
    config.enableAutoFallback = enableAutoFallback;
    return config;
}

AIConfig AIConfigForm::connectionTest() const
{
    AIConfig config = withDefaultAdapters(saved());
    config.ttsEngine = u"system"_s;
    config.ttsModel = kTtsModelDefault;
    config.ttsVoice = u"nova"_s;
    config.maxTokens = 50;
    return config;
}

AIConfig AIConfigForm::voicePreview() const
{
    AIConfig config = withDefaultAdapters(saved());
    config.temperature = 0.7;
    config.maxTokens = 2048;
    config.systemPrompt = AIConfig::defaultSystemPrompt();
    config.persona = u"Assistant"_s;
    return config;
}

std::optional<QString> insecureBaseUrlRefusal(const QString& baseUrl)
{
    const QUrl url(baseUrl.trimmed());
    if (url.scheme() == u"http"_s && !isLoopbackHost(url.host()))
        return HttpDirectAIClient::insecureKeyText();
    return std::nullopt;
}

bool backupUrlIsSafe(const AIProviderBackup& backup)
{
    return !insecureBaseUrlRefusal(backup.baseUrl);
}

AIProviderBackup backupFromSheet(const std::optional<AIProviderBackup>& existing, AIProvider provider,
                                 const QString& name, const QString& apiKey, const QString& baseUrl,
                                 const QString& model, const QString& newId)
{
    AIProviderBackup backup;
    backup.id = existing ? existing->id : newId;
    backup.name = trimmedOr(name, AIProviderExtension::displayName(provider));
    backup.provider = provider;
    backup.apiKey = apiKey.trimmed();
    backup.baseUrl = provider == AIProvider::system ? AIProviderExtension::defaultBaseUrl(provider) : baseUrl.trimmed();
    backup.model = model.trimmed();
    backup.isEnabled = existing ? existing->isEnabled : true;
    return backup;
}

std::vector<AIProviderBackup> withBackup(std::vector<AIProviderBackup> backups, const AIProviderBackup& entry,
                                         std::optional<int> index)
{
    if (index && *index >= 0 && *index < static_cast<int>(backups.size()))
        backups[static_cast<std::size_t>(*index)] = entry;
    else
        backups.push_back(entry);
    return backups;
}

} // namespace zv
