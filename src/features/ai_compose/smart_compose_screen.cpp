#include "features/ai_compose/smart_compose_screen.h"

#include "core/ai/ai_chat_messages.h"
#include "core/ai/ai_usage.h"
#include "core/ai/direct_ai_client.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/storage/encrypted_draft_store.h"
#include "core/theme/app_colors.h"
#include "features/ai_compose/ai_room_draft.h"
#include "platform/router/router.h"
#include "shared/widgets/ai_room_picker.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kRed(0xEF, 0x44, 0x44);
const QColor kAmber(0xFF, 0xC1, 0x07);

const std::array<std::pair<AITone, QString>, 5>& toneChips()
{
    static const std::array<std::pair<AITone, QString>, 5> chips{{
        {AITone::autoTone, u"Theo cấu hình"_s},
        {AITone::friendly, u"Thân thiện"_s},
        {AITone::professional, u"Chuyên nghiệp"_s},
        {AITone::formal, u"Trang trọng"_s},
        {AITone::casual, u"Thoải mái"_s},
    }};
    return chips;
}

const std::array<std::pair<AILength, QString>, 4>& lengthChips()
{
    static const std::array<std::pair<AILength, QString>, 4> chips{{
        {AILength::autoLength, u"Theo cấu hình"_s},
        {AILength::shortLength, u"Ngắn gọn"_s},
        {AILength::medium, u"Vừa phải"_s},
        {AILength::detailed, u"Chi tiết"_s},
    }};
    return chips;
}

QString describe(const std::exception& error)
{
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? u"Lỗi không xác định"_s : text;
}

// Keeps a plain text field between `minLines` and `maxLines` lines tall as its text grows and shrinks.
void fitLines(QPlainTextEdit* field, int minLines, int maxLines)
{
    const auto fit = [field, minLines, maxLines] {
        const int lines = std::clamp(int(field->document()->size().height()), minLines, maxLines);
        const QMargins margins = field->contentsMargins();
        const int height = field->fontMetrics().lineSpacing() * lines + int(field->document()->documentMargin() * 2)
                           + margins.top() + margins.bottom() + 14;
        field->setFixedHeight(height);
    };
    QObject::connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, field,
                     fit);
    fit();
}

QLabel* plain(const QString& text, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace

SmartComposeScreen::SmartComposeScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                       QWidget* parent, EncryptedDraftStore* drafts)
    : QWidget(parent), providers_(providers), router_(router), drafts_(drafts)
{
    setObjectName(u"SmartComposeScreen"_s);
    build();
    theme_ = new ThemeChangeWatcher(this, [this] { applyTheme(); });
    applyTheme();
    try {
        follows_.push_back(providers_.listen(aiConfigProvider, [this] { refresh(); }));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [SmartCompose] "_s + describe(error);
    }
    refresh();
}

SmartComposeScreen::~SmartComposeScreen()
{
    cancelStream();
}

// -- building --

