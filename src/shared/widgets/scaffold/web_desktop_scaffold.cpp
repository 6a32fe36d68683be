#include "shared/widgets/scaffold/web_desktop_scaffold.h"

#include "core/shortcuts/chat_shortcut_bus.h"
#include "core/shortcuts/vanu_shortcuts.h"
#include "core/theme/app_colors.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/scaffold/workspace_divider.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The round tinted badge with a chat bubble above the empty conversation's texts.
class ChatBadge : public QWidget
{
public:
    explicit ChatBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(96, 96);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = AppColors::primaryOf(WidgetTheme::of(this));
        const QColor icon = tint;
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect());
        drawMaterialGlyph(painter, rect(), glyph::chatBubbleOutline, icon, 44);
    }
};

// Puts `child` as the only content of `host`, deleting what was there.
void replaceContent(QWidget* host, QWidget*& current, QWidget* next)
{
    if (current) {
        current->hide();
        current->deleteLater();
    }
    current = next;
    if (next) {
        next->setParent(host);
        host->layout()->addWidget(next);
        next->show();
    }
}

QWidget* paneHost(QWidget* parent)
{
    auto* host = new QWidget(parent);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return host;
}

} // namespace

QWidget* createWebDesktopScaffold(platform::state::ProviderContainer& providers, WorkspaceServices* services,
                                  WorkspacePaneSlots panes, std::optional<QString> initialRoomId)
{
    return new WebDesktopScaffold(providers, services, std::move(panes), std::move(initialRoomId));
}

bool webRailPresentAbove(const QWidget* widget)
{
    for (const QWidget* above = widget ? widget->parentWidget() : nullptr; above; above = above->parentWidget()) {
        if (above->property(kWebRailPresentProperty).toBool())
            return true;
    }
    return false;
}

WebDesktopScaffold::WebDesktopScaffold(platform::state::ProviderContainer& providers, WorkspaceServices* services,
                                       WorkspacePaneSlots panes, std::optional<QString> initialRoomId,
                                       QWidget* parent)
    : WebDesktopScaffold(providers, services, std::move(panes), std::move(initialRoomId),
                         platform::prefs::Preferences(), parent)
{
}

WebDesktopScaffold::WebDesktopScaffold(platform::state::ProviderContainer& providers, WorkspaceServices* services,
                                       WorkspacePaneSlots panes, std::optional<QString> initialRoomId,
                                       platform::prefs::Preferences preferences, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , services_(services)
    , slots_(std::move(panes))
{
    setProperty(kWebRailPresentProperty, true);
    setFocusPolicy(Qt::StrongFocus);
    controller_ = new WebWorkspaceController(providers_, services, std::move(preferences), std::move(initialRoomId), this);
    build();
    bindShortcuts();
    applyTheme();

    connect(controller_, &WebWorkspaceController::sectionChanged, this, [this] {
        rebuildRail();
        showSectionContent();
    });
    connect(controller_, &WebWorkspaceController::spaceChanged, this, &WebDesktopScaffold::rebuildRail);
    connect(controller_, &WebWorkspaceController::roomChanged, this, [this] {
        showConversation();
        showRightPane();
    });
    connect(controller_, &WebWorkspaceController::rightPaneChanged, this, &WebDesktopScaffold::showRightPane);
    connect(controller_, &WebWorkspaceController::widthsChanged, this, &WebDesktopScaffold::applyWidths);
    if (services_) {
        connect(services_, &WorkspaceServices::incomingCallStarted, this, [this] {
            if (services_)
                services_->presentIncomingCall(this);
        });
    }
}

WebDesktopScaffold::~WebDesktopScaffold() = default;

void WebDesktopScaffold::setInitialRoomId(const std::optional<QString>& roomId)
{
    controller_->setInitialRoomId(roomId);
}

bool WebDesktopScaffold::showsChatWorkspace() const
{
    return content_->currentWidget() == chatWorkspace_;
}

void WebDesktopScaffold::build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* railHost = new QWidget(this);
    railLayout_ = new QHBoxLayout(railHost);
    railLayout_->setContentsMargins(0, 0, 0, 0);
    railLayout_->setSpacing(0);
    railHost->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    row->addWidget(railHost);

    content_ = new QStackedWidget(this);
    chatWorkspace_ = buildChatWorkspace();
    content_->addWidget(chatWorkspace_);
    sectionHost_ = paneHost(content_);
    content_->addWidget(sectionHost_);
    row->addWidget(content_, 1);

    rebuildRail();
    showSectionContent();
    showConversation();
    showRightPane();
    applyWidths();
}

