#include "features/ai_assistant/ai_assistant_screen.h"

#include "features/ai_assistant/ai_assistant_colours.h"
#include "features/ai_assistant/ai_assistant_dialogs.h"

#include "core/ai/ai_sessions.h"
#include "core/ai/message_speech_service.h"
#include "core/l10n/l10n.h"
#include "core/l10n/l10n_providers.h"
#include "core/theme/app_colors.h"
#include "features/ai_assistant/ai_assistant_composer.h"
#include "features/ai_assistant/ai_session_drawer.h"
#include "platform/router/router.h"
#include "shared/widgets/dispose_on_unmount.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


QToolButton* barButton(const QString& name, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(22, 22));
    return button;
}

QString firstWord(const QString& name)
{
    return name.split(u' ').value(0);
}

} // namespace

const AIAssistantScreen::PromptChip AIAssistantScreen::kPromptChips[4] = {
    {"article", "Tóm tắt nội dung cuộc họp hôm nay",
     "Hãy giúp tôi lập một mẫu tóm tắt nội dung cuộc họp chuyên nghiệp gồm các mục: Mục tiêu, Thảo luận chính, "
     "Quyết định và Action items."},
    {"mail", "Soạn email xin nghỉ phép",
     "Hãy viết cho tôi một email xin nghỉ phép 2 ngày gửi cho Quản lý với lý do gia đình, lời văn trang sự và lịch "
     "sự."},
    {"code", "Giải thích và tối ưu code",
     "Hãy giải thích sự khác nhau giữa Provider, NotifierProvider và Family trong thư viện quản lý trạng thái mà ứng "
     "dụng dùng, kèm ví dụ code ngắn và khi nào nên dùng loại nào."},
    {"translate", "Dịch thuật chuyên nghiệp",
     "Dịch đoạn sau sang tiếng Anh phong cách doanh nghiệp: \"Chúng tôi rất vui mừng được hợp tác cùng quý đối tác "
     "để phát triển dự án này.\""},
};