void SmartComposeScreen::build()
{
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    appBar_ = new VanuAppBar(u"Soạn thảo thông minh"_s, {}, this);
    appBar_->setObjectName(u"compose-app-bar"_s);
    appBar_->setCanGoBack(true);
    connect(appBar_, &VanuAppBar::backRequested, this, &SmartComposeScreen::goBack);
    column->addWidget(appBar_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"compose-scroll"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetTheme::useThinScrollBar(scroll_->verticalScrollBar());
    auto* page = new QWidget(scroll_);
    page->setObjectName(u"compose-page"_s);
    auto* pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(16, 16, 16, 32);
    pageRow->addStretch(0);
    auto* body = new QWidget(page);
    body->setObjectName(u"compose-body"_s);
    body->setMaximumWidth(kMaxContentWidth);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    pageRow->addWidget(body, 1);
    pageRow->addStretch(0);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);

    // The notice of an incomplete configuration; it does not block generation.
    configNotice_ = new QFrame(body);
    configNotice_->setObjectName(u"compose-config-notice"_s);
    auto* noticeRow = new QHBoxLayout(configNotice_);
    noticeRow->setContentsMargins(12, 8, 8, 8);
    noticeRow->setSpacing(10);
    configNoticeIcon_ = new QLabel(configNotice_);
    noticeRow->addWidget(configNoticeIcon_, 0, Qt::AlignTop);
    configNoticeText_ = plain(u"Cấu hình AI hiện tại thiếu API key hoặc model."_s, configNotice_);
    configNoticeText_->setFont(WidgetTheme::font(400, 13));
    noticeRow->addWidget(configNoticeText_, 1);
    configButton_ = new QPushButton(u"Cấu hình"_s, configNotice_);
    configButton_->setObjectName(u"compose-config-open"_s);
    configButton_->setFlat(true);
    configButton_->setCursor(Qt::PointingHandCursor);
    configButton_->setFont(WidgetTheme::font(600, 14));
    connect(configButton_, &QPushButton::clicked, this, [this] {
        if (router_)
            router_->push(u"/ai/config"_s);
    });
    noticeRow->addWidget(configButton_);
    content->addWidget(configNotice_);

    std::vector<std::pair<QString, QString>> kinds;
    for (ComposeKind kind : kComposeKinds)
        kinds.emplace_back(u"compose-kind-"_s + composeKindName(kind), composeKindLabel(kind));
    content->addWidget(buildChipRow(u"Loại văn bản"_s, kinds, kindChips_,
                                    [this](int index) { chooseKind(kComposeKinds[size_t(index)]); }));
    std::vector<std::pair<QString, QString>> tones;
    for (const auto& [tone, label] : toneChips())
        tones.emplace_back(u"compose-tone-"_s + toString(tone), label);
    content->addWidget(buildChipRow(u"Giọng điệu"_s, tones, toneChips_,
                                    [this](int index) { chooseTone(toneChips()[size_t(index)].first); }));
    std::vector<std::pair<QString, QString>> lengths;
    for (const auto& [length, label] : lengthChips())
        lengths.emplace_back(u"compose-length-"_s + toString(length), label);
    content->addWidget(buildChipRow(u"Độ dài"_s, lengths, lengthChips_,
                                    [this](int index) { chooseLength(lengthChips()[size_t(index)].first); }));

    auto* recipientLabel = plain(u"Người nhận (không bắt buộc)"_s, body);
    sectionLabels_.push_back(recipientLabel);
    content->addWidget(recipientLabel);
    recipient_ = new QLineEdit(body);
    recipient_->setObjectName(u"compose-recipient"_s);
    recipient_->setPlaceholderText(u"Ví dụ: anh Minh, phòng Kế toán, toàn thể công ty"_s);
    recipient_->setMinimumHeight(42);
    content->addWidget(recipient_);

    auto* briefLabel = plain(u"Ý chính cần truyền đạt"_s, body);
    sectionLabels_.push_back(briefLabel);
    content->addWidget(briefLabel);
    brief_ = new QPlainTextEdit(body);
    brief_->setObjectName(u"compose-brief"_s);
    brief_->setTabChangesFocus(true);
    fitLines(brief_, 3, 8);
    content->addWidget(brief_);
    briefError_ = plain(QString(), body, u"compose-brief-error"_s);
    briefError_->setFont(WidgetTheme::font(400, 12));
    content->addWidget(briefError_);

    generateButton_ = new QPushButton(body);
    generateButton_->setObjectName(u"compose-generate"_s);
    generateButton_->setFixedHeight(48);
    generateButton_->setCursor(Qt::PointingHandCursor);
    generateButton_->setFont(WidgetTheme::font(600, 15));
    connect(generateButton_, &QPushButton::clicked, this, [this] { generate(); });
    content->addWidget(generateButton_);
    stopButton_ = new QPushButton(u"Dừng"_s, body);
    stopButton_->setObjectName(u"compose-stop"_s);
    stopButton_->setFixedHeight(48);
    stopButton_->setCursor(Qt::PointingHandCursor);
    stopButton_->setFont(WidgetTheme::font(600, 15));
    connect(stopButton_, &QPushButton::clicked, this, &SmartComposeScreen::stop);
    content->addWidget(stopButton_);

    fallbackLabel_ = plain(QString(), body, u"compose-fallback"_s);
    fallbackLabel_->setFont(WidgetTheme::font(400, 12));
    content->addWidget(fallbackLabel_);

    errorBox_ = new QFrame(body);
    errorBox_->setObjectName(u"compose-error"_s);
    auto* errorRow = new QVBoxLayout(errorBox_);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorLabel_ = plain(QString(), errorBox_, u"compose-error-text"_s);
    errorLabel_->setFont(WidgetTheme::font(400, 13));
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorRow->addWidget(errorLabel_);
    content->addWidget(errorBox_);

    resultSection_ = new QWidget(body);
    resultSection_->setObjectName(u"compose-result-section"_s);
    auto* resultColumn = new QVBoxLayout(resultSection_);
    resultColumn->setContentsMargins(0, 8, 0, 0);
    resultColumn->setSpacing(8);
    auto* resultHeader = new QHBoxLayout;
    resultHeader->setSpacing(8);
    resultTitle_ = plain(u"Kết quả"_s, resultSection_);
    resultTitle_->setWordWrap(false);
    resultHeader->addWidget(resultTitle_);
    spinner_ = new BusySpinner(16, resultSection_);
    spinner_->setObjectName(u"compose-spinner"_s);
    resultHeader->addWidget(spinner_);
    stoppedLabel_ = plain(u"Đã dừng"_s, resultSection_, u"compose-stopped"_s);
    stoppedLabel_->setWordWrap(false);
    stoppedLabel_->setFont(WidgetTheme::font(400, 12));
    resultHeader->addWidget(stoppedLabel_);
    resultHeader->addStretch(1);
    resultColumn->addLayout(resultHeader);
    result_ = new QPlainTextEdit(resultSection_);
    result_->setObjectName(u"compose-result"_s);
    result_->setTabChangesFocus(true);
    fitLines(result_, 6, 24);
    connect(result_, &QPlainTextEdit::textChanged, this, [this] {
        if (!writingResult_)
            refresh();
    });
    resultColumn->addWidget(result_);
    resultNote_ = plain(u"Bạn có thể sửa trực tiếp trước khi dùng."_s, resultSection_, u"compose-result-note"_s);
    resultNote_->setFont(WidgetTheme::font(400, 12));
    resultColumn->addWidget(resultNote_);
    content->addWidget(resultSection_);

    actions_ = new QWidget(body);
    actions_->setObjectName(u"compose-actions"_s);
    auto* actionsColumn = new QVBoxLayout(actions_);
    actionsColumn->setContentsMargins(0, 4, 0, 0);
    actionsColumn->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    copyButton_ = new QPushButton(u"Sao chép"_s, actions_);
    copyButton_->setObjectName(u"compose-copy"_s);
    connect(copyButton_, &QPushButton::clicked, this, &SmartComposeScreen::copy);
    sendButton_ = new QPushButton(u"Gửi vào phòng chat"_s, actions_);
    sendButton_->setObjectName(u"compose-send"_s);
    connect(sendButton_, &QPushButton::clicked, this, [this] { sendToRoom(); });
    for (QPushButton* button : {copyButton_, sendButton_}) {
        button->setMinimumHeight(42);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(WidgetTheme::font(600, 14));
        buttons->addWidget(button, 1);
    }
    actionsColumn->addLayout(buttons);
    sendNote_ = plain(u"\"Gửi vào phòng chat\" đặt văn bản vào ô soạn tin của phòng để bạn xem lại và tự bấm gửi."_s,
                      actions_, u"compose-send-note"_s);
    sendNote_->setFont(WidgetTheme::font(400, 12));
    actionsColumn->addWidget(sendNote_);
    content->addWidget(actions_);
    content->addStretch(1);

    scroll_->setWidget(page);
    column->addWidget(scroll_, 1);
}

