#include "features/ai_config/ai_config_screen.h"

#include "core/ai/ai_chat_messages.h"
#include "core/ai/direct_ai_client.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/ai/message_speech_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_typography.h"
#include "features/ai_config/ai_config_style.h"
#include "features/ai_config/ai_response_style_section.h"
#include "platform/router/router.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kMaxContentWidth = 760;
constexpr AIProvider kProviders[] = {AIProvider::system, AIProvider::gemini, AIProvider::deepseek,
                                     AIProvider::openai, AIProvider::claude, AIProvider::custom};

// The icon of a provider in the drop-down, and its colour (none: the theme's primary colour).
QString providerIcon(AIProvider provider)
{
    switch (provider) {
    case AIProvider::system:
        return u"verified_user"_s;
    case AIProvider::gemini:
        return u"auto_awesome"_s;
    case AIProvider::deepseek:
        return u"psychology"_s;
    case AIProvider::openai:
        return u"chat_bubble"_s;
    case AIProvider::claude:
        return u"smart_toy"_s;
    case AIProvider::custom:
        return u"dns"_s;
    }
    return {};
}

// The drop-down's rows; the built-in provider's row carries the green "Mặc định" badge at its end.
class ProviderItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        const bool badge = index.row() == 0;
        QFont badgeFont = option.font;
        badgeFont.setPixelSize(11);
        badgeFont.setBold(true);
        const QString text = u"Mặc định"_s;
        const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(text) + 16;
        if (badge)
            item.rect.setRight(item.rect.right() - badgeWidth - 12);
        QStyledItemDelegate::paint(painter, item, index);
        if (!badge)
            return;
        const QRect pill(option.rect.right() - badgeWidth - 8, option.rect.center().y() - 9, badgeWidth, 18);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ai_config_colours::green);
        painter->drawRoundedRect(pill, 9, 9);
        painter->setPen(Qt::white);
        painter->setFont(badgeFont);
        painter->drawText(pill, Qt::AlignCenter, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 36));
        return size;
    }
};

QString errorTextOf(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    text.replace(u"Exception: "_s, QString());
    return text.isEmpty() ? u"Lỗi không xác định"_s : text;
}

} // namespace

AIConfigScreen::AIConfigScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                               bool embedded, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , embedded_(embedded)
{
    setObjectName(u"AIConfigScreen"_s);
    setProperty("aiRole", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);
    AIConfigNotifier& notifier = providers_.read(aiConfigProvider);
    state_ = AIConfigForm::from(notifier.value());
    isLoading_ = !notifier.isLoaded();
    build();
    new ThemeChangeWatcher(this, [this] { applyTheme(); });
    if (isLoading_) {
        auto waiting = waitForLoad();
        Q_UNUSED(waiting);
    }
    // Another signed-in user: that user's configuration is shown, as on opening; the edits are dropped.
    providers_.listen(currentUserIdProvider, this, [this] { showSignedInUser(); });
}

void AIConfigScreen::showSignedInUser()
{
    AIConfigNotifier& notifier = providers_.read(aiConfigProvider);
    isLoading_ = !notifier.isLoaded();
    testResult_.reset();
    populateFrom(notifier.value());
    if (isLoading_) {
        auto waiting = waitForLoad();
        Q_UNUSED(waiting);
    }
}

AIConfigScreen::~AIConfigScreen()
{
    *alive_ = false;
    if (sheet_)
        sheet_->dismiss();
    // A voice preview ends with the screen; a reading started elsewhere goes on.
    if (isPreviewingVoice_)
        MessageSpeechService::instance().stop();
}

AIConfigForm AIConfigScreen::form() const
{
    AIConfigForm form = state_;
    form.apiKey = apiKeyField_->text();
    form.baseUrl = baseUrlField_->text();
    form.model = modelField_->text();
    form.systemPrompt = systemPromptField_->toPlainText();
    form.imageModel = imageModelField_->text();
    form.visionModel = visionModelField_->text();
    form.audioModel = audioModelField_->text();
    form.ttsModel = ttsModelField_->text();
    return form;
}