AIAssistantScreen::AIAssistantScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                     QWidget* parent, Options options)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , options_(std::move(options))
{
    setObjectName(u"AIAssistantScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    build();
    providers_.listen(chatMessagesProvider, this, [this] {
        model_->setMessages(providers_.read(chatMessagesProvider).value());
        body_->setCurrentWidget(model_->rowCount() == 0 ? startScreen_ : static_cast<QWidget*>(list_));
    });
    providers_.listen(aiConfigProvider, this, [this] { refresh(); });
    providers_.listen(aiSessionsProvider, this, [this] { refresh(); });
    providers_.listen(currentSessionIdProvider, this, [this] { refresh(); });
    providers_.listen(l10nProvider, this, [this] { refresh(); });
    providers_.listen(aiHistorySaveErrorProvider, this, [this] { showSaveError(); });
    themeWatcher_ = new ThemeChangeWatcher(this, [this] { applyTheme(); });
    applyTheme();
    model_->setMessages(providers_.read(chatMessagesProvider).value());
    refresh();
    showSaveError();
}

AIAssistantScreen::~AIAssistantScreen()
{
    *alive_ = false;
    // A reply that streams goes on in its holder; only the reading stops.
    MessageSpeechService::instance().stop();
}

QDateTime AIAssistantScreen::now() const
{
    return options_.now ? options_.now() : QDateTime::currentDateTime();
}

QString AIAssistantScreen::formatTime(const QDateTime& time, const QDateTime& now)
{
    const qint64 minutes = time.secsTo(now) / 60;
    if (minutes < 60)
        return QString::number(minutes) + u"p trước"_s;
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + u"h trước"_s;
    return QString::number(time.date().day()) + u'/' + QString::number(time.date().month());
}

void AIAssistantScreen::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    column->addWidget(buildSetupBanner());
    body_ = new QStackedWidget(this);
    body_->addWidget(buildStartScreen());
    list_ = new QListView(body_);
    list_->setObjectName(u"ai_message_list"_s);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setResizeMode(QListView::Adjust);
    list_->setMouseTracking(true);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->viewport()->setAutoFillBackground(false);
    WidgetTheme::useThinScrollBar(list_->verticalScrollBar());
    model_ = new AIMessageListModel(list_);
    list_->setModel(model_);
    delegate_ = new AIMessageDelegate(list_, model_);
    list_->setItemDelegate(delegate_);
    connect(delegate_, &AIMessageDelegate::actionTriggered, this,
            [this](int row, AIMessageAction action, int image) { triggerAction(row, action, image); });
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    composer_ = new AIAssistantComposer(providers_, this);
    composer_->setOnSent([this] { scrollToBottom(); });
    composer_->setNotify([this](const QString& text) { notify(text, SnackBarOverlay::kDefaultDurationMs); });
    column->addWidget(composer_);

    AISessionDrawer::Actions actions;
    actions.newChat = [this] {
        auto starting = providers_.read(chatMessagesProvider).startNewSession();
        Q_UNUSED(starting);
    };
    actions.open = [this](QString id) { providers_.read(chatMessagesProvider).switchSession(std::move(id)); };
    actions.more = [this](QString id, QPoint at) {
        auto* menu = new QMenu(this);
        menu->setObjectName(u"ai_session_menu"_s);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* rename = menu->addAction(glyphIcon(u"edit"_s, AppColors::textSecondary(WidgetTheme::of(this)), 18),
                                          u"Đổi tên"_s);
        rename->setData(u"rename"_s);
        QAction* remove = menu->addAction(glyphIcon(u"delete"_s, ai_colours::red, 18), u"Xóa"_s);
        remove->setData(u"delete"_s);
        connect(rename, &QAction::triggered, this, [this, id] { showRenameDialog(id); });
        connect(remove, &QAction::triggered, this, [this, id] { confirmDeleteSession(id); });
        menu->popup(at);
    };
    actions.settings = [this] {
        if (router_)
            router_->push(u"/ai/config"_s);
    };
    actions.clearAll = [this] { confirmClearAll(); };
    drawer_ = new AISessionDrawer(this, [this](const QDateTime& t) { return formatTime(t, now()); },
                                  std::move(actions));
}