QWidget* SmartComposeScreen::buildChipRow(const QString& label, const std::vector<std::pair<QString, QString>>& chips,
                                          std::vector<QPushButton*>& made, const std::function<void(int)>& onChoose)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    auto* title = plain(label, box);
    sectionLabels_.push_back(title);
    column->addWidget(title);
    auto* row = new QWidget(box);
    auto* flow = new FlowLayout(row, 8, 8);
    for (size_t i = 0; i < chips.size(); ++i) {
        auto* chip = new QPushButton(chips[i].second, row);
        chip->setObjectName(chips[i].first);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(WidgetTheme::font(500, 13));
        connect(chip, &QPushButton::clicked, this, [onChoose, i] { onChoose(int(i)); });
        flow->addWidget(chip);
        made.push_back(chip);
    }
    column->addWidget(row);
    return box;
}

void SmartComposeScreen::applyTheme()
{
    if (theming_)
        return;
    theming_ = true;
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor surface = AppColors::surface(theme);
    const QColor border = AppColors::border(theme);
    const QColor background = AppColors::background(theme);

    scroll_->setStyleSheet(u"QScrollArea { background: %1; border: none; } #compose-page { background: %1; }"_s
                               .arg(background.name()));

    QColor amberFill = kAmber;
    amberFill.setAlphaF(0.14);
    configNotice_->setStyleSheet(u"#compose-config-notice { background: %1; border: 1px solid %2; border-radius: 10px; }"_s
                                     .arg(amberFill.name(QColor::HexArgb), kAmber.name()));
    configNoticeIcon_->setPixmap(glyphIcon(u"info"_s, kAmber, 20).pixmap(20, 20));
    configNoticeText_->setStyleSheet(u"color: %1; background: transparent;"_s.arg(text.name()));
    configButton_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 4px 10px; min-height: 0px; }"_s
                                     .arg(primary.name()));
    for (QLabel* label : sectionLabels_) {
        label->setFont(WidgetTheme::font(600, 14));
        label->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    }
    QColor chipFill = primary;
    chipFill.setAlphaF(0.18);
    const QString chipStyle =
        u"QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 16px;"
        u" padding: 6px 14px; }"
        u" QPushButton:checked { background: %3; color: %4; border: 1px solid %4; font-weight: 700; }"
        u" QPushButton:disabled { color: %5; }"
        u" QPushButton:checked:disabled { color: %5; border: 1px solid %2; }"_s
            .arg(text.name(), border.name(), chipFill.name(QColor::HexArgb), primary.name(), muted.name());
    for (const std::vector<QPushButton*>* chips : {&kindChips_, &toneChips_, &lengthChips_})
        for (QPushButton* chip : *chips)
            chip->setStyleSheet(chipStyle);
    const QString fieldStyle = u"background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 6px 10px;"
                               u" font-size: 14px; selection-background-color: %4;"_s
                                   .arg(surface.name(), text.name(), border.name(), primary.name());
    const QString disabledFieldStyle = u"color: %1;"_s.arg(muted.name());
    recipient_->setStyleSheet(u"QLineEdit { %1 } QLineEdit:focus { border: 1px solid %2; } QLineEdit:disabled { %3 }"_s
                                  .arg(fieldStyle, primary.name(), disabledFieldStyle));
    for (QPlainTextEdit* field : {brief_, result_}) {
        field->setStyleSheet(u"QPlainTextEdit { %1 } QPlainTextEdit:focus { border: 1px solid %2; }"
                             u" QPlainTextEdit:disabled { %3 }"_s
                                 .arg(fieldStyle, primary.name(), disabledFieldStyle));
        WidgetTheme::useThinScrollBar(field->verticalScrollBar());
    }
    briefError_->setStyleSheet(u"color: %1;"_s.arg(kRed.name()));
    generateButton_->setIcon(glyphIcon(u"auto_awesome"_s, Qt::white, 20));
    generateButton_->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                   u" padding: 0 16px; min-height: 48px; max-height: 48px; } QPushButton:hover { background: %2; }"_s
                                       .arg(primary.name(), AppColors::primaryHoverOf(theme).name()));
    stopButton_->setIcon(glyphIcon(u"stop"_s, primary, 20));
    stopButton_->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                               u" border-radius: 12px; padding: 0 16px; min-height: 46px; max-height: 46px; }"_s.arg(primary.name()));
    fallbackLabel_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    QColor redFill = kRed;
    redFill.setAlphaF(0.08);
    errorBox_->setStyleSheet(u"#compose-error { background: %1; border-radius: 10px; }"_s.arg(redFill.name(QColor::HexArgb)));
    errorLabel_->setStyleSheet(u"color: %1; background: transparent;"_s.arg(kRed.name()));
    resultTitle_->setFont(WidgetTheme::font(600, 14));
    resultTitle_->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    stoppedLabel_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    resultNote_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    sendNote_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    copyButton_->setIcon(glyphIcon(u"content_copy"_s, primary, 18));
    sendButton_->setIcon(glyphIcon(u"send"_s, primary, 18));
    for (QPushButton* button : {copyButton_, sendButton_}) {
        button->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                              u" border-radius: 12px; padding: 0 12px; min-height: 40px; } QPushButton:hover { border: 1px solid %1; }"_s
                                  .arg(primary.name(), border.name()));
    }
    theme_->markApplied();
    theming_ = false;
}

