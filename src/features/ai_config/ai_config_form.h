#pragma once

#include "core/ai/ai_config.h"
#include "core/ai/ai_response_style.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zv {

// One persona card of the configuration screen: its stored id, its label, its icon (a ligature of the icon
// font) and the system prompt it puts in the field.
struct AIPersonaPreset
{
    QString id;
    QString label;
    QString icon;
    QString prompt;
};

// The four personas in the order of their cards; the first prompt is the configuration's default one.
const std::vector<AIPersonaPreset>& aiPersonaPresets();

// A voice of the AI speech engine offered as a chip: its id and its label.
struct AIVoiceChoice
{
    QString id;
    QString label;
};

const std::vector<AIVoiceChoice>& aiVoiceChoices();

// The suggested model ids of the media rows, in chip order.
QStringList aiVisionModelChips();
QStringList aiAudioModelChips();
QStringList aiImageModelChips();

// The greeting the voice preview reads.
QString aiVoicePreviewGreeting();

// What the configuration screen holds while the user edits: the text fields as typed, the switches and the
// choices. Nothing of it reaches the shared configuration before a save.
struct AIConfigForm
{
    AIProvider provider = AIProvider::system;
    QString apiKey;
    QString baseUrl;
    QString model;
    QString systemPrompt;
    QString imageModel;
    QString visionModel;
    QString audioModel;
    QString ttsModel;
    bool enableVisionAdapter = true;
    bool enableAudioAdapter = true;
    QString ttsEngine = QStringLiteral("system");
    QString ttsVoice = QStringLiteral("nova");
    double temperature = 0.7;
    int maxTokens = 2048;
    QString persona = QStringLiteral("Assistant");
    bool enableAutoFallback = true;
    std::vector<AIProviderBackup> backups;
    AIResponseStyle responseStyle;

    // The form a stored configuration opens with: the provider's defaults for an empty base URL or model, the
    // effective media models, the prompt without its style block and the style read from it. The built-in
    // provider always shows the built-in address: its key is only ever sent there.
    static AIConfigForm from(const AIConfig& config);

    // The configuration a save stores.
    AIConfig saved() const;
    // The configuration a connection test runs with: the primary alone, at most 50 tokens, no backups.
    AIConfig connectionTest() const;
    // The configuration the voice preview reads with.
    AIConfig voicePreview() const;

    // The base URL the primary provider is used with: the built-in address for the built-in provider, else the
    // field trimmed, or the provider's default when it is empty.
    QString effectiveBaseUrl() const;
};

// Why a base URL may not receive an API key: the refusal text for "http://" to another machine; none for
// https, loopback http, an empty field and anything else the client itself judges.
std::optional<QString> insecureBaseUrlRefusal(const QString& baseUrl);

// Whether a confirmed backup sheet's base URL, or a stored entry's, may be saved as it stands.
bool backupUrlIsSafe(const AIProviderBackup& backup);

// The entry the backup sheet builds when it is confirmed: the existing entry's id and enabled flag, else `newId`
// and enabled; the name trimmed, else the provider's display name; key, base URL and model trimmed.
AIProviderBackup backupFromSheet(const std::optional<AIProviderBackup>& existing, AIProvider provider,
                                 const QString& name, const QString& apiKey, const QString& baseUrl,
                                 const QString& model, const QString& newId);

// The list after the sheet confirmed `entry`: the entry at `index` replaced when it lies within the list,
// otherwise `entry` appended.
std::vector<AIProviderBackup> withBackup(std::vector<AIProviderBackup> backups, const AIProviderBackup& entry,
                                         std::optional<int> index);

} // namespace zv