void AIConfigScreen::build()
{
    const AppThemeData theme = WidgetTheme::of(this);
    setStyleSheet(aiConfigStyleSheet(theme));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    saveIcon_ = new GlyphButton(0xe161, u"Lưu cấu hình"_s, nullptr);
    saveIcon_->setObjectName(u"ai_config_save_icon"_s);
    appBar_ = new VanuAppBar(u"Cấu hình AI Assistant"_s, {saveIcon_}, this);
    appBar_->setCanGoBack(!embedded_);
    connect(appBar_, &VanuAppBar::backRequested, this, &AIConfigScreen::goBack);
    connect(saveIcon_, &QAbstractButton::clicked, this, [this] {
        auto saving = saveConfig();
        Q_UNUSED(saving);
    });
    column->addWidget(appBar_);

    body_ = new QStackedWidget(this);
    auto* loading = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new BusySpinner(36, loading);
    spinner->setObjectName(u"ai_config_loading"_s);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    body_->addWidget(loading);

    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(u"ai_config_scroll"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll_);
    page->setProperty("aiRole", u"page"_s);
    page->setAttribute(Qt::WA_StyledBackground);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(16, 12, 16, 24);
    centring->addStretch(0);
    content_ = new QWidget(page);
    content_->setMaximumWidth(kMaxContentWidth);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addWidget(content_, 1);
    centring->addStretch(0);
    auto* sections = new QVBoxLayout(content_);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(10);
    buildProviderSections(sections);
    sections->addWidget(aiDivider(content_));
    buildFallbackSection(sections);
    sections->addWidget(aiDivider(content_));
    buildMediaSection(sections);
    sections->addWidget(aiDivider(content_));
    buildPersonaSection(sections);
    buildTemperatureSection(sections);
    sections->addStretch(1);
    scroll_->setWidget(page);
    body_->addWidget(scroll_);
    column->addWidget(body_, 1);

    populateFrom(state_);
}