// -- state --

AIResponseStyle SmartComposeScreen::configStyle() const
{
    try {
        return AIResponseStyle::parse(providers_.read(aiConfigProvider).value().systemPrompt);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [SmartCompose] "_s + describe(error);
        return {};
    }
}

AITone SmartComposeScreen::effectiveTone() const
{
    return chosenTone_.value_or(configStyle().tone);
}

AILength SmartComposeScreen::effectiveLength() const
{
    return chosenLength_.value_or(configStyle().length);
}

void SmartComposeScreen::chooseKind(ComposeKind kind)
{
    kind_ = kind;
    refresh();
}

void SmartComposeScreen::chooseTone(AITone tone)
{
    chosenTone_ = tone;
    refresh();
}

void SmartComposeScreen::chooseLength(AILength length)
{
    chosenLength_ = length;
    refresh();
}

void SmartComposeScreen::refresh()
{
    bool configured = true;
    try {
        configured = providers_.read(aiConfigProvider).value().isConfigured();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [SmartCompose] "_s + describe(error);
    }
    const bool generating = phase_ == Phase::generating;
    const bool hasResult = !result_->toPlainText().trimmed().isEmpty();
    configNotice_->setVisible(!configured);

    for (size_t i = 0; i < kindChips_.size(); ++i)
        kindChips_[i]->setChecked(kComposeKinds[i] == kind_);
    const AITone tone = effectiveTone();
    for (size_t i = 0; i < toneChips_.size(); ++i)
        toneChips_[i]->setChecked(toneChips()[i].first == tone);
    const AILength length = effectiveLength();
    for (size_t i = 0; i < lengthChips_.size(); ++i)
        lengthChips_[i]->setChecked(lengthChips()[i].first == length);
    for (const std::vector<QPushButton*>* chips : {&kindChips_, &toneChips_, &lengthChips_})
        for (QPushButton* chip : *chips)
            chip->setEnabled(!generating);
    recipient_->setEnabled(!generating);
    brief_->setEnabled(!generating);
    brief_->setPlaceholderText(composeKindHint(kind_));

    briefError_->setVisible(error_ && phase_ == Phase::idle);
    briefError_->setText(error_.value_or(QString()));
    generateButton_->setVisible(!generating);
    generateButton_->setText(hasResult ? u"Soạn lại"_s : u"Soạn bằng AI"_s);
    stopButton_->setVisible(generating);
    fallbackLabel_->setVisible(fallback_.has_value());
    fallbackLabel_->setText(u"↪ "_s + fallback_.value_or(QString()));
    errorBox_->setVisible(error_ && (phase_ == Phase::failed || phase_ == Phase::done));
    errorLabel_->setText(error_.value_or(QString()));

    resultSection_->setVisible(generating || hasResult);
    spinner_->setVisible(generating);
    stoppedLabel_->setVisible(stopped_ && !generating);
    result_->setReadOnly(generating);
    result_->setPlaceholderText(generating ? u"AI đang viết..."_s : QString());
    resultNote_->setVisible(!generating);
    actions_->setVisible(!generating && hasResult);
}

