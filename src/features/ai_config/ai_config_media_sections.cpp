// The configuration screen's fallback providers (section 5, with the sheet that adds or edits one) and its media
// settings (section 6: the vision and audio adapters, the image model, the voice and its preview).
#include "features/ai_config/ai_config_screen.h"

#include "core/ai/http_direct_ai_client.h"
#include "core/ai/message_speech_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "features/ai_config/ai_config_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/dispose_on_unmount.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/toggle_switch.h"
#include "shared/widgets/widget_theme.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr AIProvider kSheetProviders[] = {AIProvider::system, AIProvider::gemini, AIProvider::deepseek,
                                          AIProvider::openai, AIProvider::claude, AIProvider::custom};

QFont fieldLabelFont()
{
    return AppTypography::labelLarge().toFont(WidgetTheme::textScaler());
}

ToggleSwitch* themedSwitch(const QString& objectName, bool on, QWidget* parent)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* toggle = new ToggleSwitch(parent);
    toggle->setObjectName(objectName);
    toggle->setColors(AppColors::primaryOf(theme), AppColors::textSecondary(theme), AppColors::border(theme));
    toggle->setChecked(on);
    return toggle;
}

// What the backup sheet edits while it is open; released with the sheet.
struct BackupSheetState
{
    std::optional<AIProviderBackup> existing;
    std::optional<int> index;
    AIProvider provider = AIProvider::gemini;
};

} // namespace