void AIConfigScreen::buildProviderSections(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);

    // The banner.
    auto* banner = new QFrame(content_);
    banner->setObjectName(u"ai_config_banner"_s);
    banner->setProperty("aiRole", u"banner"_s);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 14, 16, 14);
    bannerRow->setSpacing(12);
    bannerRow->addWidget(aiIconLabel(u"shield"_s, primary, 32, banner), 0, Qt::AlignTop);
    auto* bannerText = new QVBoxLayout;
    bannerText->setSpacing(4);
    bannerText->addWidget(aiLabel(u"i-Zentrivo AI Engine & Multi-API Backup"_s,
                                  AppTypography::titleSmall().withWeight(700).toFont(WidgetTheme::textScaler()),
                                  QString(), banner));
    bannerText->addWidget(aiLabel(u"Sử dụng AI mặc định được tối ưu sẵn của hệ thống, hoặc tự kết nối khóa API riêng "
                                  u"với cơ chế dự phòng tự động thông minh."_s,
                                  aiSmallFont(), u"secondary"_s, banner));
    bannerRow->addLayout(bannerText, 1);
    column->addWidget(banner);

    // 1. The primary provider.
    column->addWidget(aiSectionHeader(u"1. Nhà cung cấp AI chính (Primary Provider)"_s, content_));
    auto* providerRow = new QHBoxLayout;
    providerCombo_ = aiComboBox(content_);
    providerCombo_->setObjectName(u"ai_provider_combo"_s);
    providerCombo_->setFont(aiBodyFont());
    providerCombo_->setItemDelegate(new ProviderItemDelegate(providerCombo_));
    providerCombo_->setIconSize(QSize(20, 20));
    for (const AIProvider provider : kProviders) {
        const QColor colour = provider == AIProvider::system ? ai_config_colours::amber : primary;
        providerCombo_->addItem(glyphIcon(providerIcon(provider), colour, 20),
                                AIProviderExtension::displayName(provider), static_cast<int>(provider));
    }
    connect(providerCombo_, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        onProviderChanged(static_cast<AIProvider>(providerCombo_->itemData(index).toInt()));
    });
    providerRow->addWidget(providerCombo_, 1);
    defaultBadge_ = aiLabel(u"Mặc định"_s, WidgetTheme::font(QFont::Bold, 11), u"badge"_s, content_);
    defaultBadge_->setObjectName(u"ai_provider_default_badge"_s);
    defaultBadge_->setWordWrap(false);
    defaultBadge_->setFixedHeight(22);
    providerRow->addWidget(defaultBadge_, 0, Qt::AlignVCenter);
    column->addLayout(providerRow);

    // 2. The key: the built-in key's masked box, or the user's key field.
    column->addWidget(aiSectionHeader(u"2. Khóa API (API Key)"_s, content_));
    builtInKeyBox_ = new QFrame(content_);
    builtInKeyBox_->setObjectName(u"ai_builtin_key_box"_s);
    builtInKeyBox_->setProperty("aiRole", u"builtInKey"_s);
    auto* boxRow = new QHBoxLayout(builtInKeyBox_);
    boxRow->setContentsMargins(14, 12, 14, 12);
    boxRow->setSpacing(12);
    boxRow->addWidget(aiIconLabel(u"lock"_s, ai_config_colours::green, 22, builtInKeyBox_), 0, Qt::AlignVCenter);
    auto* boxText = new QVBoxLayout;
    boxText->setSpacing(4);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    mono.setPixelSize(14);
    QLabel* masked = aiLabel(maskBuiltInApiKey(), mono, QString(), builtInKeyBox_);
    masked->setObjectName(u"ai_builtin_key_masked"_s);
    masked->setWordWrap(false);
    boxText->addWidget(masked);
    boxText->addWidget(aiLabel(u"Khóa hệ thống mặc định (Được bảo vệ an toàn - Sẵn sàng sử dụng)"_s, aiSmallFont(),
                               u"success"_s, builtInKeyBox_));
    boxRow->addLayout(boxText, 1);
    boxRow->addWidget(aiIconLabel(u"check_circle"_s, ai_config_colours::green, 22, builtInKeyBox_), 0,
                      Qt::AlignVCenter);
    column->addWidget(builtInKeyBox_);

    keyBlock_ = new QWidget(content_);
    auto* keyColumn = new QVBoxLayout(keyBlock_);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(6);
    apiKeyField_ = aiField(u"ai_api_key_field"_s, QString(), keyBlock_);
    apiKeyField_->addAction(glyphIcon(u"key"_s, AppColors::textSecondary(theme), 20), QLineEdit::LeadingPosition);
    obscureAction_ = apiKeyField_->addAction(QIcon(), QLineEdit::TrailingPosition);
    obscureAction_->setObjectName(u"ai_api_key_obscure"_s);
    connect(obscureAction_, &QAction::triggered, this, [this] {
        obscureApiKey_ = !obscureApiKey_;
        showProvider();
    });
    pasteAction_ = apiKeyField_->addAction(glyphIcon(u"content_paste"_s, AppColors::textSecondary(theme), 20),
                                           QLineEdit::TrailingPosition);
    pasteAction_->setObjectName(u"ai_api_key_paste"_s);
    pasteAction_->setToolTip(u"Dán từ clipboard"_s);
    connect(pasteAction_, &QAction::triggered, this, [this] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data && data->hasText())
            apiKeyField_->setText(data->text().trimmed());
    });
    keyColumn->addWidget(apiKeyField_);
    auto* pageRow = new QHBoxLayout;
    pageRow->setSpacing(6);
    pageRow->addWidget(aiIconLabel(u"info_outline"_s, AppColors::textSecondary(theme), 16, keyBlock_));
    QLabel* keyPagePrefix = aiLabel(u"Lấy key tại: "_s, aiSmallFont(), u"secondary"_s, keyBlock_);
    keyPagePrefix->setWordWrap(false);
    pageRow->addWidget(keyPagePrefix);
    // The address is for reading: it opens nothing.
    keyPageLine_ = aiLabel(QString(), aiSmallFont(), u"link"_s, keyBlock_);
    keyPageLine_->setObjectName(u"ai_key_page_address"_s);
    keyPageLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pageRow->addWidget(keyPageLine_, 1);
    keyColumn->addLayout(pageRow);
    column->addWidget(keyBlock_);

    // 3. The base URL.
    column->addWidget(aiSectionHeader(u"3. API Endpoint (Base URL)"_s, content_));
    baseUrlField_ = aiField(u"ai_base_url_field"_s, u"https://..."_s, content_);
    baseUrlField_->addAction(glyphIcon(u"link"_s, AppColors::textSecondary(theme), 20), QLineEdit::LeadingPosition);
    resetBaseUrlAction_ = baseUrlField_->addAction(glyphIcon(u"refresh"_s, primary, 20), QLineEdit::TrailingPosition);
    resetBaseUrlAction_->setObjectName(u"ai_base_url_reset"_s);
    resetBaseUrlAction_->setToolTip(u"Khôi phục mặc định"_s);
    connect(resetBaseUrlAction_, &QAction::triggered, this,
            [this] { baseUrlField_->setText(AIProviderExtension::defaultBaseUrl(state_.provider)); });
    connect(baseUrlField_, &QLineEdit::textChanged, this, [this] { showBaseUrlCheck(); });
    column->addWidget(baseUrlField_);
    baseUrlError_ = aiLabel(HttpDirectAIClient::insecureKeyText(), aiSmallFont(), u"error"_s, content_);
    baseUrlError_->setObjectName(u"ai_base_url_error"_s);
    column->addWidget(baseUrlError_);

    // 4. The model.
    column->addWidget(aiSectionHeader(u"4. Tên Model AI"_s, content_));
    modelChips_ = new QWidget(content_);
    new FlowLayout(modelChips_, 8, 6);
    column->addWidget(modelChips_);
    modelField_ = aiField(u"ai_model_field"_s, QString(), content_);
    modelField_->addAction(glyphIcon(u"memory"_s, AppColors::textSecondary(theme), 20), QLineEdit::LeadingPosition);
    connect(modelField_, &QLineEdit::textChanged, this, [this] {
        for (QPushButton* chip : modelChipButtons_)
            chip->setChecked(chip->text() == modelField_->text().trimmed());
    });
    column->addWidget(modelField_);

    // The connection test and its outcome.
    testButton_ = aiBusyButton(u"ai_test_button"_s, 46, &testSpinner_, content_);
    connect(testButton_, &QPushButton::clicked, this, [this] {
        auto testing = testConnection();
        Q_UNUSED(testing);
    });
    column->addWidget(testButton_);
    testPanel_ = new QFrame(content_);
    testPanel_->setObjectName(u"ai_test_panel"_s);
    auto* panelRow = new QHBoxLayout(testPanel_);
    panelRow->setContentsMargins(12, 10, 12, 10);
    panelRow->setSpacing(10);
    testIcon_ = new QLabel(testPanel_);
    testIcon_->setFixedSize(22, 22);
    panelRow->addWidget(testIcon_, 0, Qt::AlignTop);
    testText_ = aiLabel(QString(), aiBodyFont(), QString(), testPanel_);
    testText_->setObjectName(u"ai_test_result"_s);
    testText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panelRow->addWidget(testText_, 1);
    column->addWidget(testPanel_);
}