void SmartComposeScreen::setResultText(const QString& text)
{
    writingResult_ = true;
    result_->setPlainText(text);
    writingResult_ = false;
}

// -- actions --

QCoro::Task<void> SmartComposeScreen::generate()
{
    const QString points = brief_->toPlainText().trimmed();
    if (points.isEmpty()) {
        error_ = u"Hãy nhập ý chính cần soạn."_s;
        refresh();
        co_return;
    }
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    cancelStream();
    QPointer<SmartComposeScreen> self(this);
    try {
        auto loading = providers_.read(aiConfigProvider).loaded();
        co_await std::move(loading);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [SmartCompose] "_s + describe(error);
    }
    if (!self)
        co_return;
    // A second press may have started an answer while this one waited.
    cancelStream();

    AIConfig config;
    DirectAIClient* client = nullptr;
    try {
        config = providers_.read(aiConfigProvider).value();
        client = providers_.read(directAiClientProvider);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [SmartCompose] "_s + describe(error);
    }
    if (!client)
        client = &DirectAIClient::instance();
    ComposeRequest request;
    request.kind = kind_;
    request.tone = effectiveTone();
    request.length = effectiveLength();
    request.points = points;
    request.recipient = recipient_->text();
    DirectAIMessage message;
    message.role = u"user"_s;
    message.content = request.buildPrompt();

    phase_ = Phase::generating;
    error_.reset();
    fallback_.reset();
    stopped_ = false;
    buffer_.clear();
    setResultText(QString());

    const QPointer<SmartComposeScreen> heard(this);
    DirectAIClient::FallbackNotice onFallback = [heard](const AIConfig& asked, const AIConfig& answered) {
        if (!heard)
            return;
        heard->fallback_ = asked.displayName() + u" không phản hồi — đang trả lời bằng "_s + answered.displayName()
                           + u"."_s;
        heard->refresh();
    };
    std::vector<DirectAIMessage> messages{std::move(message)};
    stream_ = AIUsageScope::stream(AIFeature::compose, [client, config, messages, onFallback] {
        return client->chatStream(config, messages, onFallback);
    });
    connect(stream_.get(), &AiTextStream::chunk, this, &SmartComposeScreen::onChunk);
    connect(stream_.get(), &AiTextStream::failed, this, &SmartComposeScreen::onFailed);
    connect(stream_.get(), &AiTextStream::completed, this, &SmartComposeScreen::onCompleted);
    refresh();
}