QWidget* AIAssistantScreen::buildAppBar()
{
    appBar_ = new QWidget(this);
    appBar_->setObjectName(u"ai_app_bar"_s);
    appBar_->setAttribute(Qt::WA_StyledBackground, true);
    appBar_->setFixedHeight(60);
    auto* row = new QHBoxLayout(appBar_);
    row->setContentsMargins(6, 0, 8, 0);
    row->setSpacing(6);
    auto* back = barButton(u"ai_back_button"_s, u"Quay lại"_s, appBar_);
    backButton_ = back;
    connect(back, &QToolButton::clicked, this, &AIAssistantScreen::goBack);
    row->addWidget(back);
    barBadge_ = new QLabel(appBar_);
    barBadge_->setFixedSize(34, 34);
    barBadge_->setAlignment(Qt::AlignCenter);
    row->addWidget(barBadge_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titleLabel_ = new QLabel(appBar_);
    titleLabel_->setObjectName(u"ai_title"_s);
    titleLabel_->setFont(WidgetTheme::font(700, 16));
    titleLabel_->setMinimumWidth(40);
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLabel_->installEventFilter(this);
    titles->addWidget(titleLabel_);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    providerChip_ = new QLabel(appBar_);
    providerChip_->setObjectName(u"ai_provider_chip"_s);
    providerChip_->setFont(WidgetTheme::font(700, 10));
    line->addWidget(providerChip_);
    modelLabel_ = new QLabel(appBar_);
    modelLabel_->setObjectName(u"ai_model_label"_s);
    modelLabel_->setFont(WidgetTheme::font(400, 11));
    modelLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    modelLabel_->installEventFilter(this);
    line->addWidget(modelLabel_, 1);
    titles->addLayout(line);
    row->addLayout(titles, 1);
    historyButton_ = barButton(u"ai_history_button"_s, u"Lịch sử & Các phiên chat"_s, appBar_);
    connect(historyButton_, &QToolButton::clicked, this, &AIAssistantScreen::openDrawer);
    newChatButton_ = barButton(u"ai_new_chat_button"_s, u"Tạo cuộc trò chuyện mới"_s, appBar_);
    connect(newChatButton_, &QToolButton::clicked, this, [this] {
        auto starting = providers_.read(chatMessagesProvider).startNewSession();
        Q_UNUSED(starting);
    });
    hubButton_ = barButton(u"ai_hub_button"_s, u"Trung tâm AI"_s, appBar_);
    connect(hubButton_, &QToolButton::clicked, this, [this] {
        if (router_)
            router_->push(u"/ai/hub"_s);
    });
    settingsButton_ = barButton(u"ai_settings_button"_s, u"Cài đặt AI & API Key"_s, appBar_);
    connect(settingsButton_, &QToolButton::clicked, this, [this] {
        if (router_)
            router_->push(u"/ai/config"_s);
    });
    for (QToolButton* button : {historyButton_, newChatButton_, hubButton_, settingsButton_})
        row->addWidget(button);
    return appBar_;
}

QWidget* AIAssistantScreen::buildSetupBanner()
{
    banner_ = new QWidget(this);
    banner_->setObjectName(u"ai_setup_banner"_s);
    banner_->setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QHBoxLayout(banner_);
    outer->setContentsMargins(12, 8, 12, 8);
    outer->setSpacing(10);
    auto* icon = new QLabel(banner_);
    icon->setPixmap(glyphIcon(u"key"_s, ai_colours::amber, 20).pixmap(20, 20));
    outer->addWidget(icon);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(u"ai_setup_banner_text"_s);
    bannerText_->setWordWrap(true);
    bannerText_->setFont(WidgetTheme::font(500, 13));
    outer->addWidget(bannerText_, 1);
    auto* button = new QPushButton(u"Cấu hình"_s, banner_);
    button->setObjectName(u"ai_setup_banner_button"_s);
    button->setCursor(Qt::PointingHandCursor);
    bannerButton_ = button;
    connect(button, &QPushButton::clicked, this, [this] {
        if (router_)
            router_->push(u"/ai/config"_s);
    });
    outer->addWidget(button);
    return banner_;
}

QWidget* AIAssistantScreen::buildStartScreen()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"ai_start_screen"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    startScreen_ = scroll;
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 28, 24, 28);
    column->setSpacing(12);
    column->addStretch(1);
    startBadge_ = new QLabel(page);
    startBadge_->setFixedSize(88, 88);
    startBadge_->setAlignment(Qt::AlignCenter);
    column->addWidget(startBadge_, 0, Qt::AlignHCenter);
    startHeading_ = new QLabel(u"QVR AI Assistant"_s, page);
    startHeading_->setObjectName(u"ai_start_heading"_s);
    startHeading_->setFont(WidgetTheme::font(800, 24));
    startHeading_->setAlignment(Qt::AlignCenter);
    column->addWidget(startHeading_);
    startConnection_ = new QLabel(page);
    startConnection_->setObjectName(u"ai_start_connection"_s);
    startConnection_->setFont(WidgetTheme::font(400, 13));
    startConnection_->setAlignment(Qt::AlignCenter);
    startConnection_->setWordWrap(true);
    column->addWidget(startConnection_);
    column->addSpacing(14);
    startSuggestions_ = new QLabel(u"Gợi ý câu hỏi bắt đầu:"_s, page);
    startSuggestions_->setFont(WidgetTheme::font(700, 15));
    column->addWidget(startSuggestions_, 0, Qt::AlignHCenter);
    auto* chipsRow = new QHBoxLayout;
    auto* chipsBox = new QWidget(page);
    chipsBox->setMaximumWidth(560);
    auto* chipsColumn = new QVBoxLayout(chipsBox);
    chipsColumn->setContentsMargins(0, 0, 0, 0);
    chipsColumn->setSpacing(10);
    chipsRow->addStretch(1);
    chipsRow->addWidget(chipsBox, 20);
    chipsRow->addStretch(1);
    for (int i = 0; i < 4; ++i) {
        const PromptChip& chip = kPromptChips[i];
        auto* button = new QPushButton(chipsBox);
        button->setObjectName(u"ai_prompt_chip_%1"_s.arg(i));
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(52);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(14, 8, 14, 8);
        row->setSpacing(12);
        auto* icon = new QLabel(button);
        icon->setObjectName(u"ai_prompt_chip_icon"_s);
        icon->setProperty("glyph", QString::fromLatin1(chip.icon));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        auto* label = new QLabel(QString::fromUtf8(chip.label), button);
        label->setObjectName(u"ai_prompt_chip_label"_s);
        label->setFont(WidgetTheme::font(500, 14));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
        auto* arrow = new QLabel(button);
        arrow->setObjectName(u"ai_prompt_chip_arrow"_s);
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(arrow);
        const QString prompt = QString::fromUtf8(chip.prompt);
        connect(button, &QPushButton::clicked, this, [this, prompt] { composer_->sendMessage(prompt); });
        promptChips_.append(button);
        chipsColumn->addWidget(button);
    }
    column->addLayout(chipsRow);
    column->addStretch(2);
    scroll->setWidget(page);
    return scroll;
}