void AIConfigScreen::buildPersonaSection(QVBoxLayout* column)
{
    column->addWidget(aiSectionHeader(u"7. Tính cách AI (Persona) & Lời nhắc"_s, content_));
    auto* strip = new QScrollArea(content_);
    strip->setObjectName(u"ai_persona_strip"_s);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->viewport()->setObjectName(u"ai_persona_viewport"_s);
    auto* cards = new QWidget(strip);
    cards->setObjectName(u"ai_persona_cards"_s);
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 2, 0, 6);
    cardRow->setSpacing(10);
    for (const AIPersonaPreset& preset : aiPersonaPresets()) {
        auto* card = new QToolButton(cards);
        card->setObjectName(u"ai_persona_"_s + preset.id);
        card->setFont(WidgetTheme::font(QFont::Medium, 12));
        // A label too wide for the card goes on two lines.
        QString label = preset.label;
        const int space = label.indexOf(u' ', label.size() / 2 - 1);
        if (QFontMetrics(card->font()).horizontalAdvance(label) > 104 && space > 0)
            label[space] = u'\n';
        card->setText(label);
        card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        card->setIconSize(QSize(28, 28));
        card->setFixedSize(120, 88);
        card->setCursor(Qt::PointingHandCursor);
        const QString id = preset.id;
        const QString prompt = preset.prompt;
        connect(card, &QToolButton::clicked, this, [this, id, prompt] { onPersonaChanged(id, prompt); });
        cardRow->addWidget(card);
        personaCards_.emplace_back(card, preset.id);
    }
    cardRow->addStretch(1);
    strip->setWidget(cards);
    strip->setFixedHeight(104);
    column->addWidget(strip);

    column->addWidget(aiLabel(u"System Prompt (Chỉ thị hệ thống)"_s,
                              AppTypography::labelLarge().toFont(WidgetTheme::textScaler()), QString(), content_));
    systemPromptField_ = new QPlainTextEdit(content_);
    systemPromptField_->setObjectName(u"ai_system_prompt_field"_s);
    systemPromptField_->setFont(aiBodyFont());
    const int line = QFontMetrics(systemPromptField_->font()).lineSpacing();
    systemPromptField_->setFixedHeight(line * 3 + 24);
    column->addWidget(systemPromptField_);

    styleSection_ = new AIResponseStyleSection(state_.responseStyle, [this](AIResponseStyle style) {
        state_.responseStyle = style;
        styleSection_->setStyle(style);
    }, content_);
    column->addWidget(styleSection_);
}