void SmartComposeScreen::cancelStream()
{
    if (!stream_)
        return;
    AiTextStreamPtr running = std::move(stream_);
    running->disconnect(this);
    running->cancel();
}

void SmartComposeScreen::onChunk(const QString& piece)
{
    buffer_ += piece;
    // Only the result field redraws; the rest of the screen stays as it is until the answer ends.
    setResultText(buffer_);
}

void SmartComposeScreen::onFailed(std::exception_ptr error)
{
    // The stream is over; it is let go once its signal has returned.
    AiTextStreamPtr over = std::move(stream_);
    if (over)
        over->disconnect(this);
    bool partial = false;
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const AiRequestException& failure) {
        message = failure.message;
        partial = failure.isPartial && !buffer_.trimmed().isEmpty();
    } catch (...) {
        message = DirectAIClient::formatErrorFor(error);
    }
    phase_ = partial ? Phase::done : Phase::failed;
    error_ = message;
    if (partial)
        setResultText(buffer_.trimmed());
    refresh();
    QMetaObject::invokeMethod(this, [over] {}, Qt::QueuedConnection);
}

void SmartComposeScreen::onCompleted()
{
    AiTextStreamPtr over = std::move(stream_);
    if (over)
        over->disconnect(this);
    const QString answer = buffer_.trimmed();
    if (answer.isEmpty()) {
        phase_ = Phase::failed;
        error_ = u"AI không trả về nội dung. Hãy thử lại hoặc đổi nhà cung cấp trong Cấu hình AI."_s;
    } else {
        phase_ = Phase::done;
        setResultText(answer);
    }
    refresh();
    QMetaObject::invokeMethod(this, [over] {}, Qt::QueuedConnection);
}

void SmartComposeScreen::stop()
{
    cancelStream();
    stopped_ = true;
    phase_ = result_->toPlainText().trimmed().isEmpty() ? Phase::idle : Phase::done;
    refresh();
}

void SmartComposeScreen::copy()
{
    QGuiApplication::clipboard()->setText(result_->toPlainText());
    showSnack(u"Đã sao chép văn bản"_s);
}

QCoro::Task<void> SmartComposeScreen::sendToRoom()
{
    const QString text = result_->toPlainText().trimmed();
    if (text.isEmpty())
        co_return;
    QPointer<SmartComposeScreen> self(this);
    MatrixRoomService* rooms = nullptr;
    try {
        rooms = providers_.read(matrixRoomServiceProvider);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [SmartCompose] "_s + describe(error);
    }
    auto picking = showAIRoomPicker(this, rooms, u"Đưa văn bản vào cuộc trò chuyện"_s);
    const std::optional<RoomInfo> room = co_await std::move(picking);
    if (!self || !room)
        co_return;
    const QString roomId = room->roomId;

    std::optional<DraftAccount> account;
    try {
        account = draftAccountOf(providers_.read(matrixServiceProvider));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [SmartCompose] "_s + describe(error);
    }
    auto writing = prefillRoomDraft(account, roomId, text, draftStore());
    const bool stored = co_await std::move(writing);
    if (!self)
        co_return;
    if (!stored) {
        QGuiApplication::clipboard()->setText(text);
        showSnack(u"Không ghi được vào ô soạn tin — đã sao chép, hãy dán vào phòng."_s);
    }
    if (router_)
        router_->push(chatLocationFor(roomId));
}

EncryptedDraftStore& SmartComposeScreen::draftStore() const
{
    if (drafts_)
        return *drafts_;
    return EncryptedDraftStore::instance();
}

void SmartComposeScreen::goBack()
{
    if (!router_)
        return;
    if (router_->canPop())
        router_->pop();
    else
        router_->go(u"/ai"_s);
}

void SmartComposeScreen::showSnack(const QString& text)
{
    SnackBarOverlay::show(this, text, 4000);
}

} // namespace zv