void AIConfigScreen::buildFallbackSection(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* heading = new QHBoxLayout;
    heading->addWidget(aiSectionHeader(u"5. API Dự phòng & Chuyển đổi lỗi (Fallback)"_s, content_), 1);
    auto* add = new QPushButton(glyphIcon(u"add"_s, AppColors::primaryOf(theme), 20), u"Thêm API"_s, content_);
    add->setObjectName(u"ai_add_backup"_s);
    add->setProperty("aiRole", u"textButton"_s);
    add->setCursor(Qt::PointingHandCursor);
    add->setFont(WidgetTheme::font(QFont::Bold, 14));
    connect(add, &QPushButton::clicked, this, [this] { showAddBackupDialog(); });
    heading->addWidget(add, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    auto* switchRow = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(aiLabel(u"Tự động chuyển sang API dự phòng khi gặp lỗi"_s, WidgetTheme::font(QFont::DemiBold, 14),
                             QString(), content_));
    texts->addWidget(aiLabel(u"Nếu API chính gặp sự cố (quá tải, hết quota, timeout), hệ thống sẽ thử lần lượt các API "
                             u"dự phòng bên dưới và API mặc định."_s,
                             aiSmallFont(), u"secondary"_s, content_));
    switchRow->addLayout(texts, 1);
    autoFallbackSwitch_ = themedSwitch(u"ai_auto_fallback_switch"_s, state_.enableAutoFallback, content_);
    connect(autoFallbackSwitch_, &QAbstractButton::toggled, this, [this](bool on) { state_.enableAutoFallback = on; });
    switchRow->addWidget(autoFallbackSwitch_, 0, Qt::AlignVCenter);
    column->addLayout(switchRow);

    backupList_ = new QWidget(content_);
    backupList_->setObjectName(u"ai_backup_list"_s);
    auto* list = new QVBoxLayout(backupList_);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(8);
    column->addWidget(backupList_);
}

void AIConfigScreen::showBackups()
{
    const AppThemeData theme = WidgetTheme::of(this);
    {
        const QSignalBlocker quiet(autoFallbackSwitch_);
        autoFallbackSwitch_->setChecked(state_.enableAutoFallback);
    }
    QLayout* list = backupList_->layout();
    while (QLayoutItem* item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (state_.backups.empty()) {
        auto* note = new QFrame(backupList_);
        note->setObjectName(u"ai_backups_empty"_s);
        note->setProperty("aiRole", u"card"_s);
        auto* row = new QHBoxLayout(note);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        row->addWidget(aiIconLabel(u"layers_clear"_s, AppColors::textSecondary(theme), 22, note), 0, Qt::AlignTop);
        row->addWidget(aiLabel(u"Chưa có API dự phòng bổ sung. Hệ thống luôn sẵn sàng fallback về \"i-Zentrivo AI (Mặc "
                               u"định)\" khi API chính gặp sự cố."_s,
                               aiSmallFont(), u"secondary"_s, note),
                       1);
        list->addWidget(note);
        return;
    }
    for (int index = 0; index < static_cast<int>(state_.backups.size()); ++index) {
        const AIProviderBackup& backup = state_.backups[static_cast<std::size_t>(index)];
        auto* card = new QFrame(backupList_);
        card->setObjectName(u"ai_backup_card_"_s + backup.id);
        card->setProperty("aiRole", backup.isEnabled ? u"cardOn"_s : u"card"_s);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(10);
        const QColor grey = AppColors::textSecondary(theme);
        row->addWidget(aiIconLabel(backup.isEnabled ? u"backup"_s : u"cloud_off"_s,
                                   backup.isEnabled ? AppColors::primaryOf(theme) : grey, 24, card),
                       0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* name = aiLabel(backup.name, WidgetTheme::font(QFont::Bold, 14),
                               backup.isEnabled ? QString() : u"secondary"_s, card);
        name->setObjectName(u"ai_backup_name"_s);
        texts->addWidget(name);
        const QString model = backup.model.isEmpty() ? AIProviderExtension::defaultModel(backup.provider) : backup.model;
        QLabel* detail = aiLabel(u"Model: "_s + model + u" • "_s + AIProviderExtension::displayName(backup.provider),
                                 aiSmallFont(), u"secondary"_s, card);
        detail->setObjectName(u"ai_backup_detail"_s);
        texts->addWidget(detail);
        if (!backupUrlIsSafe(backup)) {
            QLabel* unsafe = aiLabel(HttpDirectAIClient::insecureKeyText(), aiSmallFont(), u"error"_s, card);
            unsafe->setObjectName(u"ai_backup_url_error"_s);
            texts->addWidget(unsafe);
        }
        row->addLayout(texts, 1);
        ToggleSwitch* enabled = themedSwitch(u"ai_backup_switch"_s, backup.isEnabled, card);
        connect(enabled, &QAbstractButton::toggled, this, [this, index](bool on) {
            if (index >= static_cast<int>(state_.backups.size()))
                return;
            state_.backups[static_cast<std::size_t>(index)] =
                state_.backups[static_cast<std::size_t>(index)].copyWith(std::nullopt, on);
            // After the switch's own signal has been handled: the card is rebuilt with the new look.
            QMetaObject::invokeMethod(this, [this] { showBackups(); }, Qt::QueuedConnection);
        });
        row->addWidget(enabled, 0, Qt::AlignVCenter);
        auto* edit = new GlyphButton(0xe3c9, u"Sửa"_s, card, 20);
        edit->setObjectName(u"ai_backup_edit"_s);
        edit->setTone(GlyphButton::Tone::secondaryText);
        connect(edit, &QAbstractButton::clicked, this, [this, index] { showAddBackupDialog(index); });
        row->addWidget(edit, 0, Qt::AlignVCenter);
        auto* remove = new GlyphButton(glyph::deleteOutline, u"Xóa"_s, card, 20);
        remove->setObjectName(u"ai_backup_remove"_s);
        remove->setColor(ai_config_colours::red);
        connect(remove, &QAbstractButton::clicked, this, [this, index] {
            if (index >= static_cast<int>(state_.backups.size()))
                return;
            state_.backups.erase(state_.backups.begin() + index);
            QMetaObject::invokeMethod(this, [this] { showBackups(); }, Qt::QueuedConnection);
        });
        row->addWidget(remove, 0, Qt::AlignVCenter);
        list->addWidget(card);
    }
}

DraggableSheet* AIConfigScreen::showAddBackupDialog(std::optional<int> index)
{
    if (sheet_)
        sheet_->dismiss();
    auto state = std::make_shared<BackupSheetState>();
    if (index && *index >= 0 && *index < static_cast<int>(state_.backups.size())) {
        state->existing = state_.backups[static_cast<std::size_t>(*index)];
        state->index = index;
        state->provider = state->existing->provider;
    }
    const bool editing = state->existing.has_value();
    const AppThemeData theme = WidgetTheme::of(this);
    auto* sheet = new DraggableSheet(this, DraggableSheetSize{0.85, 0.3, 0.95}, AppColors::surface(theme));
    sheet->setObjectName(u"ai_backup_sheet"_s);
    sheet->panel()->setStyleSheet(aiConfigStyleSheet(theme));
    sheet_ = sheet;

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sheetForm = new QWidget(scroll);
    auto* column = new QVBoxLayout(sheetForm);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    QLabel* title = aiLabel(editing ? u"Sửa API dự phòng"_s : u"Thêm API dự phòng"_s,
                            AppTypography::titleMedium().withWeight(700).toFont(WidgetTheme::textScaler()), QString(),
                            sheetForm);
    title->setObjectName(u"ai_backup_sheet_title"_s);
    titleRow->addWidget(title, 1);
    auto* close = new GlyphButton(glyph::close, u"Đóng"_s, sheetForm, 22);
    close->setObjectName(u"ai_backup_sheet_close"_s);
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    column->addWidget(aiLabel(u"Chọn nhà cung cấp AI dự phòng:"_s, fieldLabelFont(), QString(), sheetForm));
    QComboBox* provider = aiComboBox(sheetForm);
    provider->setObjectName(u"ai_backup_provider"_s);
    for (const AIProvider choice : kSheetProviders)
        provider->addItem(AIProviderExtension::displayName(choice), static_cast<int>(choice));
    provider->setCurrentIndex(static_cast<int>(state->provider));
    column->addWidget(provider);

    auto labelled = [sheetForm, column](const QString& label, const QString& objectName) {
        QLabel* caption = aiLabel(label, fieldLabelFont(), QString(), sheetForm);
        caption->setObjectName(objectName + u"_label"_s);
        column->addWidget(caption);
        QLineEdit* edit = aiField(objectName, QString(), sheetForm);
        column->addWidget(edit);
        return std::pair{caption, edit};
    };
    QLineEdit* name = labelled(u"Tên gợi nhớ"_s, u"ai_backup_name_field"_s).second;
    const auto keyPair = labelled(u"API Key"_s, u"ai_backup_key_field"_s);
    QLabel* keyLabel = keyPair.first;
    QLineEdit* key = keyPair.second;
    key->setEchoMode(QLineEdit::Password);
    QLineEdit* url = labelled(u"API Endpoint (Base URL)"_s, u"ai_backup_base_url_field"_s).second;
    QLabel* urlError = aiLabel(HttpDirectAIClient::insecureKeyText(), aiSmallFont(), u"error"_s, sheetForm);
    urlError->setObjectName(u"ai_backup_base_url_error"_s);
    column->addWidget(urlError);
    QLineEdit* model = labelled(u"Tên Model"_s, u"ai_backup_model_field"_s).second;

    const AIProvider initial = state->provider;
    name->setText(editing ? state->existing->name : AIProviderExtension::displayName(initial));
    key->setText(editing ? state->existing->apiKey : QString());
    url->setText(editing ? state->existing->baseUrl : AIProviderExtension::defaultBaseUrl(initial));
    model->setText(editing ? state->existing->model : AIProviderExtension::defaultModel(initial));

    column->addSpacing(8);
    auto* confirm = new QPushButton(editing ? u"Cập nhật"_s : u"Thêm vào danh sách dự phòng"_s, sheetForm);
    confirm->setObjectName(u"ai_backup_confirm"_s);
    confirm->setProperty("aiRole", u"primaryButton"_s);
    confirm->setCursor(Qt::PointingHandCursor);
    confirm->setFont(WidgetTheme::font(QFont::Bold, 15));
    confirm->setMinimumHeight(48);
    column->addWidget(confirm);
    column->addStretch(1);

    // The look that follows the sheet's provider: the built-in one's key is protected and its address fixed.
    auto showProvider = [state, keyLabel, key, url, urlError, confirm] {
        const bool builtIn = state->provider == AIProvider::system;
        keyLabel->setText(builtIn ? u"API Key (Được bảo vệ mặc định)"_s : u"API Key"_s);
        key->setPlaceholderText(builtIn ? u"Mặc định hệ thống"_s : u"Dán API Key dự phòng..."_s);
        url->setReadOnly(builtIn);
        if (builtIn)
            url->setText(AIProviderExtension::defaultBaseUrl(AIProvider::system));
        const bool unsafe = !builtIn && insecureBaseUrlRefusal(url->text()).has_value();
        urlError->setVisible(unsafe);
        confirm->setEnabled(!unsafe);
    };
    showProvider();
    connect(url, &QLineEdit::textChanged, sheet, [showProvider] { showProvider(); });
    connect(provider, &QComboBox::activated, sheet, [state, provider, name, url, model, showProvider](int row) {
        if (row < 0)
            return;
        state->provider = static_cast<AIProvider>(provider->itemData(row).toInt());
        // The provider's defaults replace what was typed; the key stays.
        name->setText(AIProviderExtension::displayName(state->provider));
        url->setText(AIProviderExtension::defaultBaseUrl(state->provider));
        model->setText(AIProviderExtension::defaultModel(state->provider));
        showProvider();
    });
    QPointer<DraggableSheet> guarded(sheet);
    connect(close, &QAbstractButton::clicked, sheet, [guarded] {
        if (guarded)
            guarded->dismiss();
    });
    connect(confirm, &QPushButton::clicked, this, [this, state, name, key, url, model, guarded] {
        if (insecureBaseUrlRefusal(url->text()) && state->provider != AIProvider::system)
            return;
        const AIProviderBackup entry = backupFromSheet(state->existing, state->provider, name->text(), key->text(),
                                                       url->text(), model->text(),
                                                       QString::number(QDateTime::currentMSecsSinceEpoch()));
        state_ = form();
        state_.backups = withBackup(state_.backups, entry, state->index);
        showBackups();
        if (guarded)
            guarded->dismiss();
    });

    scroll->setWidget(sheetForm);
    // The sheet's state goes with its content.
    auto* owner = new DisposeOnUnmount([state]() mutable { state.reset(); }, scroll, sheet->content());
    sheet->setContent(owner);
    return sheet;
}

QVBoxLayout* AIConfigScreen::buildMediaBlock(QVBoxLayout* panel, const QString& icon, const QString& title,
                                             const QString& description, QWidget* trailing)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QWidget* host = panel->parentWidget();
    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile = new QLabel(host);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    const QColor primary = AppColors::primaryOf(theme);
    tile->setPixmap(glyphIcon(icon, primary, 22).pixmap(22, 22));
    tile->setStyleSheet(u"background: rgba(%1, %2, %3, 0.14); border-radius: 10px;"_s.arg(primary.red())
                            .arg(primary.green())
                            .arg(primary.blue()));
    header->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(aiLabel(title, WidgetTheme::font(QFont::Bold, 14), QString(), host));
    texts->addWidget(aiLabel(description, aiSmallFont(), u"secondary"_s, host));
    header->addLayout(texts, 1);
    if (trailing)
        header->addWidget(trailing, 0, Qt::AlignVCenter);
    block->addLayout(header);
    panel->addLayout(block);
    return block;
}

QWidget* AIConfigScreen::buildModelChoices(const QStringList& chips, QLineEdit* field, const QString& label,
                                           QWidget* parent)
{
    auto* choices = new QWidget(parent);
    auto* column = new QVBoxLayout(choices);
    column->setContentsMargins(52, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QWidget(choices);
    auto* flow = new FlowLayout(row, 8, 6);
    for (const QString& id : chips) {
        QPushButton* chip = aiModelChip(id, field, row);
        chip->setObjectName(field->objectName() + u"_chip_"_s + id);
        flow->addWidget(chip);
        mediaChips_.emplace_back(chip, field);
    }
    column->addWidget(row);
    column->addWidget(aiLabel(label, fieldLabelFont(), QString(), choices));
    field->setParent(choices);
    column->addWidget(field);
    connect(field, &QLineEdit::textChanged, this, [this, field] {
        for (const auto& [chip, owner] : mediaChips_) {
            if (owner == field)
                chip->setChecked(chip->text() == field->text().trimmed());
        }
    });
    return choices;
}

void AIConfigScreen::buildMediaSection(QVBoxLayout* column)
{
    column->addWidget(aiSectionHeader(u"6. Bộ điều hợp Đa phương tiện & Tạo ảnh (Adapters)"_s, content_));
    auto* frame = new QFrame(content_);
    frame->setObjectName(u"ai_media_panel"_s);
    frame->setProperty("aiRole", u"card"_s);
    auto* panel = new QVBoxLayout(frame);
    panel->setContentsMargins(14, 14, 14, 14);
    panel->setSpacing(12);
    auto field = [frame](const QString& objectName, const QString& hint) { return aiField(objectName, hint, frame); };

    visionSwitch_ = themedSwitch(u"ai_vision_switch"_s, state_.enableVisionAdapter, frame);
    QVBoxLayout* vision = buildMediaBlock(panel, u"visibility"_s, u"Vision Adapter (Thị giác)"_s,
                                          u"Tự động chuyển model khi gửi kèm hình ảnh nếu model chính không hỗ trợ thị "
                                          u"giác."_s,
                                          visionSwitch_);
    visionModelField_ = field(u"ai_vision_model_field"_s, u"qvrzentrivo"_s);
    visionChoices_ = buildModelChoices(aiVisionModelChips(), visionModelField_, u"Model Vision dự phòng"_s, frame);
    vision->addWidget(visionChoices_);
    connect(visionSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        state_.enableVisionAdapter = on;
        showMedia();
    });
    panel->addWidget(aiDivider(frame));

    audioSwitch_ = themedSwitch(u"ai_audio_switch"_s, state_.enableAudioAdapter, frame);
    QVBoxLayout* audio = buildMediaBlock(panel, u"graphic_eq"_s, u"Audio Adapter (Âm thanh)"_s,
                                         u"Tự động chuyển model khi gửi kèm giọng nói / tệp audio."_s, audioSwitch_);
    audioModelField_ = field(u"ai_audio_model_field"_s, u"ag/gemini-3.8-flash-high"_s);
    audioChoices_ = buildModelChoices(aiAudioModelChips(), audioModelField_, u"Model Audio dự phòng"_s, frame);
    audio->addWidget(audioChoices_);
    connect(audioSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        state_.enableAudioAdapter = on;
        showMedia();
    });
    panel->addWidget(aiDivider(frame));

    QVBoxLayout* image = buildMediaBlock(panel, u"image"_s, u"Model Tạo ảnh AI (Text-to-Image)"_s,
                                         u"Dùng cho vẽ thiệp chúc mừng, tạo ảnh minh họa bài viết, và lệnh tạo ảnh của "
                                         u"Trợ lý AI."_s);
    imageModelField_ = field(u"ai_image_model_field"_s, u"ag/gemini-3.1-flash-image"_s);
    image->addWidget(buildModelChoices(aiImageModelChips(), imageModelField_, u"Tên model tạo ảnh"_s, frame));
    panel->addWidget(aiDivider(frame));

    QVBoxLayout* speech = buildMediaBlock(panel, u"record_voice_over"_s, u"Giọng đọc AI (Text-to-Speech)"_s,
                                          u"Đọc to câu trả lời của Trợ lý AI và bài viết bằng giọng đọc truyền cảm."_s);
    auto* engines = new QHBoxLayout;
    engines->setSpacing(0);
    systemEngine_ = aiChip(u"Giọng máy offline"_s, frame);
    systemEngine_->setObjectName(u"ai_tts_engine_system"_s);
    aiEngine_ = aiChip(u"Giọng AI tự nhiên"_s, frame);
    aiEngine_->setObjectName(u"ai_tts_engine_ai"_s);
    for (QPushButton* segment : {systemEngine_, aiEngine_}) {
        segment->setMinimumHeight(38);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        engines->addWidget(segment, 1);
    }
    connect(systemEngine_, &QPushButton::clicked, this, [this] {
        state_.ttsEngine = u"system"_s;
        showMedia();
    });
    connect(aiEngine_, &QPushButton::clicked, this, [this] {
        state_.ttsEngine = u"ai_generative"_s;
        showMedia();
    });
    speech->addLayout(engines);

    voiceChoices_ = new QWidget(frame);
    auto* voiceColumn = new QVBoxLayout(voiceChoices_);
    voiceColumn->setContentsMargins(0, 0, 0, 0);
    voiceColumn->setSpacing(6);
    voiceColumn->addWidget(aiLabel(u"Chọn nhân vật / giọng đọc:"_s, fieldLabelFont(), QString(), voiceChoices_));
    auto* voiceRow = new QWidget(voiceChoices_);
    auto* voiceFlow = new FlowLayout(voiceRow, 8, 6);
    for (const AIVoiceChoice& voice : aiVoiceChoices()) {
        QPushButton* chip = aiChip(voice.label, voiceRow);
        chip->setObjectName(u"ai_voice_"_s + voice.id);
        const QString id = voice.id;
        connect(chip, &QPushButton::clicked, this, [this, id] {
            state_.ttsVoice = id;
            showMedia();
        });
        voiceFlow->addWidget(chip);
        voiceChips_.emplace_back(chip, voice.id);
    }
    voiceColumn->addWidget(voiceRow);
    voiceColumn->addWidget(aiLabel(u"Model TTS"_s, fieldLabelFont(), QString(), voiceChoices_));
    ttsModelField_ = field(u"ai_tts_model_field"_s, u"tts-1"_s);
    ttsModelField_->setParent(voiceChoices_);
    voiceColumn->addWidget(ttsModelField_);
    speech->addWidget(voiceChoices_);

    previewButton_ = aiBusyButton(u"ai_voice_preview"_s, 42, &previewSpinner_, frame);
    connect(previewButton_, &QPushButton::clicked, this, [this] {
        auto previewing = previewVoice();
        Q_UNUSED(previewing);
    });
    speech->addWidget(previewButton_);
    column->addWidget(frame);
}

void AIConfigScreen::showMedia()
{
    const AppThemeData theme = WidgetTheme::of(this);
    for (auto [toggle, on] : {std::pair{visionSwitch_, state_.enableVisionAdapter},
                              std::pair{audioSwitch_, state_.enableAudioAdapter}}) {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    // A switched-off adapter keeps its field's text; it is saved with the flag off.
    visionChoices_->setVisible(state_.enableVisionAdapter);
    audioChoices_->setVisible(state_.enableAudioAdapter);
    for (const auto& [chip, field] : mediaChips_)
        chip->setChecked(chip->text() == field->text().trimmed());
    const bool aiVoice = state_.ttsEngine == u"ai_generative"_s;
    systemEngine_->setChecked(state_.ttsEngine == u"system"_s);
    aiEngine_->setChecked(aiVoice);
    systemEngine_->setIcon(glyphIcon(u"volume_up"_s, AppColors::textSecondary(theme), 18));
    aiEngine_->setIcon(glyphIcon(u"auto_awesome"_s, AppColors::textSecondary(theme), 18));
    voiceChoices_->setVisible(aiVoice);
    for (const auto& [chip, id] : voiceChips_)
        chip->setChecked(id == state_.ttsVoice);
    previewSpinner_->setVisible(isPreviewingVoice_);
    previewButton_->setText(isPreviewingVoice_ ? u"Đang phát thử giọng..."_s : u"Nghe thử câu chào mẫu"_s);
    previewButton_->setIcon(isPreviewingVoice_ ? QIcon()
                                               : glyphIcon(u"play_arrow"_s, AppColors::primaryOf(theme), 20));
}

QCoro::Task<void> AIConfigScreen::previewVoice()
{
    const std::shared_ptr<bool> alive = alive_;
    if (isPreviewingVoice_) {
        ++previewRun_;
        MessageSpeechService::instance().stop();
        isPreviewingVoice_ = false;
        showMedia();
        co_return;
    }
    const quint64 run = ++previewRun_;
    isPreviewingVoice_ = true;
    showMedia();
    const AIConfig config = form().voicePreview();
    const QString greeting = aiVoicePreviewGreeting();
    // The outcome is not shown: a preview that cannot speak simply ends.
    auto speaking = MessageSpeechService::instance().speakWithConfig(config, greeting);
    co_await std::move(speaking);
    if (!*alive || run != previewRun_)
        co_return;
    isPreviewingVoice_ = false;
    showMedia();
}

} // namespace zv
