// The AI configuration screen over the user's real store (preferences file and keyring) and the language-model
// client against the fault server: what a save stores, what a connection test and a voice preview run with,
// provider changes, the wait for the first load, the answer style through a save and a reopening, a refused
// keyring write, the backup sheet, and the two refusals that keep keys safe.
#include "features/ai_config/ai_response_style_section.h"
#include "tests/features/ai_config/ai_config_screen_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <ostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::FaultReply;
using test::FaultServer;
using test::runTask;
using test::waitUntil;

FaultReply openAiAnswer(const QByteArray& text)
{
    return FaultReply::body(200, R"({"choices":[{"message":{"role":"assistant","content":")" + text + R"("}}]})",
                            "application/json");
}

nlohmann::json bodyOf(const test::FaultRequest& request)
{
    return nlohmann::json::parse(request.body.toStdString());
}

class AIConfigScreenTest : public test::AIConfigScreenFixture
{
protected:
    // A custom endpoint on the fault server under `path`.
    AIConfig customAt(const QString& path) const
    {
        AIConfig config;
        config.provider = AIProvider::custom;
        config.baseUrl = server_.url(path).toString();
        config.model = u"llama3.2"_s;
        return config;
    }

    QPlainTextEdit* prompt() const { return child<QPlainTextEdit>(u"ai_system_prompt_field"_s); }
    bool shown(const QString& name) const
    {
        auto* widget = screen_->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(screen_);
    }
};

// What a save stores for what the screen shows: trimmed fields, the provider's defaults for empty ones, the media
// models' defaults, and the style block applied to the prompt (none for auto and auto, replacing one typed by
// hand).
struct SaveCase
{
    const char* name;
    AIProvider provider;
    const char* baseUrl;
    const char* model;
    const char* mediaModel; // typed into the image, vision, audio and TTS model fields
    const char* prompt;
    AIResponseStyle style;
    // Expected
    const char* savedBaseUrl; // empty: the provider's default
    const char* savedModel;   // empty: the provider's default
    bool mediaDefaults;       // the four media fields store their defaults
    const char* savedPrompt;  // before the style block of `style`
};

void PrintTo(const SaveCase& row, std::ostream* out)
{
    *out << row.name;
}

class AIConfigSaveComposition : public AIConfigScreenTest, public ::testing::WithParamInterface<SaveCase>
{};

TEST_P(AIConfigSaveComposition, StoresWhatTheScreenShows)
{
    const SaveCase& row = GetParam();
    store(AIConfig{});
    open();
    chooseProvider(row.provider);
    type(u"ai_base_url_field"_s, QString::fromUtf8(row.baseUrl));
    type(u"ai_model_field"_s, QString::fromUtf8(row.model));
    for (const QString& name : {u"ai_image_model_field"_s, u"ai_vision_model_field"_s, u"ai_audio_model_field"_s,
                                u"ai_tts_model_field"_s})
        type(name, QString::fromUtf8(row.mediaModel));
    prompt()->setPlainText(QString::fromUtf8(row.prompt));
    click(screen_->styleSection()->toneChip(row.style.tone));
    click(screen_->styleSection()->lengthChip(row.style.length));
    click(button(u"ai_save_button"_s));
    ASSERT_TRUE(waitUntil([this] { return location() == u"/settings"_s; }));

    const AIConfig saved = stored();
    EXPECT_EQ(saved.provider, row.provider);
    const QString baseUrl = QString::fromUtf8(row.savedBaseUrl);
    EXPECT_EQ(saved.baseUrl, baseUrl.isEmpty() ? AIProviderExtension::defaultBaseUrl(row.provider) : baseUrl);
    const QString model = QString::fromUtf8(row.savedModel);
    EXPECT_EQ(saved.model, model.isEmpty() ? AIProviderExtension::defaultModel(row.provider) : model);
    const QString media = QString::fromUtf8(row.mediaModel).trimmed();
    EXPECT_EQ(saved.imageModel, row.mediaDefaults ? u"ag/gemini-3.1-flash-image"_s : media);
    EXPECT_EQ(saved.effectiveVisionModel(), row.mediaDefaults ? u"qvrzentrivo"_s : media);
    EXPECT_EQ(saved.audioModel, row.mediaDefaults ? u"ag/gemini-3.8-flash-high"_s : media);
    EXPECT_EQ(saved.ttsModel, row.mediaDefaults ? u"tts-1"_s : media);
    EXPECT_EQ(saved.systemPrompt, row.style.applyTo(QString::fromUtf8(row.savedPrompt)));
    EXPECT_EQ(saved.maxTokens, 2048);
}

const std::string kTypedStyleLine =
    AIResponseStyle{AITone::formal, AILength::shortLength}.applyTo(u"Giúp tôi"_s).toStdString();