void AIConfigScreen::buildTemperatureSection(QVBoxLayout* column)
{
    temperatureHeader_ = aiSectionHeader(QString(), content_);
    temperatureHeader_->setObjectName(u"ai_temperature_header"_s);
    column->addWidget(temperatureHeader_);
    auto* row = new QHBoxLayout;
    row->addWidget(aiLabel(u"Chính xác (0.0)"_s, aiSmallFont(), u"secondary"_s, content_));
    temperatureSlider_ = new QSlider(Qt::Horizontal, content_);
    temperatureSlider_->setObjectName(u"ai_temperature_slider"_s);
    temperatureSlider_->setRange(0, 10);
    temperatureSlider_->setPageStep(1);
    temperatureSlider_->setTickPosition(QSlider::NoTicks);
    connect(temperatureSlider_, &QSlider::valueChanged, this, [this](int value) {
        state_.temperature = value / 10.0;
        showTemperature();
    });
    row->addWidget(temperatureSlider_, 1);
    row->addWidget(aiLabel(u"Sáng tạo (1.0)"_s, aiSmallFont(), u"secondary"_s, content_));
    column->addLayout(row);

    column->addSpacing(8);
    saveButton_ = new QPushButton(glyphIcon(u"check"_s, Qt::white, 20), u"Lưu cấu hình AI"_s, content_);
    saveButton_->setObjectName(u"ai_save_button"_s);
    saveButton_->setProperty("aiRole", u"primaryButton"_s);
    saveButton_->setCursor(Qt::PointingHandCursor);
    saveButton_->setFont(WidgetTheme::font(QFont::Bold, 15));
    saveButton_->setMinimumHeight(50);
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        auto saving = saveConfig();
        Q_UNUSED(saving);
    });
    column->addWidget(saveButton_);
}