QWidget* WebDesktopScaffold::buildChatWorkspace()
{
    auto* workspace = new QWidget(content_);
    auto* row = new QHBoxLayout(workspace);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    roomListHost_ = paneHost(workspace);
    if (slots_.roomListPane)
        replaceContent(roomListHost_, roomList_, slots_.roomListPane(*controller_));
    row->addWidget(roomListHost_);

    listDivider_ = new WorkspaceDivider(workspace);
    connect(listDivider_, &WorkspaceDivider::dragged, controller_, &WebWorkspaceController::dragRoomListDivider);
    connect(listDivider_, &WorkspaceDivider::resetRequested, controller_, &WebWorkspaceController::resetRoomListWidth);
    row->addWidget(listDivider_);

    conversationHost_ = paneHost(workspace);
    placeholder_ = buildPlaceholder();
    conversationHost_->layout()->addWidget(placeholder_);
    row->addWidget(conversationHost_, 1);

    rightDivider_ = new WorkspaceDivider(workspace);
    connect(rightDivider_, &WorkspaceDivider::dragged, controller_, &WebWorkspaceController::dragRightDivider);
    connect(rightDivider_, &WorkspaceDivider::resetRequested, controller_, &WebWorkspaceController::resetRightPaneWidth);
    row->addWidget(rightDivider_);
    rightPaneHost_ = paneHost(workspace);
    row->addWidget(rightPaneHost_);
    workspace->installEventFilter(this);
    return workspace;
}

QWidget* WebDesktopScaffold::buildPlaceholder()
{
    auto* placeholder = new QWidget(conversationHost_);
    auto* column = new QVBoxLayout(placeholder);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new ChatBadge(placeholder), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    placeholderTitle_ = new QLabel(u"Chọn một cuộc trò chuyện để bắt đầu"_s, placeholder);
    placeholderTitle_->setFont(WidgetTheme::font(QFont::DemiBold, 18));
    placeholderTitle_->setAlignment(Qt::AlignCenter);
    column->addWidget(placeholderTitle_);
    column->addSpacing(8);
    placeholderSubtitle_ = new QLabel(u"Nhắn tin bảo mật mã hóa đầu cuối E2EE với i-Zentrivo"_s, placeholder);
    placeholderSubtitle_->setFont(WidgetTheme::font(QFont::Normal, 14));
    placeholderSubtitle_->setAlignment(Qt::AlignCenter);
    placeholderSubtitle_->setWordWrap(true);
    column->addWidget(placeholderSubtitle_);
    column->addStretch(1);
    return placeholder;
}