INSTANTIATE_TEST_SUITE_P(
    Table, AIConfigSaveComposition,
    ::testing::Values(
        SaveCase{"BlanksTakeTheDefaults", AIProvider::gemini, "", "  ", "", "  Bạn là trợ lý.  ", {}, "", "", true,
                 "Bạn là trợ lý."},
        SaveCase{"TypedValuesAreTrimmed", AIProvider::openai, " https://proxy.example/v1 ", " gpt-4o ", " my-model ",
                 "Trả lời ngắn.", {}, "https://proxy.example/v1", "gpt-4o", false, "Trả lời ngắn."},
        SaveCase{"AStyleAddsItsBlock", AIProvider::claude, "", "", "", "Bạn là trợ lý.",
                 {AITone::friendly, AILength::detailed}, "", "", true, "Bạn là trợ lý."},
        SaveCase{"AStyleLineTypedByHandDoesNotSurvive", AIProvider::deepseek, "", "", "", kTypedStyleLine.c_str(),
                 {}, "", "", true, "Giúp tôi"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST_F(AIConfigScreenTest, ASavedConfigurationSaysSoAndReturnsWhileEmbeddedItStays)
{
    store(AIConfig{});
    open();
    chooseProvider(AIProvider::gemini);
    type(u"ai_api_key_field"_s, u"  AIza-test-key  "_s);
    click(button(u"ai_save_button"_s));
    ASSERT_TRUE(waitUntil([this] { return location() == u"/settings"_s; }));
    EXPECT_EQ(snackText(), u"Đã lưu cấu hình AI (Google Gemini)!"_s);
    EXPECT_EQ(stored().apiKey, u"AIza-test-key"_s);

    AIConfigScreen& embedded = open(true);
    EXPECT_FALSE(embedded.findChild<VanuAppBar*>()->canGoBack());
    chooseProvider(AIProvider::openai);
    click(child<GlyphButton>(u"ai_config_save_icon"_s));
    ASSERT_TRUE(waitUntil([this] { return stored().provider == AIProvider::openai; }));
    EXPECT_TRUE(waitUntil([this] { return snackText() == u"Đã lưu cấu hình AI (OpenAI (ChatGPT))!"_s; }));
    EXPECT_EQ(location(), u"/ai/config"_s);
    EXPECT_TRUE(screen_);
}

// The stored configuration opens with the provider's defaults for an empty address or model, the prompt without
// its style block, that style selected, and the persona card of the stored persona.
TEST_F(AIConfigScreenTest, OpensWithTheStoredValuesAndTheDefaultsForEmptyOnes)
{
    AIConfig config;
    config.provider = AIProvider::deepseek;
    config.apiKey = u"sk-deep"_s;
    config.baseUrl.clear();
    config.model.clear();
    config.persona = u"Coder"_s;
    config.temperature = 0.3;
    config.systemPrompt = AIResponseStyle{AITone::casual, AILength::medium}.applyTo(u"Viết code sạch."_s);
    store(config);
    open();
    EXPECT_EQ(field(u"ai_base_url_field"_s)->text(), AIProviderExtension::defaultBaseUrl(AIProvider::deepseek));
    EXPECT_EQ(field(u"ai_model_field"_s)->text(), u"deepseek-chat"_s);
    EXPECT_EQ(field(u"ai_api_key_field"_s)->text(), u"sk-deep"_s);
    EXPECT_EQ(field(u"ai_api_key_field"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(prompt()->toPlainText(), u"Viết code sạch."_s);
    EXPECT_TRUE(screen_->styleSection()->toneChip(AITone::casual)->isChecked());
    EXPECT_TRUE(screen_->styleSection()->lengthChip(AILength::medium)->isChecked());
    EXPECT_EQ(child<QToolButton>(u"ai_persona_Coder"_s)->property("aiRole").toString(), u"personaOn"_s);
    EXPECT_EQ(child<QLabel>(u"ai_temperature_header"_s)->text(), u"8. Độ sáng tạo (Temperature: 0.3)"_s);
    EXPECT_TRUE(button(u"ai_model_chip_deepseek-chat"_s)->isChecked());
    EXPECT_EQ(child<QLabel>(u"ai_key_page_address"_s)->text(), AIDeployment::current().keyPage(AIProvider::deepseek));
}

// Switching providers resets the address and model to the new one's defaults and hides the last test result;
// a typed key stays, except on the built-in provider, which empties it.
TEST_F(AIConfigScreenTest, AProviderChangeResetsAddressAndModelAndKeepsTheKeyExceptForTheBuiltIn)
{
    server_.on("/c/v1/chat/completions", openAiAnswer("OK"));
    store(customAt(u"/c/v1"_s));
    open();
    click(button(u"ai_test_button"_s));
    ASSERT_TRUE(waitUntil([this] { return screen_->testResult().has_value(); }));
    EXPECT_TRUE(shown(u"ai_test_panel"_s));

    type(u"ai_api_key_field"_s, u"sk-typed"_s);
    type(u"ai_base_url_field"_s, u"https://typed.example/v1"_s);
    type(u"ai_model_field"_s, u"typed-model"_s);
    chooseProvider(AIProvider::openai);
    EXPECT_EQ(field(u"ai_base_url_field"_s)->text(), AIProviderExtension::defaultBaseUrl(AIProvider::openai));
    EXPECT_EQ(field(u"ai_model_field"_s)->text(), u"gpt-4o-mini"_s);
    EXPECT_EQ(field(u"ai_api_key_field"_s)->text(), u"sk-typed"_s);
    EXPECT_FALSE(screen_->testResult().has_value());
    EXPECT_FALSE(shown(u"ai_test_panel"_s));
    EXPECT_EQ(field(u"ai_api_key_field"_s)->placeholderText(), u"Dán API Key của OpenAI (ChatGPT) tại đây..."_s);

    chooseProvider(AIProvider::system);
    EXPECT_TRUE(field(u"ai_api_key_field"_s)->text().isEmpty());
    EXPECT_TRUE(shown(u"ai_builtin_key_box"_s));
    EXPECT_FALSE(shown(u"ai_api_key_field"_s));
    EXPECT_TRUE(shown(u"ai_provider_default_badge"_s));
    EXPECT_EQ(child<QLabel>(u"ai_builtin_key_masked"_s)->text(), maskBuiltInApiKey());
    EXPECT_TRUE(field(u"ai_base_url_field"_s)->isReadOnly());

    chooseProvider(AIProvider::custom);
    EXPECT_EQ(field(u"ai_api_key_field"_s)->placeholderText(), u"Tùy chọn (để trống nếu dùng Ollama)"_s);
    EXPECT_FALSE(field(u"ai_base_url_field"_s)->isReadOnly());
}

// A test runs the values on screen, unsaved, against that endpoint alone: at most 50 tokens, no backup tried; a
// failure's text never begins with "Exception: ".
TEST_F(AIConfigScreenTest, TheConnectionTestRunsTheUnsavedValuesAloneAndShowsTheOutcome)
{
    AIConfig config = customAt(u"/old/v1"_s);
    AIProviderBackup backup;
    backup.id = u"b1"_s;
    backup.name = u"Dự phòng"_s;
    backup.provider = AIProvider::custom;
    backup.baseUrl = server_.url(u"/backup/v1"_s).toString();
    config.backups = {backup};
    store(config);
    server_.onEach("/c/v1/chat/completions",
                   {FaultReply::body(500, R"({"error":{"message":"quá tải"}})", "application/json"),
                    openAiAnswer("Xin chào")});
    server_.on("/backup/v1/chat/completions", openAiAnswer("từ dự phòng"));
    open();
    type(u"ai_base_url_field"_s, server_.url(u"/c/v1"_s).toString());
    type(u"ai_model_field"_s, u"llama-test"_s);

    click(button(u"ai_test_button"_s));
    ASSERT_TRUE(waitUntil([this] { return screen_->testResult().has_value(); }));
    EXPECT_FALSE(screen_->testSuccess());
    EXPECT_FALSE(screen_->testResult()->startsWith(u"Exception: "_s)) << screen_->testResult()->toStdString();
    EXPECT_EQ(child<QFrame>(u"ai_test_panel"_s)->property("aiRole").toString(), u"testFail"_s);

    click(button(u"ai_test_button"_s));
    ASSERT_TRUE(waitUntil([this] { return screen_->testResult() && screen_->testSuccess(); }));
    EXPECT_TRUE(screen_->testResult()->startsWith(u"Kết nối thành công!"_s));
    EXPECT_EQ(child<QLabel>(u"ai_test_result"_s)->text(), *screen_->testResult());
    EXPECT_EQ(child<QFrame>(u"ai_test_panel"_s)->property("aiRole").toString(), u"testOk"_s);

    ASSERT_EQ(server_.requests().size(), 2);
    for (const test::FaultRequest& request : server_.requests()) {
        EXPECT_EQ(request.target, "/c/v1/chat/completions");
        const nlohmann::json body = bodyOf(request);
        EXPECT_EQ(body["max_tokens"], 50);
        EXPECT_EQ(body["model"], "llama-test");
    }
    // Nothing was stored.
    EXPECT_EQ(stored().baseUrl, server_.url(u"/old/v1"_s).toString());
}

// The preview reads the greeting with the on-screen voice settings and the fixed values of a preview; a second
// tap stops it, and closing the screen stops a preview that plays.
TEST_F(AIConfigScreenTest, TheVoicePreviewReadsWithTheVoiceOnScreenAndASecondTapStopsIt)
{
    AIConfig config;
    config.provider = AIProvider::openai;
    config.apiKey = u"sk-voice"_s;
    config.temperature = 0.2;
    config.maxTokens = 512;
    config.persona = u"Friend"_s;
    store(config);
    // Closed without a preview playing, the screen leaves other readings alone.
    open();
    window_.reset();
    EXPECT_EQ(voice_->stops, 0);
    open();
    click(button(u"ai_tts_engine_ai"_s));
    EXPECT_TRUE(shown(u"ai_voice_shimmer"_s));
    click(button(u"ai_voice_shimmer"_s));
    type(u"ai_tts_model_field"_s, u"  "_s);
    click(button(u"ai_voice_preview"_s));
    ASSERT_EQ(voice_->configs.size(), 1u);
    EXPECT_TRUE(screen_->isPreviewingVoice());
    EXPECT_EQ(button(u"ai_voice_preview"_s)->text(), u"Đang phát thử giọng..."_s);
    const AIConfig& asked = voice_->configs.front();
    EXPECT_EQ(voice_->texts.front(), aiVoicePreviewGreeting());
    EXPECT_EQ(asked.provider, AIProvider::openai);
    EXPECT_EQ(asked.apiKey, u"sk-voice"_s);
    EXPECT_EQ(asked.ttsEngine, u"ai_generative"_s);
    EXPECT_EQ(asked.ttsVoice, u"shimmer"_s);
    EXPECT_EQ(asked.ttsModel, u"tts-1"_s);
    EXPECT_EQ(asked.temperature, 0.7);
    EXPECT_EQ(asked.maxTokens, 2048);
    EXPECT_EQ(asked.persona, u"Assistant"_s);
    EXPECT_EQ(asked.systemPrompt, AIConfig::defaultSystemPrompt());
    EXPECT_TRUE(asked.backups.empty());

    click(button(u"ai_voice_preview"_s));
    EXPECT_FALSE(screen_->isPreviewingVoice());
    EXPECT_EQ(voice_->stops, 1);
    EXPECT_EQ(button(u"ai_voice_preview"_s)->text(), u"Nghe thử câu chào mẫu"_s);

    // With the system voice the voice chips and the model field hide; the held values are saved.
    click(button(u"ai_tts_engine_system"_s));
    EXPECT_FALSE(shown(u"ai_voice_shimmer"_s));
    EXPECT_FALSE(shown(u"ai_tts_model_field"_s));
    click(button(u"ai_voice_preview"_s));
    window_.reset();
    EXPECT_GE(voice_->stops, 2);
}

// Opened before the store has answered, the screen shows only the progress indicator with the save icon off,
// then the loaded values.
TEST_F(AIConfigScreenTest, OpenedBeforeTheLoadItWaitsBehindTheIndicatorThenShowsTheStoredValues)
{
    AIConfig config = customAt(u"/late/v1"_s);
    config.apiKey = u"sk-late"_s;
    store(config);
    keyring_->hold = true;
    AIConfigScreen& screen = open(false, QSize(900, 1000), false);
    EXPECT_TRUE(screen.isLoading());
    EXPECT_FALSE(child<GlyphButton>(u"ai_config_save_icon"_s)->isEnabled());
    EXPECT_TRUE(shown(u"ai_config_loading"_s));
    EXPECT_FALSE(shown(u"ai_config_scroll"_s));
    keyring_->release();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    EXPECT_TRUE(child<GlyphButton>(u"ai_config_save_icon"_s)->isEnabled());
    EXPECT_TRUE(shown(u"ai_config_scroll"_s));
    EXPECT_EQ(field(u"ai_api_key_field"_s)->text(), u"sk-late"_s);
    EXPECT_EQ(field(u"ai_base_url_field"_s)->text(), server_.url(u"/late/v1"_s).toString());
}

// A stored configuration that cannot be read does not block the screen: the defaults show once the load ended.
TEST_F(AIConfigScreenTest, AnUnreadableStoredConfigurationOpensWithTheDefaults)
{
    platform::prefs::Preferences(preferences_).setRawString(StoredAIConfigService::userKey(user_), "{not json");
    AIConfigScreen& screen = open();
    EXPECT_FALSE(screen.isLoading());
    EXPECT_EQ(child<QComboBox>(u"ai_provider_combo"_s)->currentIndex(), static_cast<int>(AIProvider::system));
    EXPECT_EQ(prompt()->toPlainText(), AIConfig::defaultSystemPrompt());
    EXPECT_TRUE(child<GlyphButton>(u"ai_config_save_icon"_s)->isEnabled());
}

// The chips of the answer style go through a save and come back selected; the prompt field never shows the
// style line.
TEST_F(AIConfigScreenTest, StyleChipsGoThroughASaveAndComeBackOnReopening)
{
    store(AIConfig{});
    open();
    AIResponseStyleSection* section = screen_->styleSection();
    click(section->lengthChip(AILength::detailed));
    click(section->toneChip(AITone::friendly));
    EXPECT_EQ(section->style(), (AIResponseStyle{AITone::friendly, AILength::detailed}));
    // The selected chip reports the same style again; nothing else changes.
    click(section->toneChip(AITone::friendly));
    EXPECT_TRUE(section->toneChip(AITone::friendly)->isChecked());
    EXPECT_FALSE(section->toneChip(AITone::autoTone)->isChecked());
    click(button(u"ai_save_button"_s));
    ASSERT_TRUE(waitUntil([this] { return location() == u"/settings"_s; }));
    EXPECT_EQ(AIResponseStyle::parse(stored().systemPrompt), (AIResponseStyle{AITone::friendly, AILength::detailed}));

    reloadHolder();
    open();
    EXPECT_TRUE(screen_->styleSection()->toneChip(AITone::friendly)->isChecked());
    EXPECT_TRUE(screen_->styleSection()->lengthChip(AILength::detailed)->isChecked());
    EXPECT_EQ(prompt()->toPlainText(), AIConfig::defaultSystemPrompt());
}

// A locked keyring refuses the write: the failure shows as "Lỗi: ..." and the screen stays open with the values.
TEST_F(AIConfigScreenTest, ARefusedKeyringWriteShowsTheErrorAndKeepsTheScreenAndItsValues)
{
    store(AIConfig{});
    open();
    chooseProvider(AIProvider::claude);
    type(u"ai_api_key_field"_s, u"sk-ant-kept"_s);
    keyring_->refuseWrites = true;
    click(button(u"ai_save_button"_s));
    ASSERT_TRUE(waitUntil([this] { return snackText().startsWith(u"Lỗi: "_s); }));
    EXPECT_GT(snackText().size(), QStringLiteral("Lỗi: ").size());
    EXPECT_EQ(location(), u"/ai/config"_s);
    ASSERT_TRUE(screen_);
    EXPECT_EQ(field(u"ai_api_key_field"_s)->text(), u"sk-ant-kept"_s);
    EXPECT_EQ(child<QComboBox>(u"ai_provider_combo"_s)->currentIndex(), static_cast<int>(AIProvider::claude));
    EXPECT_EQ(stored().provider, AIProvider::system);
}

// Tapping a persona card replaces a hand-edited prompt; the slider moves the temperature in steps of 0.1.
TEST_F(AIConfigScreenTest, PersonaCardsReplaceThePromptAndTheTemperatureMovesInTenths)
{
    store(AIConfig{});
    open();
    EXPECT_EQ(child<QLabel>(u"ai_temperature_header"_s)->text(), u"8. Độ sáng tạo (Temperature: 0.7)"_s);
    prompt()->setPlainText(u"viết tay"_s);
    click(child<QToolButton>(u"ai_persona_Translator"_s));
    EXPECT_EQ(prompt()->toPlainText(), aiPersonaPresets()[2].prompt);
    EXPECT_EQ(screen_->form().persona, u"Translator"_s);
    EXPECT_EQ(child<QToolButton>(u"ai_persona_Assistant"_s)->property("aiRole").toString(), u"persona"_s);
    auto* slider = child<QSlider>(u"ai_temperature_slider"_s);
    slider->setValue(slider->value() + 1);
    EXPECT_EQ(child<QLabel>(u"ai_temperature_header"_s)->text(), u"8. Độ sáng tạo (Temperature: 0.8)"_s);
    EXPECT_DOUBLE_EQ(screen_->form().temperature, 0.8);
}

// The sheet adds, edits and the bin removes entries on the screen alone; a save stores them.
TEST_F(AIConfigScreenTest, TheBackupSheetChangesTheListOnScreenUntilASaveStoresIt)
{
    store(AIConfig{});
    open();
    EXPECT_TRUE(shown(u"ai_backups_empty"_s));
    click(button(u"ai_add_backup"_s));
    DraggableSheet* sheet = screen_->backupSheet();
    ASSERT_NE(sheet, nullptr);
    auto sheetField = [&](const QString& name) { return sheet->findChild<QLineEdit*>(name); };
    EXPECT_EQ(sheet->findChild<QLabel*>(u"ai_backup_sheet_title"_s)->text(), u"Thêm API dự phòng"_s);
    EXPECT_EQ(sheetField(u"ai_backup_name_field"_s)->text(), u"Google Gemini"_s);
    // Another provider overwrites what was typed, but the key stays.
    sheetField(u"ai_backup_name_field"_s)->setText(u"Tên tự đặt"_s);
    sheetField(u"ai_backup_key_field"_s)->setText(u"sk-backup"_s);
    auto* provider = sheet->findChild<QComboBox*>(u"ai_backup_provider"_s);
    provider->setCurrentIndex(static_cast<int>(AIProvider::deepseek));
    emit provider->activated(static_cast<int>(AIProvider::deepseek));
    EXPECT_EQ(sheetField(u"ai_backup_name_field"_s)->text(), u"DeepSeek"_s);
    EXPECT_EQ(sheetField(u"ai_backup_base_url_field"_s)->text(),
              AIProviderExtension::defaultBaseUrl(AIProvider::deepseek));
    EXPECT_EQ(sheetField(u"ai_backup_key_field"_s)->text(), u"sk-backup"_s);
    click(sheet->findChild<QPushButton*>(u"ai_backup_confirm"_s));
    ASSERT_EQ(screen_->form().backups.size(), 1u);
    const AIProviderBackup added = screen_->form().backups.front();
    EXPECT_EQ(added.provider, AIProvider::deepseek);
    EXPECT_EQ(added.apiKey, u"sk-backup"_s);
    EXPECT_TRUE(added.isEnabled);

    // A second entry added without touching the sheet: an enabled Gemini entry with an empty key.
    click(button(u"ai_add_backup"_s));
    click(screen_->backupSheet()->findChild<QPushButton*>(u"ai_backup_confirm"_s));
    ASSERT_EQ(screen_->form().backups.size(), 2u);
    const AIProviderBackup gemini = screen_->form().backups[1];
    EXPECT_EQ(gemini.name, u"Google Gemini"_s);
    EXPECT_EQ(gemini.baseUrl, AIProviderExtension::defaultBaseUrl(AIProvider::gemini));
    EXPECT_EQ(gemini.model, AIProviderExtension::defaultModel(AIProvider::gemini));
    EXPECT_TRUE(gemini.apiKey.isEmpty());

    // Switched off, then edited: the id and the flag stay.
    QWidget* card = screen_->findChild<QWidget*>(u"ai_backup_card_"_s + added.id);
    ASSERT_NE(card, nullptr);
    click(card->findChild<QAbstractButton*>(u"ai_backup_switch"_s));
    EXPECT_FALSE(screen_->form().backups.front().isEnabled);
    card = screen_->findChild<QWidget*>(u"ai_backup_card_"_s + added.id);
    click(card->findChild<QAbstractButton*>(u"ai_backup_edit"_s));
    sheet = screen_->backupSheet();
    EXPECT_EQ(sheet->findChild<QLabel*>(u"ai_backup_sheet_title"_s)->text(), u"Sửa API dự phòng"_s);
    sheet->findChild<QLineEdit*>(u"ai_backup_model_field"_s)->setText(u" deepseek-reasoner "_s);
    click(sheet->findChild<QPushButton*>(u"ai_backup_confirm"_s));
    const AIProviderBackup edited = screen_->form().backups.front();
    EXPECT_EQ(edited.id, added.id);
    EXPECT_FALSE(edited.isEnabled);
    EXPECT_EQ(edited.model, u"deepseek-reasoner"_s);

    // The bin removes at once; the close button changes nothing.
    card = screen_->findChild<QWidget*>(u"ai_backup_card_"_s + gemini.id);
    click(card->findChild<QAbstractButton*>(u"ai_backup_remove"_s));
    ASSERT_EQ(screen_->form().backups.size(), 1u);
    click(button(u"ai_add_backup"_s));
    click(screen_->backupSheet()->findChild<QAbstractButton*>(u"ai_backup_sheet_close"_s));
    EXPECT_EQ(screen_->form().backups.size(), 1u);
    EXPECT_TRUE(stored().backups.empty());

    click(button(u"ai_save_button"_s));
    ASSERT_TRUE(waitUntil([this] { return location() == u"/settings"_s; }));
    ASSERT_EQ(stored().backups.size(), 1u);
    EXPECT_EQ(stored().backups.front(), edited);
}

// Adapters switched off hide their chips and field but keep the text, saved with the flag off; a chip fills its
// field without switching the adapter on.
TEST_F(AIConfigScreenTest, AdaptersSwitchedOffKeepTheirModelsAndChipsOnlyFillTheField)
{
    store(AIConfig{});
    open();
    type(u"ai_vision_model_field"_s, u"my-vision"_s);
    click(child<QAbstractButton>(u"ai_vision_switch"_s));
    EXPECT_FALSE(shown(u"ai_vision_model_field"_s));
    click(button(u"ai_image_model_field_chip_dall-e-3"_s));
    EXPECT_EQ(field(u"ai_image_model_field"_s)->text(), u"dall-e-3"_s);
    EXPECT_TRUE(button(u"ai_image_model_field_chip_dall-e-3"_s)->isChecked());
    EXPECT_FALSE(button(u"ai_image_model_field_chip_flux-schnell"_s)->isChecked());
    click(button(u"ai_save_button"_s));
    ASSERT_TRUE(waitUntil([this] { return location() == u"/settings"_s; }));
    const AIConfig saved = stored();
    EXPECT_FALSE(saved.enableVisionAdapter);
    EXPECT_EQ(saved.visionModel, u"my-vision"_s);
    EXPECT_EQ(saved.imageModel, u"dall-e-3"_s);
    EXPECT_TRUE(saved.enableAudioAdapter);
}

// An http address to another machine would carry the key in the clear: it is marked under its field and neither
// tested nor saved, with no request made; https and http to this machine are fine.
struct AddressCase
{
    const char* name;
    const char* address;
    bool refused;
};

void PrintTo(const AddressCase& row, std::ostream* out)
{
    *out << row.address;
}

class AIConfigInsecureAddress : public AIConfigScreenTest, public ::testing::WithParamInterface<AddressCase>
{};

TEST_P(AIConfigInsecureAddress, IsRefusedBeforeAnyConnection)
{
    const AddressCase& row = GetParam();
    store(AIConfig{});
    open();
    chooseProvider(AIProvider::custom);
    type(u"ai_api_key_field"_s, u"sk-secret"_s);
    type(u"ai_base_url_field"_s, QString::fromUtf8(row.address));
    EXPECT_EQ(shown(u"ai_base_url_error"_s), row.refused);
    EXPECT_EQ(child<QLabel>(u"ai_base_url_error"_s)->text(),
              u"Khóa API chỉ được gửi qua https (http chỉ dành cho máy cục bộ)."_s);
    if (!row.refused)
        return;
    click(button(u"ai_test_button"_s));
    click(button(u"ai_save_button"_s));
    settle();
    EXPECT_FALSE(screen_->isTesting());
    EXPECT_FALSE(screen_->testResult().has_value());
    EXPECT_TRUE(seen_->urls.empty());
    EXPECT_EQ(location(), u"/ai/config"_s);
    EXPECT_EQ(stored().provider, AIProvider::system);

    // A backup with such an address: the sheet will not take it, and a stored one blocks the save.
    type(u"ai_base_url_field"_s, u"https://safe.example/v1"_s);
    click(button(u"ai_add_backup"_s));
    DraggableSheet* sheet = screen_->backupSheet();
    sheet->findChild<QLineEdit*>(u"ai_backup_base_url_field"_s)->setText(QString::fromUtf8(row.address));
    settle();
    EXPECT_TRUE(sheet->findChild<QLabel*>(u"ai_backup_base_url_error"_s)->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->findChild<QPushButton*>(u"ai_backup_confirm"_s)->isEnabled());
    sheet->dismiss();
    settle();

    AIConfig withBackup;
    AIProviderBackup backup;
    backup.id = u"lan"_s;
    backup.provider = AIProvider::custom;
    backup.baseUrl = QString::fromUtf8(row.address);
    withBackup.backups = {backup};
    store(withBackup);
    reloadHolder();
    open();
    EXPECT_NE(screen_->findChild<QLabel*>(u"ai_backup_url_error"_s), nullptr);
    click(button(u"ai_save_button"_s));
    settle();
    EXPECT_EQ(location(), u"/ai/config"_s);
    EXPECT_TRUE(seen_->urls.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, AIConfigInsecureAddress,
                         ::testing::Values(AddressCase{"LanHttp", "http://192.168.1.20:11434/v1", true},
                                           AddressCase{"PublicHttp", "  http://ai.example.com/v1 ", true},
                                           AddressCase{"UpperCaseScheme", "HTTP://10.0.0.5/v1", true},
                                           AddressCase{"LoopbackHttp", "http://127.0.0.1:11434/v1", false},
                                           AddressCase{"LocalhostHttp", "http://localhost:11434/v1", false},
                                           AddressCase{"Https", "https://ai.example.com/v1", false}),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// The built-in provider runs at the built-in address alone, even when an older stored configuration names
// another; an endpoint of another origin never receives the built-in key.
TEST_F(AIConfigScreenTest, TheBuiltInKeyReachesTheBuiltInAddressOnly)
{
    FaultServer other(QHostAddress(u"127.0.0.2"_s));
    other.on("/v1/chat/completions", openAiAnswer("khác"));
    server_.on("/builtin/v1/chat/completions", openAiAnswer("OK"));
    AIConfig config;
    config.baseUrl = other.url(u"/v1"_s).toString();
    store(config);
    open();
    EXPECT_EQ(field(u"ai_base_url_field"_s)->text(), server_.url(u"/builtin/v1"_s).toString());
    EXPECT_TRUE(field(u"ai_base_url_field"_s)->isReadOnly());
    click(button(u"ai_test_button"_s));
    ASSERT_TRUE(waitUntil([this] { return screen_->testResult() && screen_->testSuccess(); }));
    ASSERT_EQ(server_.requests().size(), 1);
    EXPECT_EQ(server_.requests().front().header("authorization"), "Bearer " + test::kBuiltInKey.toUtf8());

    chooseProvider(AIProvider::custom);
    type(u"ai_base_url_field"_s, other.url(u"/v1"_s).toString());
    click(button(u"ai_test_button"_s));
    ASSERT_TRUE(waitUntil([this] { return screen_->testResult() && screen_->testSuccess(); }));
    ASSERT_EQ(other.requests().size(), 1);
    for (const auto& [name, value] : other.requests().front().headers)
        EXPECT_FALSE(value.contains(test::kBuiltInKey.toUtf8())) << name.constData();
    EXPECT_FALSE(other.requests().front().body.contains(test::kBuiltInKey.toUtf8()));

    click(button(u"ai_save_button"_s));
    ASSERT_TRUE(waitUntil([this] { return location() == u"/settings"_s; }));
    EXPECT_EQ(stored().baseUrl, other.url(u"/v1"_s).toString());
}

// Another account signing in while the screen is open: its configuration is shown and a save is its own; the
// first account's edits are dropped and its stored configuration stays.
TEST_F(AIConfigScreenTest, AnotherAccountSigningInShowsItsConfigurationAndTheEditsAreDropped)
{
    AIConfig mine = customAt(u"/mine/v1"_s);
    mine.apiKey = u"sk-mine"_s;
    store(mine);
    AIConfig theirs;
    theirs.provider = AIProvider::gemini;
    theirs.apiKey = u"AIza-theirs"_s;
    store(theirs, otherUser_);
    open();
    type(u"ai_api_key_field"_s, u"sk-typed-for-mine"_s);
    keyring_->hold = true;
    signIn(otherUser_);
    EXPECT_TRUE(screen_->isLoading());
    keyring_->release();
    ASSERT_TRUE(waitUntil([this] { return !screen_->isLoading(); }));
    EXPECT_EQ(field(u"ai_api_key_field"_s)->text(), u"AIza-theirs"_s);
    EXPECT_EQ(child<QComboBox>(u"ai_provider_combo"_s)->currentIndex(), static_cast<int>(AIProvider::gemini));
    type(u"ai_model_field"_s, u"gemini-3.5-flash-lite"_s);
    click(button(u"ai_save_button"_s));
    ASSERT_TRUE(waitUntil([this] { return location() == u"/settings"_s; }));
    EXPECT_EQ(stored(otherUser_).model, u"gemini-3.5-flash-lite"_s);
    EXPECT_EQ(stored(otherUser_).apiKey, u"AIza-theirs"_s);
    EXPECT_EQ(stored().apiKey, u"sk-mine"_s);
    EXPECT_EQ(stored().provider, AIProvider::custom);
}

// The key field hides its text until the eye is tapped; the paste button puts the clipboard's text, trimmed.
TEST_F(AIConfigScreenTest, TheKeyFieldHidesItsTextAndPastesTheClipboardTrimmed)
{
    store(AIConfig{});
    open();
    chooseProvider(AIProvider::gemini);
    QLineEdit* key = field(u"ai_api_key_field"_s);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    screen_->findChild<QAction*>(u"ai_api_key_obscure"_s)->trigger();
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    QGuiApplication::clipboard()->setText(u"  AIza-from-clipboard \n"_s);
    screen_->findChild<QAction*>(u"ai_api_key_paste"_s)->trigger();
    EXPECT_EQ(key->text(), u"AIza-from-clipboard"_s);
    QGuiApplication::clipboard()->clear();
    screen_->findChild<QAction*>(u"ai_api_key_paste"_s)->trigger();
    EXPECT_EQ(key->text(), u"AIza-from-clipboard"_s);
}

} // namespace
} // namespace zv

namespace zv {
namespace {

// What a person sees, in both themes (switched while the screen is open): the whole page with a passed test,
// backups and the AI voice; the built-in provider with a failed test and no backups; a refused address; the
// backup sheet; the progress indicator.
TEST_F(AIConfigScreenTest, Screenshots)
{
    server_.on("/c/v1/chat/completions", openAiAnswer("OK, tôi đã sẵn sàng hỗ trợ bạn."));
    AIConfig config = customAt(u"/c/v1"_s);
    config.apiKey = u"sk-local-0123456789"_s;
    config.ttsEngine = u"ai_generative"_s;
    config.ttsVoice = u"echo"_s;
    config.enableAudioAdapter = false;
    config.persona = u"Coder"_s;
    config.systemPrompt = AIResponseStyle{AITone::friendly, AILength::detailed}.applyTo(aiPersonaPresets()[1].prompt);
    AIProviderBackup gemini;
    gemini.id = u"1"_s;
    gemini.name = u"Gemini dự phòng"_s;
    gemini.provider = AIProvider::gemini;
    gemini.apiKey = u"AIza-backup"_s;
    AIProviderBackup deepseek;
    deepseek.id = u"2"_s;
    deepseek.name = u"DeepSeek công ty"_s;
    deepseek.provider = AIProvider::deepseek;
    deepseek.isEnabled = false;
    AIProviderBackup lan;
    lan.id = u"3"_s;
    lan.name = u"Máy chủ phòng lab"_s;
    lan.provider = AIProvider::custom;
    lan.baseUrl = u"http://192.168.1.20:11434/v1"_s;
    config.backups = {gemini, deepseek, lan};
    store(config);

    const auto page = [this]() -> QWidget& { return *child<QScrollArea>(u"ai_config_scroll"_s)->widget(); };
    env_.setThemeMode(ThemeMode::light);
    open(false, QSize(900, 980));
    click(button(u"ai_test_button"_s));
    ASSERT_TRUE(waitUntil([this] { return screen_->testResult() && screen_->testSuccess(); }));
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        const QString theme = mode == ThemeMode::dark ? u"dark"_s : u"light"_s;
        env_.setThemeMode(mode);
        settle();
        ASSERT_TRUE(screen_);
        EXPECT_TRUE(screen_->testSuccess());
        EXPECT_TRUE(env_.screenshot(*window_, u"ai-config-top-"_s + theme));
        EXPECT_TRUE(env_.screenshot(page(), u"ai-config-page-"_s + theme));
        click(button(u"ai_add_backup"_s));
        screen_->backupSheet()->findChild<QLineEdit*>(u"ai_backup_key_field"_s)->setText(u"sk-new"_s);
        settle();
        EXPECT_TRUE(env_.screenshot(*window_, u"ai-config-backup-sheet-"_s + theme));
        screen_->backupSheet()->dismiss();
        settle();
    }

    store(AIConfig{});
    reloadHolder();
    server_.on("/builtin/v1/chat/completions", FaultReply::body(401, R"({"error":{"message":"Invalid API key"}})",
                                                                "application/json"));
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        const QString theme = mode == ThemeMode::dark ? u"dark"_s : u"light"_s;
        env_.setThemeMode(mode);
        open(false, QSize(900, 980));
        click(button(u"ai_test_button"_s));
        ASSERT_TRUE(waitUntil([this] { return screen_->testResult().has_value(); }));
        EXPECT_TRUE(env_.screenshot(page(), u"ai-config-builtin-page-"_s + theme));
        chooseProvider(AIProvider::custom);
        type(u"ai_base_url_field"_s, u"http://192.168.1.20:11434/v1"_s);
        EXPECT_TRUE(env_.screenshot(*window_, u"ai-config-insecure-address-"_s + theme));
        keyring_->hold = true;
        reloadHolder();
        open(false, QSize(900, 600), false);
        EXPECT_TRUE(env_.screenshot(*window_, u"ai-config-loading-"_s + theme));
        keyring_->release();
        ASSERT_TRUE(waitUntil([this] { return !screen_->isLoading(); }));
        // Embedded in the settings dashboard's narrower page.
        open(true, QSize(620, 900));
        EXPECT_TRUE(env_.screenshot(*window_, u"ai-config-embedded-"_s + theme));
    }
}

} // namespace
} // namespace zv