void AIConfigScreen::applyTheme()
{
    // Rebuilt from what the screen holds, edits included, where the user was.
    const AIConfigForm held = form();
    const int scrolled = scroll_->verticalScrollBar()->value();
    const bool loading = isLoading_;
    personaCards_.clear();
    modelChipButtons_.clear();
    mediaChips_.clear();
    voiceChips_.clear();
    delete layout();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    // The old sheet's colours would otherwise be read back as the theme.
    setStyleSheet(QString());
    state_ = held;
    build();
    body_->setCurrentIndex(loading ? 0 : 1);
    saveIcon_->setEnabled(!loading);
    scroll_->verticalScrollBar()->setValue(scrolled);
    if (sheet_)
        sheet_->panel()->setStyleSheet(aiConfigStyleSheet(WidgetTheme::of(this)));
}

void AIConfigScreen::populateFrom(const AIConfig& config)
{
    populateFrom(AIConfigForm::from(config));
}

void AIConfigScreen::populateFrom(const AIConfigForm& form)
{
    state_ = form;
    apiKeyField_->setText(form.apiKey);
    baseUrlField_->setText(form.baseUrl);
    modelField_->setText(form.model);
    systemPromptField_->setPlainText(form.systemPrompt);
    imageModelField_->setText(form.imageModel);
    visionModelField_->setText(form.visionModel);
    audioModelField_->setText(form.audioModel);
    ttsModelField_->setText(form.ttsModel);
    styleSection_->setStyle(form.responseStyle);
    {
        const QSignalBlocker quiet(temperatureSlider_);
        temperatureSlider_->setValue(static_cast<int>(std::lround(form.temperature * 10)));
    }
    showProvider();
    showTestState();
    showBackups();
    showMedia();
    showPersonas();
    showTemperature();
    body_->setCurrentIndex(isLoading_ ? 0 : 1);
    saveIcon_->setEnabled(!isLoading_);
}

QCoro::Task<void> AIConfigScreen::waitForLoad()
{
    const std::shared_ptr<bool> alive = alive_;
    AIConfigNotifier& notifier = providers_.read(aiConfigProvider);
    QPointer<AIConfigNotifier> holder(&notifier);
    co_await notifier.loaded();
    // Gone, or another user's holder is shown meanwhile.
    if (!*alive || !holder || holder != &providers_.read(aiConfigProvider))
        co_return;
    isLoading_ = false;
    populateFrom(holder->value());
}

void AIConfigScreen::onProviderChanged(AIProvider provider)
{
    state_ = form();
    state_.provider = provider;
    baseUrlField_->setText(AIProviderExtension::defaultBaseUrl(provider));
    modelField_->setText(AIProviderExtension::defaultModel(provider));
    if (provider == AIProvider::system)
        apiKeyField_->clear();
    testResult_.reset();
    showProvider();
    showTestState();
}

void AIConfigScreen::onPersonaChanged(const QString& id, const QString& prompt)
{
    state_.persona = id;
    systemPromptField_->setPlainText(prompt);
    showPersonas();
}