void AIAssistantScreen::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor border = AppColors::border(theme);
    setStyleSheet(u"#AIAssistantScreen { background: %1; }"_s.arg(AppColors::background(theme).name()));
    appBar_->setStyleSheet(u"#ai_app_bar { background: %1; border-bottom: 1px solid %2; }"_s.arg(
        AppColors::surface(theme).name(), border.name()));
    backButton_->setIcon(glyphIcon(u"arrow_back"_s, text, 22));
    barBadge_->setStyleSheet(u"background: %1; border-radius: 17px;"_s.arg(primary.name()));
    barBadge_->setPixmap(glyphIcon(u"auto_awesome"_s, Qt::white, 18).pixmap(18, 18));
    titleLabel_->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    QColor chipFill = primary;
    chipFill.setAlphaF(0.14);
    providerChip_->setStyleSheet(u"color: %1; background: %2; border-radius: 6px; padding: 1px 6px;"_s.arg(
        primary.name(), chipFill.name(QColor::HexArgb)));
    modelLabel_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    historyButton_->setIcon(glyphIcon(u"history"_s, text, 22));
    newChatButton_->setIcon(glyphIcon(u"add_comment"_s, text, 22));
    hubButton_->setIcon(glyphIcon(u"apps"_s, text, 22));
    settingsButton_->setIcon(glyphIcon(u"settings"_s, text, 22));
    QColor amberFill = ai_colours::amber;
    amberFill.setAlphaF(0.14);
    banner_->setStyleSheet(u"#ai_setup_banner { background: %1; border: 1px solid %2; border-radius: 12px;"
                           u" margin: 8px 12px 0 12px; }"_s.arg(amberFill.name(QColor::HexArgb), ai_colours::amber.name()));
    bannerText_->setStyleSheet(u"color: %1; border: none; background: transparent;"_s.arg(text.name()));
    bannerButton_->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                 u" padding: 6px 12px; font-weight: 600; }"_s.arg(ai_colours::amber.darker(115).name()));
    startBadge_->setStyleSheet(u"background: %1; border-radius: 44px;"_s.arg(primary.name()));
    startBadge_->setPixmap(glyphIcon(u"smart_toy"_s, Qt::white, 48).pixmap(48, 48));
    startHeading_->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    startConnection_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    startSuggestions_->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    for (QAbstractButton* chip : std::as_const(promptChips_)) {
        chip->setStyleSheet(u"QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; }"
                            u" QPushButton:hover { border-color: %3; }"_s.arg(AppColors::surface(theme).name(),
                                                                              border.name(), primary.name()));
        auto* icon = chip->findChild<QLabel*>(u"ai_prompt_chip_icon"_s);
        icon->setPixmap(glyphIcon(icon->property("glyph").toString(), primary, 22).pixmap(22, 22));
        chip->findChild<QLabel*>(u"ai_prompt_chip_label"_s)->setStyleSheet(u"color: %1;"_s.arg(text.name()));
        chip->findChild<QLabel*>(u"ai_prompt_chip_arrow"_s)
            ->setPixmap(glyphIcon(u"arrow_forward"_s, muted, 18).pixmap(18, 18));
    }
    composer_->applyTheme();
    drawer_->applyTheme();
    delegate_->refresh();
    themeWatcher_->markApplied();
}

void AIAssistantScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && delegate_)
        delegate_->refresh();
}

QString AIAssistantScreen::title() const
{
    return title_;
}

QString AIAssistantScreen::providerChipText() const
{
    return providerChip_->text();
}

QString AIAssistantScreen::modelText() const
{
    return modelId_;
}

void AIAssistantScreen::elideBar()
{
    // One line each, cut with an ellipsis at the room the bar leaves them.
    titleLabel_->setText(titleLabel_->fontMetrics().elidedText(title_, Qt::ElideRight, titleLabel_->width()));
    modelLabel_->setText(modelLabel_->fontMetrics().elidedText(modelId_, Qt::ElideRight, modelLabel_->width()));
}

bool AIAssistantScreen::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == titleLabel_ || watched == modelLabel_) && event->type() == QEvent::Resize)
        elideBar();
    return QWidget::eventFilter(watched, event);
}

bool AIAssistantScreen::showsSetupBanner() const
{
    return !banner_->isHidden();
}

bool AIAssistantScreen::showsStartScreen() const
{
    return body_->currentWidget() == startScreen_;
}

QString AIAssistantScreen::connectionLine() const
{
    return startConnection_->text();
}

void AIAssistantScreen::refresh()
{
    const AIConfig& config = providers_.read(aiConfigProvider).value();
    const std::vector<AIChatSession>& sessions = providers_.read(aiSessionsProvider).value();
    const std::optional<QString> current = providers_.read(currentSessionIdProvider).value();
    const auto shown = std::find_if(sessions.begin(), sessions.end(),
                                    [&](const AIChatSession& s) { return current && s.id == *current; });
    if (shown != sessions.end()) {
        title_ = shown->title;
    } else {
        const L10n* l10n = providers_.read(l10nProvider);
        title_ = l10n ? l10n->pick(u"Cuộc trò chuyện mới"_s, u"New Chat"_s, u"ការសន្ទនាថ្មី"_s, u"新建对话"_s)
                      : u"Cuộc trò chuyện mới"_s;
    }
    titleLabel_->setToolTip(title_);
    const QString display = config.displayName();
    providerChip_->setText(firstWord(display));
    modelId_ = config.model;
    elideBar();
    startConnection_->setText(u"Đang kết nối: "_s + display + u" ("_s + config.model + u')');
    bannerText_->setText(u"Chưa cấu hình API Key. Bấm để thêm Key cho "_s + display + u'.');
    banner_->setVisible(!config.isConfigured() && config.provider != AIProvider::custom);
    body_->setCurrentWidget(model_->rowCount() == 0 ? startScreen_ : static_cast<QWidget*>(list_));
    drawer_->setSessions(sessions, current);
}

void AIAssistantScreen::showSaveError()
{
    OptionalTextHolder& error = providers_.read(aiHistorySaveErrorProvider);
    if (!error.value())
        return;
    const QString text = *error.value();
    // Shown once: the holder is emptied at once.
    error.set(std::nullopt);
    notify(text, 6000);
}

void AIAssistantScreen::notify(const QString& text, int durationMs)
{
    SnackBarOverlay::show(this, text, durationMs);
}