void WebDesktopScaffold::bindShortcuts()
{
    for (const ShortcutBinding& binding : VanuShortcuts::bindings()) {
        auto* shortcut = new QShortcut(binding.shortcut.keySequence(), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const ShortcutIntent intent = binding.intent;
        connect(shortcut, &QShortcut::activated, this, [this, intent] {
            switch (intent) {
            case ShortcutIntent::focusSearch:
                dispatchChatShortcut(static_cast<int>(ChatShortcutAction::focusRoomSearch));
                break;
            case ShortcutIntent::focusComposer:
                dispatchChatShortcut(static_cast<int>(ChatShortcutAction::focusComposer));
                break;
            case ShortcutIntent::nextRoom:
                controller_->cycleRoom(true);
                break;
            case ShortcutIntent::previousRoom:
                controller_->cycleRoom(false);
                break;
            case ShortcutIntent::newChat:
                if (slots_.push)
                    slots_.push(u"/contacts"_s);
                break;
            case ShortcutIntent::toggleRoomInfo:
                if (controller_->selectedRoomId())
                    controller_->toggleRightTab(RightPanelTab::roomInfo);
                break;
            case ShortcutIntent::toggleThreads:
                if (controller_->selectedRoomId())
                    controller_->toggleRightTab(RightPanelTab::threads);
                break;
            case ShortcutIntent::togglePinned:
                if (controller_->selectedRoomId())
                    controller_->toggleRightTab(RightPanelTab::pinned);
                break;
            case ShortcutIntent::openSettings:
                controller_->showSection(WebNavSection::settings);
                break;
            case ShortcutIntent::uploadFile:
                dispatchChatShortcut(static_cast<int>(ChatShortcutAction::uploadFile));
                break;
            case ShortcutIntent::startVoiceMessage:
                dispatchChatShortcut(static_cast<int>(ChatShortcutAction::startVoiceMessage));
                break;
            case ShortcutIntent::snipWithApp:
                dispatchChatShortcut(static_cast<int>(ChatShortcutAction::snipWithApp));
                break;
            case ShortcutIntent::snipWithoutApp:
                dispatchChatShortcut(static_cast<int>(ChatShortcutAction::snipWithoutApp));
                break;
            case ShortcutIntent::showShortcutsHelp:
                if (slots_.showShortcutsHelp)
                    slots_.showShortcutsHelp(this);
                break;
            }
        });
    }
}

void WebDesktopScaffold::dispatchChatShortcut(int action)
{
    const std::shared_ptr<ChatShortcutBus> bus = providers_.read(chatShortcutBusProvider);
    bus->dispatch(static_cast<ChatShortcutAction>(action), controller_->selectedRoomId());
}

void WebDesktopScaffold::rebuildRail()
{
    if (!slots_.rail)
        return;
    RailInputs inputs;
    inputs.activeSection = controller_->activeSection();
    inputs.activeSpaceId = controller_->activeSpaceId();
    inputs.spacesEnabled = true;
    QPointer<WebWorkspaceController> controller = controller_;
    inputs.onSectionChanged = [controller](WebNavSection section) {
        if (controller)
            controller->onSectionChanged(section);
    };
    inputs.onSpaceSelected = [controller](const std::optional<QString>& spaceId) {
        if (controller)
            controller->setActiveSpace(spaceId);
    };
    QWidget* next = slots_.rail(inputs);
    if (rail_) {
        rail_->hide();
        rail_->deleteLater();
    }
    rail_ = next;
    if (rail_)
        railLayout_->addWidget(rail_);
}

void WebDesktopScaffold::showSectionContent()
{
    const WebNavSection section = controller_->activeSection();
    if (isChatSection(section)) {
        replaceContent(sectionHost_, sectionScreen_, nullptr);
        content_->setCurrentWidget(chatWorkspace_);
        return;
    }
    QWidget* screen = slots_.sectionScreen ? slots_.sectionScreen(section, *controller_) : nullptr;
    replaceContent(sectionHost_, sectionScreen_, screen);
    content_->setCurrentWidget(sectionHost_);
}

void WebDesktopScaffold::showConversation()
{
    const std::optional<QString> roomId = controller_->selectedRoomId();
    if (!roomId) {
        replaceContent(conversationHost_, conversation_, nullptr);
        conversationRoomId_.clear();
        placeholder_->show();
        return;
    }
    if (conversation_ && conversationRoomId_ == *roomId)
        return;
    placeholder_->hide();
    conversationRoomId_ = *roomId;
    QWidget* pane = nullptr;
    if (slots_.conversation) {
        QPointer<WebWorkspaceController> controller = controller_;
        const QString builtFor = *roomId;
        ConversationInputs inputs;
        inputs.roomId = builtFor;
        inputs.onToggleThreads = [controller] {
            if (controller)
                controller->toggleThreads();
        };
        inputs.onOpenThread = [controller, builtFor](const QString& rootId) {
            if (controller)
                controller->openThreadFromConversation(builtFor, rootId);
        };
        inputs.onToggleRoomInfo = [controller] {
            if (controller)
                controller->toggleRightTab(RightPanelTab::roomInfo);
        };
        inputs.onTogglePinned = [controller] {
            if (controller)
                controller->toggleRightTab(RightPanelTab::pinned);
        };
        inputs.onToggleSearch = [controller] {
            if (controller)
                controller->toggleRightTab(RightPanelTab::search);
        };
        inputs.onCloseRoom = [controller] {
            if (controller)
                controller->closeRoom();
        };
        pane = slots_.conversation(inputs);
    }
    replaceContent(conversationHost_, conversation_, pane);
}

void WebDesktopScaffold::showRightPane()
{
    const std::optional<QString> roomId = controller_->selectedRoomId();
    const bool open = roomId && controller_->rightTab();
    rightDivider_->setVisible(open);
    rightPaneHost_->setVisible(open);
    applyWidths();
    if (!open) {
        replaceContent(rightPaneHost_, rightPane_, nullptr);
        rightPaneRoomId_.clear();
        return;
    }
    if (rightPane_ && rightPaneRoomId_ == *roomId)
        return;
    rightPaneRoomId_ = *roomId;
    QWidget* pane = nullptr;
    if (slots_.rightPane) {
        QPointer<WebWorkspaceController> controller = controller_;
        RightPaneInputs inputs;
        inputs.roomId = *roomId;
        inputs.onTabChanged = [controller](RightPanelTab tab) {
            if (controller)
                controller->setRightTab(tab);
        };
        inputs.onClose = [controller] {
            if (controller)
                controller->closeRightPane();
        };
        inputs.onRoomGone = [controller] {
            if (controller)
                controller->closeRoom();
        };
        pane = slots_.rightPane(inputs, *controller_);
    }
    replaceContent(rightPaneHost_, rightPane_, pane);
}

// The width the conversation keeps, while the side panes can give it: its header's buttons beside a room name of
// a few words, and a bubble beside the readers' avatars.
constexpr int kConversationRoom = 600;
// Below this the conversation cannot show a bubble beside its readers, nor its header's buttons.
constexpr int kConversationSmallest = 400;

void WebDesktopScaffold::applyWidths()
{
    int list = qRound(controller_->roomListWidth());
    int right = qRound(controller_->rightPaneWidth());
    const bool rightOpen = !rightPaneHost_->isHidden();
    const int dividers = WorkspaceDivider::kWidth * (rightOpen ? 2 : 1);
    int shortBy = kConversationRoom - (chatWorkspace_->width() - dividers - list - (rightOpen ? right : 0));
    if (shortBy > 0) {
        const int fromList = std::clamp(list - int(WebWorkspaceController::kRoomListMinWidth), 0, shortBy);
        list -= fromList;
        shortBy -= fromList;
    }
    if (shortBy > 0 && rightOpen) {
        const int fromRight = std::clamp(right - int(WebWorkspaceController::kRightPaneMinWidth), 0, shortBy);
        right -= fromRight;
        shortBy -= fromRight;
    }
    // A window too small for all three panes keeps the conversation and the pane opened beside it: the room list
    // steps aside until the right pane closes or the window grows.
    const bool listAside = rightOpen && kConversationRoom - shortBy < kConversationSmallest;
    if (listAside) {
        // The room the list leaves goes to the right pane first, up to its chosen width.
        const int room = chatWorkspace_->width() - WorkspaceDivider::kWidth - kConversationSmallest;
        right = std::clamp(room, int(WebWorkspaceController::kRightPaneMinWidth),
                           std::max(int(WebWorkspaceController::kRightPaneMinWidth),
                                    qRound(controller_->rightPaneWidth())));
    }
    roomListHost_->setVisible(!listAside);
    listDivider_->setVisible(!listAside);
    roomListHost_->setFixedWidth(list);
    rightPaneHost_->setFixedWidth(right);
}

bool WebDesktopScaffold::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chatWorkspace_ && event->type() == QEvent::Resize)
        applyWidths();
    return QWidget::eventFilter(watched, event);
}

void WebDesktopScaffold::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPalette title = placeholderTitle_->palette();
    title.setColor(QPalette::WindowText, AppColors::textPrimary(theme));
    placeholderTitle_->setPalette(title);
    QPalette subtitle = placeholderSubtitle_->palette();
    subtitle.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    placeholderSubtitle_->setPalette(subtitle);
}

void WebDesktopScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!focusedOnce_) {
        focusedOnce_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void WebDesktopScaffold::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && placeholderTitle_)
        applyTheme();
}

void WebDesktopScaffold::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::background(WidgetTheme::of(this)));
}

} // namespace zv