void AIConfigScreen::showProvider()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const AIProvider provider = state_.provider;
    const bool builtIn = provider == AIProvider::system;
    providerCombo_->setCurrentIndex(static_cast<int>(provider));
    defaultBadge_->setVisible(builtIn);
    builtInKeyBox_->setVisible(builtIn);
    keyBlock_->setVisible(!builtIn);
    const QString name = AIProviderExtension::displayName(provider);
    apiKeyField_->setPlaceholderText(provider == AIProvider::custom
                                         ? u"Tùy chọn (để trống nếu dùng Ollama)"_s
                                         : u"Dán API Key của "_s + name + u" tại đây..."_s);
    apiKeyField_->setEchoMode(obscureApiKey_ ? QLineEdit::Password : QLineEdit::Normal);
    obscureAction_->setIcon(glyphIcon(obscureApiKey_ ? u"visibility_off"_s : u"visibility"_s,
                                      AppColors::textSecondary(theme), 20));
    obscureAction_->setToolTip(obscureApiKey_ ? u"Hiện khóa"_s : u"Ẩn khóa"_s);
    const QString keyPage = AIDeployment::current().keyPage(provider);
    keyPageLine_->setText(keyPage);
    // The built-in provider runs at the built-in address alone.
    baseUrlField_->setReadOnly(builtIn);
    resetBaseUrlAction_->setVisible(!builtIn);
    if (builtIn)
        baseUrlField_->setText(AIProviderExtension::defaultBaseUrl(provider));
    baseUrlField_->style()->unpolish(baseUrlField_);
    baseUrlField_->style()->polish(baseUrlField_);
    modelField_->setPlaceholderText(u"Nhập mã model (VD: "_s + AIProviderExtension::defaultModel(provider) + u")"_s);
    showModelChips();
    showBaseUrlCheck();
}

void AIConfigScreen::showModelChips()
{
    for (QPushButton* chip : modelChipButtons_)
        delete chip;
    modelChipButtons_.clear();
    const QString typed = modelField_->text().trimmed();
    for (const QString& model : AIProviderExtension::suggestedModels(state_.provider)) {
        QPushButton* chip = aiModelChip(model, modelField_, modelChips_);
        chip->setObjectName(u"ai_model_chip_"_s + model);
        chip->setChecked(model == typed);
        modelChips_->layout()->addWidget(chip);
        modelChipButtons_.push_back(chip);
    }
    modelChips_->setVisible(!modelChipButtons_.empty());
}

void AIConfigScreen::showTestState()
{
    const AppThemeData theme = WidgetTheme::of(this);
    testButton_->setEnabled(!isTesting_);
    testSpinner_->setVisible(isTesting_);
    testButton_->setText(isTesting_ ? u"Đang kiểm tra kết nối..."_s : u"🧪 Kiểm tra kết nối API"_s);
    testButton_->setIcon(isTesting_ ? QIcon() : glyphIcon(u"bolt"_s, AppColors::primaryOf(theme), 20));
    testPanel_->setVisible(testResult_.has_value());
    if (!testResult_)
        return;
    setAiRole(testPanel_, testSuccess_ ? u"testOk"_s : u"testFail"_s);
    const QColor colour = testSuccess_ ? ai_config_colours::green : ai_config_colours::red;
    testIcon_->setPixmap(glyphIcon(testSuccess_ ? u"check_circle"_s : u"error"_s, colour, 22).pixmap(22, 22));
    testText_->setText(*testResult_);
    setAiRole(testText_, testSuccess_ ? u"success"_s : u"error"_s);
}

void AIConfigScreen::showBaseUrlCheck()
{
    const bool unsafe = state_.provider != AIProvider::system
                        && insecureBaseUrlRefusal(baseUrlField_->text()).has_value();
    baseUrlError_->setVisible(unsafe);
    if (baseUrlField_->property("aiInvalid").toBool() != unsafe) {
        baseUrlField_->setProperty("aiInvalid", unsafe);
        baseUrlField_->style()->unpolish(baseUrlField_);
        baseUrlField_->style()->polish(baseUrlField_);
    }
}