void AIAssistantScreen::scrollToBottom()
{
    QPointer<AIAssistantScreen> self(this);
    QTimer::singleShot(100, this, [self] {
        if (!self || !self->list_)
            return;
        QScrollBar* bar = self->list_->verticalScrollBar();
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(300);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void AIAssistantScreen::goBack()
{
    if (!router_)
        return;
    if (router_->canPop())
        router_->pop();
    else
        router_->go(u"/ai"_s);
}

void AIAssistantScreen::openDrawer()
{
    refresh();
    drawer_->open();
}

QCoro::Task<void> AIAssistantScreen::toggleSpeakMessage(ChatMessage message)
{
    const std::shared_ptr<bool> alive = alive_;
    if (speakingTimestamp_ && *speakingTimestamp_ == message.timestamp) {
        MessageSpeechService::instance().stop();
        speakingTimestamp_.reset();
        delegate_->setSpeaking(std::nullopt);
        co_return;
    }
    const QDateTime reading = message.timestamp;
    speakingTimestamp_ = reading;
    delegate_->setSpeaking(reading);
    const AIConfig config = providers_.read(aiConfigProvider).value();
    // Answers when the voice has ended or was stopped: the mark stays until then.
    co_await MessageSpeechService::instance().speakWithConfig(config, message.content);
    if (!*alive)
        co_return;
    // A later reading took the mark: it stays with that one.
    if (speakingTimestamp_ && *speakingTimestamp_ == reading) {
        speakingTimestamp_.reset();
        delegate_->setSpeaking(std::nullopt);
    }
}

void AIAssistantScreen::triggerAction(int row, AIMessageAction action, int image)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const ChatMessage message = model_->messageAt(row);
    switch (action) {
    case AIMessageAction::copyAll:
        QGuiApplication::clipboard()->setText(message.content);
        notify(u"Đã sao chép phản hồi!"_s, 1000);
        break;
    case AIMessageAction::speak: {
        auto reading = toggleSpeakMessage(message);
        Q_UNUSED(reading);
        break;
    }
    case AIMessageAction::regenerate: {
        auto again = providers_.read(chatMessagesProvider).regenerateLastResponse();
        Q_UNUSED(again);
        break;
    }
    case AIMessageAction::image:
        if (message.images && image >= 0 && image < message.images->size())
            showImageDialog(message.images->at(image));
        break;
    case AIMessageAction::copyCode:
        if (const AIMarkdownLayout* layout = delegate_->answerLayout(row); layout && image >= 0) {
            QGuiApplication::clipboard()->setText(layout->codeOf(image));
            notify(u"Đã sao chép đoạn mã!"_s, 1000);
        }
        break;
    case AIMessageAction::none:
        break;
    }
}

void AIAssistantScreen::showImageDialog(const QString& base64)
{
    const QByteArray bytes = imageBytesOf(base64);
    if (options_.openImage) {
        options_.openImage(this, bytes);
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(u"ai_image_dialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(u"QDialog { background: black; }"_s);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(10, 10, 10, 10);
    auto* close = new QToolButton(dialog);
    close->setObjectName(u"ai_image_dialog_close"_s);
    close->setAutoRaise(true);
    close->setIcon(glyphIcon(u"close"_s, Qt::white, 24));
    connect(close, &QToolButton::clicked, dialog, &QDialog::close);
    column->addWidget(close, 0, Qt::AlignRight);
    auto* picture = new QLabel(dialog);
    picture->setAlignment(Qt::AlignCenter);
    QImage image = QImage::fromData(bytes);
    const QSize room = window()->size() - QSize(40, 80);
    if (!image.isNull())
        picture->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    column->addWidget(picture, 1);
    dialog->resize(window()->size() - QSize(20, 20));
    presentInWindow(dialog, this, true);
}

QDialog* AIAssistantScreen::confirm(const QString& title, std::function<void()> yes)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QDialog* dialog = assistantDialog(this, u"ai_confirm_dialog"_s, theme);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(16);
    QLabel* heading = WidgetTheme::plainLabel(title, 700, 17, AppColors::textPrimary(theme), dialog);
    heading->setObjectName(u"ai_confirm_title"_s);
    column->addWidget(heading);
    const AssistantDialogButtons buttons = assistantDialogButtons(dialog, theme, u"Huỷ"_s, u"ai_confirm_cancel"_s,
        u"Xoá"_s, u"ai_confirm_delete"_s, ai_colours::red);
    QPushButton* cancel = buttons.cancel;
    QPushButton* remove = buttons.action;
    column->addLayout(buttons.row);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<AIAssistantScreen> self(this);
    connect(remove, &QPushButton::clicked, dialog, [dialog, self, yes = std::move(yes)] {
        dialog->accept();
        if (self)
            yes();
    });
    dialog->resize(std::max(320, dialog->sizeHint().width()), dialog->sizeHint().height());
    // Dismissing it counts as no.
    presentInWindow(dialog, this, true);
    return dialog;
}

QDialog* AIAssistantScreen::confirmDeleteSession(const QString& sessionId)
{
    return confirm(u"Xoá cuộc trò chuyện?"_s, [this, sessionId] { deleteSession(sessionId); });
}

QDialog* AIAssistantScreen::confirmClearAll()
{
    return confirm(u"Xoá tất cả phiên chat?"_s, [this] { clearAllSessions(); });
}

void AIAssistantScreen::deleteSession(const QString& id)
{
    const bool wasCurrent = providers_.read(currentSessionIdProvider).value() == std::optional<QString>(id);
    auto deleting = providers_.read(aiSessionsProvider).deleteSession(id);
    Q_UNUSED(deleting);
    if (wasCurrent) {
        auto starting = providers_.read(chatMessagesProvider).startNewSession();
        Q_UNUSED(starting);
    }
}

void AIAssistantScreen::clearAllSessions()
{
    // Clearing starts first, so that the new conversation is the only one left.
    auto clearing = providers_.read(aiSessionsProvider).clearAllSessions();
    Q_UNUSED(clearing);
    auto starting = providers_.read(chatMessagesProvider).startNewSession();
    Q_UNUSED(starting);
}

QDialog* AIAssistantScreen::showRenameDialog(const QString& sessionId)
{
    const std::vector<AIChatSession>& sessions = providers_.read(aiSessionsProvider).value();
    const auto found = std::find_if(sessions.begin(), sessions.end(),
                                    [&](const AIChatSession& s) { return s.id == sessionId; });
    const QString current = found != sessions.end() ? found->title : QString();
    const AppThemeData theme = WidgetTheme::of(this);
    QDialog* dialog = assistantDialog(this, u"ai_rename_dialog"_s, theme);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(14);
    column->addWidget(WidgetTheme::plainLabel(u"Đổi tên cuộc trò chuyện"_s, 700, 17, AppColors::textPrimary(theme), body));
    auto* field = new QLineEdit(current, body);
    field->setObjectName(u"ai_rename_field"_s);
    field->setPlaceholderText(u"Nhập tên mới..."_s);
    field->setMinimumHeight(40);
    field->setStyleSheet(assistantFieldStyle(u"QLineEdit"_s, theme, u"0 10px"_s));
    column->addWidget(field);
    const AssistantDialogButtons buttons = assistantDialogButtons(body, theme, u"Hủy"_s, u"ai_rename_cancel"_s,
        u"Lưu"_s, u"ai_rename_save"_s, AppColors::primaryOf(theme));
    QPushButton* cancel = buttons.cancel;
    QPushButton* save = buttons.action;
    // Enter in the field saves nothing: only "Lưu" does.
    for (QPushButton* button : {cancel, save}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    column->addLayout(buttons.row);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    // The field's text goes with the dialog.
    outer->addWidget(new DisposeOnUnmount([field] { field->clear(); }, body, dialog));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<AIAssistantScreen> self(this);
    connect(save, &QPushButton::clicked, dialog, [self, dialog, field, sessionId] {
        const QString title = field->text().trimmed();
        if (self && !title.isEmpty()) {
            auto renaming = self->providers_.read(aiSessionsProvider).renameSession(sessionId, title);
            Q_UNUSED(renaming);
        }
        dialog->accept();
    });
    dialog->resize(400, dialog->sizeHint().height());
    presentInWindow(dialog, this, true);
    field->setFocus();
    field->selectAll();
    return dialog;
}

} // namespace zv