void AIConfigScreen::showPersonas()
{
    const AppThemeData theme = WidgetTheme::of(this);
    for (const auto& [card, id] : personaCards_) {
        const bool selected = id == state_.persona;
        setAiRole(card, selected ? u"personaOn"_s : u"persona"_s);
        const QColor colour = selected ? AppColors::primaryOf(theme) : AppColors::textSecondary(theme);
        for (const AIPersonaPreset& preset : aiPersonaPresets()) {
            if (preset.id == id)
                card->setIcon(glyphIcon(preset.icon, colour, 28));
        }
    }
}

void AIConfigScreen::showTemperature()
{
    temperatureHeader_->setText(u"8. Độ sáng tạo (Temperature: "_s + QString::number(state_.temperature, 'f', 1)
                                + u")"_s);
    const QSignalBlocker quiet(temperatureSlider_);
    temperatureSlider_->setValue(static_cast<int>(std::lround(state_.temperature * 10)));
}

bool AIConfigScreen::refuseUnsafeUrls(bool withBackups)
{
    showBaseUrlCheck();
    if (baseUrlError_->isVisible()) {
        scroll_->ensureWidgetVisible(baseUrlField_);
        baseUrlField_->setFocus();
        return true;
    }
    if (!withBackups)
        return false;
    for (const AIProviderBackup& backup : state_.backups) {
        if (!backupUrlIsSafe(backup)) {
            if (auto* card = content_->findChild<QWidget*>(u"ai_backup_card_"_s + backup.id))
                scroll_->ensureWidgetVisible(card);
            return true;
        }
    }
    return false;
}

QCoro::Task<void> AIConfigScreen::testConnection()
{
    if (isTesting_)
        co_return;
    state_ = form();
    // The test runs the primary alone: only its address matters.
    if (refuseUnsafeUrls(false))
        co_return;
    isTesting_ = true;
    testResult_.reset();
    testSuccess_ = false;
    showTestState();
    const std::shared_ptr<bool> alive = alive_;
    const AIConfig config = state_.connectionTest();
    DirectAIClient* client = providers_.read(directAiClientProvider);
    std::optional<QString> answer;
    QString failure;
    try {
        auto testing = client->testConnection(config);
        answer = co_await std::move(testing);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (!*alive)
        co_return;
    isTesting_ = false;
    testSuccess_ = answer.has_value();
    if (answer)
        testResult_ = *answer;
    else
        testResult_ = failure;
    showTestState();
}

QCoro::Task<void> AIConfigScreen::saveConfig()
{
    state_ = form();
    if (refuseUnsafeUrls(true))
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    const AIConfig config = state_.saved();
    const QString name = AIProviderExtension::displayName(config.provider);
    AIConfigNotifier& notifier = providers_.read(aiConfigProvider);
    std::optional<QString> failure;
    try {
        auto saving = notifier.updateConfig(config);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (!*alive)
        co_return;
    if (failure) {
        // The values stay on screen for another try.
        qWarning().noquote() << u"⚠️ [AIConfig] Không lưu được cấu hình AI: "_s + *failure;
        showSnack(u"Lỗi: "_s + *failure, true);
        co_return;
    }
    showSnack(u"Đã lưu cấu hình AI ("_s + name + u")!"_s, false);
    if (!embedded_)
        goBack();
}

void AIConfigScreen::showSnack(const QString& text, bool failure)
{
    const AppThemeData theme = WidgetTheme::of(this);
    SnackBarLook look;
    if (failure) {
        look.background = ai_config_colours::red;
        look.errorIcon = true;
    } else {
        look.background = AppColors::primaryOf(theme);
        look.iconGlyph = glyph::checkCircle;
    }
    // On its own route the screen is about to go: the bar floats over the window.
    QWidget* page = embedded_ || failure ? static_cast<QWidget*>(this) : window();
    SnackBarOverlay::show(page, text, SnackBarOverlay::kDefaultDurationMs, look);
}

void AIConfigScreen::goBack()
{
    if (!router_)
        return;
    if (router_->canPop())
        router_->pop();
    else
        router_->go(u"/ai"_s);
}

} // namespace zv
