#include "features/chat_room/chat_detail_screen.h"

#include "features/chat_cards/create_poll_dialog.h"
#include "features/chat_cards/create_task_dialog.h"
#include "features/chat_cards/full_emoji_picker_dialog.h"
#include "features/chat_cards/message_send_state.h"

#include "features/chat_room/ai_tools/room_ai_tools.h"
#include "features/chat_room/ai_tools/smart_reply_strip.h"
#include "features/chat_room/calls/room_calls.h"
#include "features/voice_views/voice_recorder_sheet.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/media/media_mime_resolver.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include "features/chat_room/chat_media_send_hooks.h"
#include "features/chat_room/attachments/chat_attachments.h"
#include "features/chat_room/attachments/location_share.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/presence/direct_peer_profiles.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/threads/open_thread_registry.h"
#include "core/preferences/chat_preferences_provider.h"
#include "core/shortcuts/chat_shortcut_bus.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_providers.h"
#include "features/chat_room/bubbles/bubble_services.h"
#include "features/chat_room/bubbles/bubble_tap_handler.h"
#include "features/chat_room/chat_background.h"
#include "features/chat_room/chat_room_access.h"
#include "features/chat_room/composer/chat_composer.h"
#include "features/chat_room/composer_surface/chat_composer_footer.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/chat_room/composer_text/composer_access.h"
#include "features/chat_room/receipts/read_receipts_sheet.h"
#include "features/chat_room/receipts/read_receipts_source.h"
#include "features/chat_room/room_info/room_info_services.h"
#include "features/chat_room/room_info/room_info_sheet.h"
#include "features/chat_room/room_info/room_info_actions.h"
#include "features/chat_room/members/room_member_services.h"
#include "features/chat_room/pinned/pinned_messages_banner.h"
#include "features/chat_room/search/room_message_search_delegate.h"
#include "features/chat_room/message_list/vault_filter_bar.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_list_access.h"
#include "features/chat_room/composer_sheets/composer_sheets.h"
#include "features/chat_room/message_actions/message_action_services.h"
#include "shared/widgets/draggable_sheet.h"
#include "features/chat_room/message_actions/message_actions_controller.h"
#include "features/chat_room/reactions/quick_reaction_bar.h"
#include "core/media/files/media_file_actions.h"
#include "core/media_saver/media_saver.h"
#include "core/matrix/rooms/detached_work.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/on_screen_watch.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kSuccessGreen(0x10, 0xB9, 0x81);
const QColor kErrorRed(0xDC, 0x26, 0x26);

QString errorText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return u"Lỗi không xác định"_s;
}

void showSnack(QWidget* page, const QString& text, std::optional<QColor> fill, int durationMs = 4000)
{
    if (!page)
        return;
    SnackBarLook look;
    look.background = std::move(fill);
    SnackBarOverlay::show(page, text, durationMs, look);
}

// The confirmation of a decline as a small dialog: "Hủy" answers no, the red button yes.
bool askDecline(QWidget* screen, const DeclineConfirmationTexts& texts)
{
    QDialog dialog(screen);
    dialog.setObjectName(u"decline_confirmation"_s);
    dialog.setWindowTitle(texts.title);
    auto* column = new QVBoxLayout(&dialog);
    auto* title = new QLabel(texts.title, &dialog);
    title->setTextFormat(Qt::PlainText);
    title->setFont(WidgetTheme::font(700, 16));
    column->addWidget(title);
    auto* body = new QLabel(texts.body, &dialog);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(u"Hủy"_s, QDialogButtonBox::RejectRole);
    QPushButton* confirm = buttons->addButton(texts.confirm, QDialogButtonBox::AcceptRole);
    confirm->setStyleSheet(u"color: #DC2626; font-weight: 600;"_s);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

ChatDetailScreen::ChatDetailScreen(Dependencies dependencies, QString roomId, bool isEmbedded,
                                   ChatDetailCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , providers_(dependencies.providers)
    , router_(dependencies.router)
    , access_(std::move(dependencies.access))
    , listAccess_(std::move(dependencies.listAccess))
    , bubbleServices_(std::move(dependencies.bubbleServices))
    , roomInfoServices_(std::move(dependencies.roomInfo))
    , composerAccess_(std::move(dependencies.composerAccess))
    , composerClock_(std::move(dependencies.composerClock))
    , readReceipts_(dependencies.readReceipts)
    , confirmDecline_(std::move(dependencies.confirmDecline))
    , mediaSend_(std::move(dependencies.mediaSend))
    , openMediaGallery_(std::move(dependencies.openMediaGallery))
    , openRoomSettings_(std::move(dependencies.openRoomSettings))
    , openAddMember_(std::move(dependencies.openAddMember))
    , makeBirthdayBanner_(std::move(dependencies.birthdayBanner))
    , messageActionServices_(std::move(dependencies.messageActions))
    , callServices_(std::move(dependencies.calls))
    , pinnedLookup_(std::move(dependencies.pinnedLookup))
    , members_(std::move(dependencies.members))
    , openScreen_(std::move(dependencies.openScreen))
    , contactCards_(std::move(dependencies.contactCards))
    , roomId_(std::move(roomId))
    , isEmbedded_(isEmbedded)
    , callbacks_(std::move(callbacks))
{
    setObjectName(u"ChatDetailScreen"_s);
    openProfile_ = std::move(dependencies.openProfile);
    if (!confirmDecline_)
        confirmDecline_ = askDecline;
    buildAiToolsAndCalls();
    buildLayout();
    mount();
}

ChatDetailScreen::~ChatDetailScreen()
{
    mounted_ = false;
    // The view leaves the screen before anything of it goes: hiding its children must not report it again.
    delete onScreen_;
    onScreen_ = nullptr;
    if (access_)
        access_->leaveScreen(this);
    // The composer goes first: its draft flushes, its typing notice stops; the footer drawing it goes with it.
    delete composerFooter_;
    composerFooter_ = nullptr;
    mediaSender_.reset();
    composer_.reset();
    if (autoMemberLoader_)
        autoMemberLoader_->cancel(roomId_);
    roomInfoWait_.reset();
    presenceFollow_.reset();
    roomFollows_.clear();
    disconnect(profilesFollow_);
    if (access_) {
        access_->clearActiveRoom(roomId_);
        if (access_->roomServiceExists())
            access_->trimTimelines();
    }
}

// -- layout --

void ChatDetailScreen::buildLayout()
{
    background_ = new ChatBackground(this);
    background_->lower();

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    header_ = new ChatRoomHeader(isEmbedded_, headerActions(), this);
    column_->addWidget(header_);

    jumpingRow_ = new QWidget(this);
    jumpingRow_->setObjectName(u"chat_jumping_row"_s);
    auto* jumping = new QHBoxLayout(jumpingRow_);
    jumping->setContentsMargins(0, 6, 0, 6);
    jumping->addStretch(1);
    jumping->addWidget(new BusySpinner(16, jumpingRow_));
    auto* searching = new QLabel(u"Đang tìm tin nhắn..."_s, jumpingRow_);
    searching->setTextFormat(Qt::PlainText);
    jumping->addWidget(searching);
    jumping->addStretch(1);
    jumpingRow_->hide();
    column_->addWidget(jumpingRow_);

    // A place in the column that holds one piece at a time.
    const auto slot = [this](const QString& name, int stretch) {
        auto* place = new QWidget(this);
        place->setObjectName(name);
        auto* inner = new QVBoxLayout(place);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        column_->addWidget(place, stretch);
        return place;
    };
    bannerSlot_ = slot(u"chat_invitation_slot"_s, 0);
    bannerSlot_->hide();
    // The personal room filters its messages by category.
    vaultFilter_ = new VaultFilterBar(this);
    vaultFilter_->hide();
    column_->addWidget(vaultFilter_);
    connect(vaultFilter_, &VaultFilterBar::selectedChanged, this, [this](int index) {
        if (messageList_)
            messageList_->setVaultFilter(index);
    });
    messageArea_ = slot(u"chat_message_area"_s, 1);
    // The pinned messages banner heads the message area.
    pinnedBanner_ = new PinnedMessagesBanner(messageArea_);
    messageArea_->layout()->addWidget(pinnedBanner_);
    connect(pinnedBanner_, &PinnedMessagesBanner::jumpRequested, this, [this](const QString& eventId) {
        if (messageList_)
            messageList_->jumpToMessage(eventId);
    });
    connect(pinnedBanner_, &PinnedMessagesBanner::openListRequested, this, &ChatDetailScreen::openPinnedMessages);

    // The composer's place; it stays empty without the composer's access.
    footer_ = slot(u"chat_footer"_s, 0);

    buildMessageList();
    pinned_ = new PinnedBannerController(providers_, messageList_, pinnedLookup_, pinnedBanner_, this);
}

void ChatDetailScreen::buildMessageList()
{
    if (!listAccess_)
        return;
    messageList_ = new ChatMessageList(*listAccess_, roomId_, isEmbedded_, messageArea_);
    if (access_)
        messageList_->setVoicePlayerServices(access_->voicePlayerServices());
    messageArea_->layout()->addWidget(messageList_);
    connect(messageList_, &ChatMessageList::jumpingChanged, this, [this](bool jumping) {
        jumpingRow_->setVisible(jumping);
    });
    BubbleTapHandler::Callbacks callbacks;
    callbacks.jumpToMessage = [this](const QString& eventId) {
        if (messageList_)
            messageList_->jumpToMessage(eventId);
    };
    callbacks.openReadReceipts = [this](const TimelineMessage& message) { showReadReceipts(message.eventId); };
    callbacks.react = [this](const TimelineMessage& message, const BubbleHit& hit) { onReaction(message, hit); };
    callbacks.retry = [this](const TimelineMessage& message) {
        if (messageList_)
            messageList_->retry(message);
    };
    callbacks.createTask = [this](const TimelineMessage& message) { openCreateTaskDialog(message.body); };
    callbacks.openSenderProfile = [this](const TimelineMessage& message) {
        if (openProfile_ && !message.senderId.isEmpty())
            openProfile_(this, message.senderId, message.senderName, message.senderAvatar, roomId_);
    };
    // Threads have no view yet: that tap stays without an action.
    taps_ = new BubbleTapHandler(bubbleServices_, std::move(callbacks), this);
    taps_->setMessenger((new SnackBarOverlay(this))->host());
    if (bubbleServices_) {
        messageList_->setRetrySource([services = bubbleServices_, list = QPointer(messageList_)](
                                         const TimelineMessage& message) -> std::optional<RoomSends::RetryAction> {
            return list ? services->messageRetry(list->roomId(), message) : std::nullopt;
        });
    }
    connect(messageList_, &ChatMessageList::retryFailed, taps_, [this](const QString& text) {
        taps_->showSnackBar(text, MessageSendState::kFailureMessageMs);
    });
    connect(messageList_, &ChatMessageList::bubbleActionRequested, this, &ChatDetailScreen::onBubbleAction);
    // The summary bar under a root and the thread reply notice open the thread.
    connect(messageList_, &ChatMessageList::openThreadRequested, this,
        [this](const QString& threadRootId, const std::optional<QString>& replyEventId) {
            if (replyEventId && callbacks_.onOpenThreadReply)
                callbacks_.onOpenThreadReply(threadRootId, *replyEventId);
            else if (callbacks_.onOpenThread)
                callbacks_.onOpenThread(threadRootId);
        });
    connect(messageList_, &ChatMessageList::readReceiptsRequested, this, &ChatDetailScreen::showReadReceipts);
    buildMessageActions();
}

std::optional<TimelineMessage> ChatDetailScreen::visibleMessage(const QString& eventId) const
{
    if (!messageList_)
        return std::nullopt;
    return messageList_->visibleMessage(eventId);
}

void ChatDetailScreen::openCreateTaskDialog(const std::optional<QString>& initialText)
{
    if (!access_)
        return;
    CreateTaskDialog::Services services;
    services.userId = [access = access_] { return access->signedInUserId(); };
    // Empty ("Tôi" is used) when the room service does not hold the room.
    services.userName = [access = access_, roomId = roomId_] { return access->ownRoomName(roomId); };
    services.send = [access = access_, roomId = roomId_](MatrixTask task) -> QCoro::Task<void> {
        co_await access->sendTask(roomId, std::move(task));
    };
    services.initialText = initialText;
    CreateTaskDialog::show(this, std::move(services), taps_ ? taps_->messenger() : nullptr);
}

void ChatDetailScreen::buildMessageActions()
{
    if (!messageActionServices_ || !messageList_)
        return;
    std::weak_ptr<int> alive = life_;
    MessageActionHooks hooks;
    hooks.setReply = [this, alive](const TimelineMessage& message) {
        if (!alive.expired() && composer_)
            composer_->setReply(message);
    };
    hooks.setEdit = [this, alive](const TimelineMessage& message) {
        if (!alive.expired() && composer_)
            composer_->setEdit(message);
    };
    if (callbacks_.onOpenThread)
        hooks.openThread = [this](const TimelineMessage& message) {
            callbacks_.onOpenThread(message.threadRootId.value_or(message.eventId));
        };
    hooks.showReadReceipts = [this](const TimelineMessage& message) { showReadReceipts(message.eventId); };
    if (access_)
        hooks.createTask = [this, alive](const TimelineMessage& message) {
            if (!alive.expired())
                openCreateTaskDialog(message.body);
        };
    hooks.hideMessage = [this, alive](const QString& eventId) {
        if (!alive.expired() && messageList_)
            messageList_->hideMessage(eventId);
    };
    if (!isEmbedded_)
        hooks.openPersonalRoom = [this, alive](const QString& roomId) {
            if (!alive.expired() && router_ && !roomId.isEmpty())
                router_->go(u"/chat/"_s + roomId);
        };
    hooks.pickEmoji = [](QWidget* context, std::function<void(const QString&)> onEmoji) {
        // Every tapped emoji becomes one more reaction; the picker stays until it is closed.
        FullEmojiPickerDialog::show(context, std::move(onEmoji));
    };
    hooks.copyToClipboard = [this, alive](const TimelineMessage& message) {
        if (!alive.expired())
            runQuietly([](QPointer<QObject> context, TimelineMessage m, QString room) -> QCoro::Task<void> {
                co_await MediaFileActions::copyMessageToClipboard(context.data(), std::move(m), std::move(room));
            }(this, message, roomId_));
    };
    hooks.download = [this, alive](const TimelineMessage& message, const QString& fileName) {
        if (alive.expired())
            return;
        QPointer<SnackBarHost> host = SnackBarOverlay::hostFor(this);
        if (!host)
            host = (new SnackBarOverlay(this))->host();
        runQuietly([](TimelineMessage m, QString name, QString room, QPointer<SnackBarHost> messenger)
                       -> QCoro::Task<void> {
            co_await MediaSaver::instance().downloadAndSave(m.eventId, name, m.mediaUrl, room, messenger.data());
        }(message, fileName, roomId_, host));
    };
    hooks.shareMedia = [this](TimelineMessage message) -> QCoro::Task<void> {
        QPointer<ChatDetailScreen> self(this);
        QString fileName = message.filename.value_or(QString());
        if (fileName.isEmpty())
            fileName = u"media_"_s + message.eventId;
        showComposerSnack(u"Đang chuẩn bị tệp để chia sẻ..."_s, false, 2000);
        QString roomId = roomId_;
        MediaDownloadResult result
            = co_await MediaSaver::instance().prepareDecryptedFileForShare(message.eventId, fileName, roomId);
        bool shared = false;
        if (result.isSuccess && result.hasFile()) {
            shared = co_await MediaFileActions::shareDecryptedFile(result.filename, result.mimeType, *result.path);
        } else if (result.isSuccess && result.hasBytes()) {
            shared = co_await MediaFileActions::shareDecryptedBytes(*result.bytes, result.filename, result.mimeType);
        }
        if (shared || !self)
            co_return;
        QString failure = result.errorMessage.value_or(QString());
        if (failure.isEmpty())
            failure = u"Không thể chuẩn bị tệp để chia sẻ."_s;
        self->showComposerSnack(failure, true, 4000);
    };
    if (aiTools_) {
        hooks.aiExplain = [this](const TimelineMessage& message) { runQuietly(aiTools_->aiExplainMessage(message)); };
        hooks.aiTranslate = [this](const TimelineMessage& message) { runQuietly(aiTools_->aiTranslateMessage(message)); };
        hooks.speak = [this](const TimelineMessage& message) { runQuietly(aiTools_->speakMessage(message)); };
    }
    hooks.language = [this] {
        const L10n* l10n = providers_.read(l10nProvider);
        return l10n ? l10n->language() : L10n::Language::vi;
    };
    messageActions_ = new MessageActionsController(this, messageActionServices_, [this] { return roomId_; },
        std::move(hooks));
    messageActions_->loadQuickTemplates();
    connect(messageList_, &ChatMessageList::messageMenuRequested, this,
        [this](const QString& eventId, const QPoint& globalPos) {
            if (const std::optional<TimelineMessage> message = visibleMessage(eventId))
                messageActions_->showMessageContextMenu(*message, globalPos);
        });
    connect(messageList_, &ChatMessageList::messageLongPressed, this,
        [this](const QString& eventId, const BubbleHit& hit) {
            const std::optional<TimelineMessage> message = visibleMessage(eventId);
            if (!message)
                return;
            if (hit.action == BubbleAction::reaction)
                messageActions_->showReactionUsersSheet(*message);
            else
                messageActions_->showMessageOptions(*message);
        });
}

void ChatDetailScreen::onReaction(const TimelineMessage& message, const BubbleHit& hit)
{
    if (!messageActions_)
        return;
    if (hit.action == BubbleAction::quickReaction && hit.payload == QuickReactionBar::kReply) {
        if (composer_)
            composer_->setReply(message);
    } else if (hit.action == BubbleAction::quickReaction && hit.payload == QuickReactionBar::kMore) {
        messageActions_->showMessageOptions(message);
    } else {
        messageActions_->addReaction(message, hit.payload);
    }
}

void ChatDetailScreen::buildComposer()
{
    if (!composerAccess_)
        return;
    if (!composerClock_)
        composerClock_ = std::make_shared<SystemRoomServiceClock>();
    std::weak_ptr<int> alive = life_;
    ChatComposer::Dependencies composerDependencies{
        .access = *composerAccess_,
        .clock = *composerClock_,
        .preferences = [this] { return providers_.read(currentChatPreferencesProvider); },
        .isMounted = [this, alive] { return !alive.expired() && mounted_; },
        .isSendingMedia = [this, alive] { return !alive.expired() && mediaSender_ && mediaSender_->isSendingMedia(); },
        .isPeerUnavailable = [this, alive] { return !alive.expired() && isPeerUnavailable(); },
    };
    composer_ = std::make_unique<ChatComposer>(std::move(composerDependencies), roomId_);

    ChatComposerFooter::Context context;
    context.isPeerUnavailable = [this] { return isPeerUnavailable(); };
    context.isInvite = [this] { return isInvite(); };
    context.invitationButtons = [this] {
        const L10n* l10n = providers_.read(l10nProvider);
        const InvitationTexts texts =
            InvitationTexts::of(isGroup(), chatName(), l10n ? l10n->language() : L10n::Language::vi);
        return std::pair<QString, QString>(texts.accept, texts.decline);
    };
    context.chatName = [this] { return chatName(); };
    context.language = [this] {
        const L10n* l10n = providers_.read(l10nProvider);
        return l10n ? l10n->language() : L10n::Language::vi;
    };
    context.preferences = [this] { return providers_.read(currentChatPreferencesProvider); };
    context.savedQuickTemplates = [this] {
        return messageActions_ ? messageActions_->quickTemplates() : QStringList();
    };
    buildMediaSender(context);
    buildAiFooter(context);
    buildAttachments(context);
    composerFooter_ = new ChatComposerFooter(*composer_, std::move(context), footer_);
    footer_->layout()->addWidget(composerFooter_);

    connect(composer_.get(), &ChatComposer::snackRequested, this,
        [this](const QString& text, ChatComposer::SnackKind kind, int durationMs) {
            showComposerSnack(text, kind == ChatComposer::SnackKind::Error, durationMs);
        });
    connect(composer_.get(), &ChatComposer::scrollToNewestRequested, this, [this](bool animated) {
        if (messageList_)
            messageList_->scrollToBottom(animated);
    });
    if (messageList_)
        connect(messageList_, &ChatMessageList::replySwiped, this, &ChatDetailScreen::onReplySwiped);
    connect(composerFooter_, &ChatComposerFooter::voiceMessageRequested, this, &ChatDetailScreen::openVoiceRecorder);
}

void ChatDetailScreen::openVoiceRecorder()
{
    if (!access_)
        return;
    std::shared_ptr<ChatRoomAccess> access = access_;
    QPointer<ChatDetailScreen> self(this);
    const QString roomId = roomId_;
    // The dialog's intent: the account it was opened under. A clip finished after an account switch is not sent;
    // one finished after the screen moved to another room still goes to this room, without the final scroll.
    const quint64 generation = access->sessionGeneration();
    const QString userId = access->signedInUserId();
    auto current = [access, generation, userId] {
        return !userId.isEmpty() && access->sessionGeneration() == generation && access->signedInUserId() == userId;
    };
    // The recorder's send: a failure is told here, then handed back so that the sheet keeps the clip for another try.
    auto send = [access, self, roomId, current](VoiceMessageInfo info) -> QCoro::Task<void> {
        if (!self || !self->mounted_)
            co_return;
        if (!current()) {
            self->showComposerSnack(u"Phiên đăng nhập đã đổi, tệp chưa được gửi. Hãy chọn lại tệp."_s, true, 4000);
            co_return;
        }
        std::exception_ptr failure;
        try {
            co_await access->sendVoiceMessage(roomId, std::move(info));
        } catch (...) {
            failure = std::current_exception();
        }
        const bool stillHere = self && self->mounted_ && current();
        if (failure) {
            if (!stillHere)
                co_return;
            self->showComposerSnack(u"Gửi tin nhắn thoại thất bại: "_s + errorText(failure), true, 4000);
            std::rethrow_exception(failure);
        }
        if (stillHere && self->roomId_ == roomId && self->messageList_)
            self->messageList_->scrollToBottom(true);
    };
    // "Chọn tệp âm thanh có sẵn từ máy": with the media road, the chosen file goes through the preview and the
    // upload queue like any other attachment; without it, to the room as it is.
    auto pickFile = [access, self, roomId, current] {
        if (self && !current()) {
            self->showComposerSnack(u"Phiên đăng nhập đã đổi, tệp chưa được gửi. Hãy chọn lại tệp."_s, true, 4000);
            return;
        }
        if (self && self->mediaSender_ && self->roomId_ == roomId) {
            self->mediaSender_->pickMedia(ChatMediaPick::audio);
            return;
        }
        auto picker = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
        if (!picker || !picker->isAvailable())
            return;
        platform::FilePickRequest request;
        request.type = platform::PickedFileType::audio;
        request.withData = true;
        picker->pickFiles(request, [access, self, roomId](QList<platform::PickedFile> files) {
            if (!self || files.isEmpty() || !files.first().bytes || files.first().bytes->isEmpty())
                return;
            const platform::PickedFile& file = files.first();
            runQuietly(self->sendPickedAudio(access, roomId, *file.bytes, file.name));
        });
    };
    VoiceRecorderSheet::show(this, std::move(send), std::move(pickFile), true);
}

QCoro::Task<void> ChatDetailScreen::sendPickedAudio(std::shared_ptr<ChatRoomAccess> access, QString roomId,
    QByteArray bytes, QString fileName)
{
    QPointer<ChatDetailScreen> self(this);
    const QString mimeType = MediaMimeResolver::resolve(fileName);
    std::exception_ptr failure;
    try {
        co_await access->sendAudioFile(roomId, bytes, fileName, mimeType);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        showSnack(self, u"Lỗi: "_s + errorText(failure), kErrorRed);
}

void ChatDetailScreen::buildMediaSender(ChatComposerFooter::Context& context)
{
    if (!mediaSend_)
        return;
    context.makeReplyThumbnail = mediaSend_->makeReplyThumbnail;
    context.showReplyThumbnail = mediaSend_->showReplyThumbnail;
    if (!mediaSend_->makeSender)
        return;
    std::weak_ptr<int> alive = life_;
    ChatMediaSendContext send;
    send.screen = this;
    send.roomId = roomId_;
    send.composerText = [this, alive] { return !alive.expired() && composer_ ? composer_->controller().text() : QString(); };
    send.clearComposer = [this, alive] {
        if (!alive.expired() && composer_)
            composer_->controller().setText(QString());
    };
    send.showSnack = [this, alive](const QString& text, bool error) {
        if (!alive.expired())
            showComposerSnack(text, error, 4000);
    };
    send.scrollToBottom = [this, alive] {
        if (!alive.expired() && messageList_)
            messageList_->scrollToBottom(true);
    };
    send.isMounted = [this, alive] { return !alive.expired() && mounted_; };
    send.isSendingText = [this, alive] { return !alive.expired() && composer_ && composer_->isSending(); };
    mediaSender_ = mediaSend_->makeSender(std::move(send));
    if (!mediaSender_)
        return;
    if (QWidget* pending = mediaSender_->pendingList()) {
        pending->setParent(messageArea_);
        messageArea_->layout()->addWidget(pending);
    }
    context.pickImages = [this, alive] {
        if (!alive.expired() && mediaSender_)
            mediaSender_->pick(true);
    };
    context.pickFiles = [this, alive] {
        if (!alive.expired() && mediaSender_)
            mediaSender_->pick(false);
    };
}

void ChatDetailScreen::buildAttachments(ChatComposerFooter::Context& context)
{
    std::weak_ptr<int> alive = life_;
    ChatAttachments::Context attach;
    attach.screen = this;
    attach.roomId = [this, alive] { return alive.expired() ? QString() : roomId_; };
    attach.isMounted = [this, alive] { return !alive.expired() && mounted_; };
    if (mediaSender_)
        attach.pick = [this, alive](ChatMediaPick kind) {
            if (!alive.expired() && mediaSender_)
                mediaSender_->pickMedia(kind);
        };
    if (access_)
        attach.openVoiceRecorder = [this, alive] {
            if (!alive.expired())
                openVoiceRecorder();
        };
    if (openMediaGallery_)
        attach.openGallery = [this, alive](int tab) {
            if (!alive.expired() && openMediaGallery_)
                openMediaGallery_(this, roomId_, tab);
        };
    attach.contacts = contactCards_;
    if (aiTools_) {
        attach.aiAssistant = [this, alive] {
            if (!alive.expired())
                aiTools_->showAiToolsBottomSheet();
        };
        attach.aiSummary = [this, alive] {
            if (!alive.expired())
                runQuietly(aiTools_->aiSummarizeChat());
        };
        attach.aiTranslate = [this, alive] {
            if (!alive.expired())
                runQuietly(aiTools_->aiTranslateInput());
        };
    }
    if (access_) {
        attach.createPoll = [this, alive] {
            if (alive.expired() || !access_)
                return;
            CreatePollDialog::Services services;
            services.userId = [access = access_] { return access->signedInUserId(); };
            // The user id itself when the room service does not hold the room.
            services.userName = [access = access_, roomId = roomId_] {
                const QString name = access->ownRoomName(roomId);
                return name.isEmpty() ? access->signedInUserId() : name;
            };
            services.send = [access = access_, roomId = roomId_](MatrixPoll poll) -> QCoro::Task<void> {
                co_await access->sendPoll(roomId, std::move(poll));
            };
            CreatePollDialog::show(this, std::move(services), taps_ ? taps_->messenger() : nullptr);
        };
        attach.createTask = [this, alive] {
            if (!alive.expired())
                openCreateTaskDialog(std::nullopt);
        };
        LocationShare::Context location;
        location.screen = this;
        location.roomId = attach.roomId;
        location.isMounted = attach.isMounted;
        location.geolocation = [] {
            return platform::registry().service<platform::GeolocationService>(platform::names::geolocation).get();
        };
        location.send = [access = access_](QString roomId, QString body, QString geoUri) {
            return access->sendLocation(std::move(roomId), std::move(body), std::move(geoUri));
        };
        location.showSnack = [this, alive](const QString& text, bool error) {
            if (!alive.expired())
                showComposerSnack(text, error, 4000);
        };
        location.scrollToBottom = [this, alive] {
            if (!alive.expired() && messageList_)
                messageList_->scrollToBottom(true);
        };
        attach.shareLocation = [location] { LocationShare(location).show(); };
    }
    attach.sendStandaloneText = [this, alive](const QString& text) {
        if (!alive.expired() && composer_)
            runQuietly(composer_->sendStandaloneText(text));
    };
    attach.composerText = [this, alive] { return !alive.expired() && composer_ ? composer_->controller().text() : QString(); };
    attach.setComposerTextAndFocus = [this, alive](const QString& text) {
        if (alive.expired() || !composer_)
            return;
        composer_->controller().setText(text);
        if (composerFooter_)
            composerFooter_->focusComposer();
    };
    attachments_ = std::make_unique<ChatAttachments>(std::move(attach));
    context.openAttachments = [this, alive] {
        if (!alive.expired() && attachments_)
            attachments_->showAttachmentMenu();
    };
    if (mediaSender_)
        context.captureScreen = [this, alive] {
            if (!alive.expired() && attachments_)
                attachments_->captureScreenOrMedia();
        };
    if (contactCards_)
        context.shareContact = [this, alive] {
            if (!alive.expired() && attachments_)
                attachments_->showSendContactDialog();
        };
}

void ChatDetailScreen::onReplySwiped(const QString& eventId)
{
    if (!composer_ || !messageList_)
        return;
    for (const TimelineMessage& message : messageList_->visibleMessages()) {
        if (message.eventId == eventId) {
            composer_->setReply(message);
            return;
        }
    }
}

void ChatDetailScreen::showComposerSnack(const QString& text, bool error, int durationMs)
{
    SnackBar snack;
    snack.text = text;
    snack.style = error ? SnackBar::Style::error : SnackBar::Style::plain;
    snack.duration = std::chrono::milliseconds(durationMs);
    // Send failures float in red with an error mark.
    SnackBarLook look;
    look.errorIcon = error;
    SnackBarOverlay::show(this, snack, look);
}

namespace {

// A widget that takes typed text: a line or text editor that is not read-only, or a spin box.
bool isEditableText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

} // namespace

void ChatDetailScreen::focusComposerOnOpen()
{
    if (!composerFooter_ || !isVisible())
        return;
    ComposerTextField* field = composerFooter_->textField();
    if (!field->isVisible() || !field->isEnabled() || field->focusPolicy() == Qt::NoFocus)
        return;
    for (const QWidget* focused = QApplication::focusWidget(); focused; focused = focused->parentWidget()) {
        if (focused != field && isEditableText(focused))
            return;
    }
    composerFooter_->focusComposer();
}

void ChatDetailScreen::onBubbleAction(const QString& eventId, const BubbleHit& hit)
{
    if (!messageList_ || !taps_)
        return;
    for (const TimelineMessage& message : messageList_->visibleMessages()) {
        if (message.eventId != eventId)
            continue;
        BubbleRow row;
        row.message = message;
        row.roomId = roomId_;
        taps_->activate(row, hit, messageList_);
        return;
    }
}

QSet<QString> ChatDetailScreen::hiddenMessageIds() const
{
    return messageList_ ? messageList_->hiddenMessageIds() : QSet<QString>();
}

bool ChatDetailScreen::isJumping() const
{
    return messageList_ && messageList_->isJumping();
}

QStringList ChatDetailScreen::columnOrder() const
{
    QStringList names;
    for (int i = 0; i < column_->count(); ++i) {
        if (QWidget* widget = column_->itemAt(i)->widget())
            names.append(widget->objectName());
    }
    return names;
}

void ChatDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    background_->setGeometry(rect());
    background_->lower();
}

void ChatDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Thread reply pills show only while the page is in front (always in the workspace).
    if (messageList_)
        messageList_->setScreenVisible(true);
    // Shown again after it was kept aside (the window's other form was in front): the room is read now.
    if (shownBefore_ && mounted_ && messageList_ && access_ && access_->roomServiceExists())
        messageList_->markOpened();
    if (shownBefore_ && mounted_)
        openPendingJump();
    // Back on screen, the room's draft is this view's again.
    if (mounted_ && composer_)
        composer_->bindDraft();
    shownBefore_ = true;
}

void ChatDetailScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (messageList_)
        messageList_->setScreenVisible(false);
}

void ChatDetailScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && mounted_)
        refreshBackground();
}

// -- lifecycle --

void ChatDetailScreen::mount()
{
    screenUserId_ = access_ ? access_->signedInUserId() : QString();
    if (auto* holder = &providers_.read(autoMemberLoaderProvider))
        autoMemberLoader_ = holder->loader();
    if (access_)
        access_->recordActiveRoom(roomId_);
    mounted_ = true;
    // The room counts as on screen only while this view is shown in the active window with no page over it.
    onScreen_ = new OnScreenWatch(this, [this](bool onScreen) {
        if (!access_ || !mounted_)
            return;
        if (onScreen)
            access_->showRoomOnScreen(this, roomId_);
        else
            access_->leaveScreen(this);
    });
    bindThreadAccount();
    // The composer's listeners, the typing follow and the draft binding come with it.
    buildComposer();
    followRoom();
    pinned_->setRoomId(roomId_);

    providers_.listen(appearanceSettingsProvider, this, [this] { refreshBackground(); });
    // A new Matrix session (sign-in finished, account switched) makes the draft session stale: bind anew.
    providers_.listen(matrixCurrentStateProvider, this, [this] {
        if (mounted_)
            bindThreadAccount();
        if (mounted_ && composer_ && isVisible())
            composer_->bindDraft();
    });
    // A request to show a message of this room (a search hit, a notification) is taken once the list is up.
    providers_.listen(chatJumpToEventProvider, this, [this] {
        std::weak_ptr<int> alive = life_;
        QTimer::singleShot(0, this, [this, alive] {
            if (!alive.expired() && mounted_)
                openPendingJump();
        });
    });
    refresh();

    std::weak_ptr<int> alive = life_;
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.expired() && mounted_)
            afterFirstFrame();
    });
}

void ChatDetailScreen::afterFirstFrame()
{
    if (messageList_ && access_ && access_->roomServiceExists())
        messageList_->markOpened();
    if (access_)
        access_->cancelSystemNotifications(roomId_);
    if (!mounted_)
        return;
    openPendingJump();
    focusComposerOnOpen();
    refreshDirectPeerPresenceOnOpen();
    scheduleVisibleGroupMemberLoad();
    const std::shared_ptr<ChatShortcutBus> bus = providers_.read(chatShortcutBusProvider);
    if (bus)
        connect(bus.get(), &ChatShortcutBus::eventDispatched, this, &ChatDetailScreen::onShortcut);
}

void ChatDetailScreen::openPendingJump()
{
    auto& jumps = providers_.read(chatJumpToEventProvider);
    const std::optional<JumpToEventTarget> target = jumps.value();
    // A screen kept aside (the window's other form) leaves the request to the one on screen.
    if (!target || target->roomId != roomId_ || !messageList_ || !isVisible())
        return;
    // The room's first messages are still on their way: the jump starts from them, not from an empty list.
    if (messageList_->visibleMessages().empty() && jumpWaits_ < kJumpWaitLimit) {
        ++jumpWaits_;
        std::weak_ptr<int> alive = life_;
        QTimer::singleShot(kJumpWaitStep, this, [this, alive] {
            if (!alive.expired() && mounted_)
                openPendingJump();
        });
        return;
    }
    jumpWaits_ = 0;
    jumps.set(std::nullopt);
    messageList_->jumpToMessage(target->eventId, target->searchQuery);
}

void ChatDetailScreen::setRoomId(const QString& roomId)
{
    if (roomId == roomId_)
        return;
    const QString previous = roomId_;
    // The composer's part first: typing retired, draft flushed, text, reply and edit cleared, the new room's
    // draft bound.
    if (composer_)
        composer_->setRoomId(roomId);
    if (mediaSender_)
        mediaSender_->setRoomId(roomId);
    if (autoMemberLoader_)
        autoMemberLoader_->cancel(previous);
    roomInfoWait_.reset();
    roomId_ = roomId;
    bindThreadAccount();
    // The previous room's reply suggestions go with it.
    aiTools_->roomChanged();
    // The room on screen is the new one everywhere it is recorded: the banner bus and the room service.
    if (access_) {
        access_->clearActiveRoom(previous);
        access_->recordActiveRoom(roomId_);
        if (onScreen_ && onScreen_->onScreen())
            access_->showRoomOnScreen(this, roomId_);
        if (access_->roomServiceExists())
            access_->trimTimelines();
    }
    // The list drops its counters, pill, jump and flash and reads the new room's hidden messages.
    if (messageList_)
        messageList_->setRoomId(roomId_);
    bannerGroup_.reset();
    followRoom();
    pinned_->setRoomId(roomId_);
    refresh();
    scheduleVisibleGroupMemberLoad();
}

void ChatDetailScreen::bindThreadAccount()
{
    // Which threads count as open (no reply notice for them) is answered per account: the signed-in one.
    OpenThreadRegistry::activeAccount = access_ ? access_->signedInUserId() : QString();
}

void ChatDetailScreen::followRoom()
{
    roomFollows_.clear();
    const auto update = [this] {
        if (mounted_)
            refresh();
    };
    roomFollows_.push_back(providers_.listen(roomInfoByIdProvider(roomId_), update));
    roomFollows_.push_back(providers_.listen(chatRoomInfoSnapshotProvider(roomId_), update));
    roomFollows_.push_back(providers_.listen(roomPresentationProvider(roomId_), update));
    roomFollows_.push_back(providers_.listen(directPeerProfileRepositoryProvider, [this, update] {
        disconnect(profilesFollow_);
        if (DirectPeerProfileRepository* profiles = providers_.read(directPeerProfileRepositoryProvider))
            profilesFollow_ = connect(profiles, &DirectPeerProfileRepository::changed, this, update);
        update();
    }));
    disconnect(profilesFollow_);
    if (DirectPeerProfileRepository* profiles = providers_.read(directPeerProfileRepositoryProvider))
        profilesFollow_ = connect(profiles, &DirectPeerProfileRepository::changed, this, update);
}

bool ChatDetailScreen::isMatrixUserId(const QString& text)
{
    if (!text.startsWith(u'@'))
        return false;
    const qsizetype colon = text.indexOf(u':');
    return colon >= 2 && colon < text.size() - 1;
}

void ChatDetailScreen::scheduleVisibleGroupMemberLoad()
{
    if (!mounted_)
        return;
    const std::optional<RoomInfo> info = roomInfo();
    if (!info) {
        if (roomInfoWait_)
            return;
        roomInfoWait_ = providers_.listen(roomInfoByIdProvider(roomId_), [this] {
            if (!mounted_ || !providers_.read(roomInfoByIdProvider(roomId_)))
                return;
            // Closed from inside its own call: dropped on the next turn.
            QTimer::singleShot(0, this, [this] {
                roomInfoWait_.reset();
                scheduleVisibleGroupMemberLoad();
            });
        });
        return;
    }
    if (info->isDirect || info->isSpace || info->membership != matrix::Membership::Join || isSelfChat())
        return;
    if (autoMemberLoader_)
        autoMemberLoader_->schedule(roomId_, providers_.read(roomMembersSnapshotProvider(roomId_)));
}

void ChatDetailScreen::refreshDirectPeerPresenceOnOpen()
{
    const std::optional<RoomInfo> info = roomInfo();
    if (!access_ || !info || !info->isDirect)
        return;
    const QString peer = info->directPeerUserId.value_or(QString()).trimmed();
    if (isMatrixUserId(peer))
        access_->refreshPresence(peer);
}

void ChatDetailScreen::onShortcut(const ChatShortcutEvent& event)
{
    if (!mounted_ || !event.isFor(roomId_))
        return;
    switch (event.action) {
    case ChatShortcutAction::markRoomRead:
        if (access_ && access_->roomServiceExists())
            access_->markAsRead(roomId_, MarkAsReadOptions{});
        break;
    case ChatShortcutAction::focusRoomSearch:
        if (callbacks_.onOpenSearch)
            callbacks_.onOpenSearch();
        break;
    case ChatShortcutAction::focusComposer:
        if (composerFooter_)
            composerFooter_->focusComposer();
        break;
    case ChatShortcutAction::editLastMessage:
        if (composer_)
            composer_->editMyLastMessage();
        break;
    case ChatShortcutAction::uploadFile:
        if (mediaSender_)
            mediaSender_->pickMedia(ChatMediaPick::files);
        break;
    case ChatShortcutAction::startVoiceMessage:
        openVoiceRecorder();
        break;
    case ChatShortcutAction::snipWithApp:
    case ChatShortcutAction::snipWithoutApp:
        if (attachments_)
            attachments_->captureScreenOrMedia();
        break;
    }
}

// -- derived values --

std::optional<RoomInfo> ChatDetailScreen::roomInfo() const
{
    return providers_.read(roomInfoByIdProvider(roomId_));
}

QString ChatDetailScreen::chatName() const
{
    const QString title = providers_.read(roomPresentationProvider(roomId_)).title;
    const std::optional<RoomInfo> info = roomInfo();
    if (!info || !info->directPeerUserId || info->directPeerUserId->isEmpty())
        return title;
    DirectPeerProfileRepository* profiles = providers_.read(directPeerProfileRepositoryProvider);
    return directPeerProfileDisplayName(profiles ? profiles->cached(*info->directPeerUserId) : std::nullopt, title);
}

std::optional<QString> ChatDetailScreen::chatAvatar() const
{
    const std::optional<RoomInfo> info = roomInfo();
    if (info && info->directPeerUserId && !info->directPeerUserId->isEmpty()) {
        if (DirectPeerProfileRepository* profiles = providers_.read(directPeerProfileRepositoryProvider)) {
            const std::optional<DirectPeerProfile> profile = profiles->cached(*info->directPeerUserId);
            if (profile && profile->avatarUrl && !profile->avatarUrl->isEmpty())
                return profile->avatarUrl;
        }
    }
    return info ? info->avatarUrl : std::nullopt;
}

// A direct chat with somebody else whose id is known gets the peer's birthday banner under the pinned banner.
void ChatDetailScreen::refreshBirthdayBanner()
{
    if (!makeBirthdayBanner_ || !messageArea_ || !pinnedBanner_)
        return;
    const std::optional<RoomInfo> info = roomInfo();
    QString peer;
    if (info && info->isDirect && !isSelfChat())
        peer = info->directPeerUserId.value_or(QString()).trimmed();
    if (peer == birthdayPeer_)
        return;
    birthdayPeer_ = peer;
    delete birthdayBanner_.data();
    if (peer.isEmpty())
        return;
    auto* column = qobject_cast<QBoxLayout*>(messageArea_->layout());
    if (!column)
        return;
    birthdayBanner_ = makeBirthdayBanner_(messageArea_, peer);
    column->insertWidget(column->indexOf(pinnedBanner_) + 1, birthdayBanner_);
}

bool ChatDetailScreen::isSelfChat() const
{
    return access_ && access_->isPersonalRoom(roomId_);
}

bool ChatDetailScreen::isGroup() const
{
    if (isSelfChat())
        return false;
    const std::optional<RoomInfo> info = roomInfo();
    return info && !info->isDirect;
}

bool ChatDetailScreen::isEncrypted() const
{
    const std::optional<RoomInfo> info = roomInfo();
    return info && info->isEncrypted;
}

bool ChatDetailScreen::isPeerUnavailable() const
{
    const std::optional<RoomInfo> info = roomInfo();
    return info && info->isPeerUnavailable();
}

bool ChatDetailScreen::isInvite() const
{
    return access_ && access_->isInvite(roomId_);
}

QString ChatDetailScreen::peerIdForPresence() const
{
    const std::optional<RoomInfo> info = roomInfo();
    if (info && info->directPeerUserId && !info->directPeerUserId->isEmpty())
        return *info->directPeerUserId;
    return access_ ? access_->calleeUserId(roomId_) : QString();
}

std::optional<PresencePresentation> ChatDetailScreen::presence() const
{
    if (isGroup() || isPeerUnavailable())
        return std::nullopt;
    const QString peer = peerIdForPresence();
    if (peer.isEmpty() || !isPresenceUserId(peer))
        return std::nullopt;
    const auto& value = providers_.read(userPresencePresentationProvider(peer)).value();
    if (!value.hasValue())
        return std::nullopt;
    return value.value();
}

// -- building from the state --

void ChatDetailScreen::refresh()
{
    // The header follows the peer's presence while the peer stays the same.
    const QString peer = isGroup() || isPeerUnavailable() ? QString() : peerIdForPresence();
    if (peer != presenceFollowed_) {
        presenceFollowed_ = peer;
        presenceFollow_.reset();
        if (!peer.isEmpty() && isPresenceUserId(peer)) {
            presenceFollow_ = providers_.listen(userPresencePresentationProvider(peer), [this] {
                if (mounted_)
                    refreshHeader();
            });
        }
    }
    requestPeerProfile();
    refreshHeader();
    refreshBanner();
    refreshBirthdayBanner();
    refreshBackground();
    if (composer_) {
        // Keeps the draft session, or binds a new one once it went stale (an account switch). A screen kept
        // aside (the window's other form) leaves the room's draft to the one on screen.
        if (isVisible())
            composer_->bindDraft();
        composerFooter_->refresh();
    }
    const bool self = isSelfChat();
    vaultFilter_->setVisible(self);
    if (messageList_) {
        messageList_->setSelfChat(self);
        messageList_->setGroupRoom(isGroup());
    }
}

void ChatDetailScreen::requestPeerProfile()
{
    // A direct chat shows its peer's own profile name and picture once the profile cache has them.
    const std::optional<RoomInfo> info = roomInfo();
    if (!info || info->isPeerUnavailable() || !info->directPeerUserId || info->directPeerUserId->isEmpty())
        return;
    const QString peer = *info->directPeerUserId;
    DirectPeerProfileRepository* profiles = providers_.read(directPeerProfileRepositoryProvider);
    if (!profiles || peer == profileRequested_)
        return;
    profileRequested_ = peer;
    [](QPointer<DirectPeerProfileRepository> repository, QString userId) -> QCoro::Task<void> {
        try {
            if (repository)
                co_await repository->requestVisible(userId);
        } catch (...) {
            // The profile stays unknown; the title keeps the room's own.
        }
    }(profiles, peer);
}

void ChatDetailScreen::refreshHeader()
{
    ChatHeaderFacts facts;
    facts.roomId = roomId_;
    facts.title = chatName();
    facts.avatarUrl = chatAvatar();
    facts.isSelfChat = isSelfChat();
    facts.isGroup = isGroup();
    facts.isEncrypted = isEncrypted();
    facts.peerUnavailable = isPeerUnavailable();
    const std::optional<RoomInfo> info = roomInfo();
    facts.availability = info ? info->peerAvailability : PeerAvailabilityStatus::active;
    facts.presence = presence();
    facts.presentation = providers_.read(roomPresentationProvider(roomId_));
    header_->setFacts(facts);
}

void ChatDetailScreen::refreshBanner()
{
    const bool invite = isInvite();
    const bool group = isGroup();
    const QString name = chatName();
    if (!invite) {
        if (banner_) {
            banner_->deleteLater();
            banner_ = nullptr;
        }
        bannerSlot_->hide();
        bannerGroup_.reset();
        return;
    }
    if (banner_ && bannerGroup_ == group && bannerName_ == name)
        return;
    if (banner_)
        banner_->deleteLater();
    const L10n* l10n = providers_.read(l10nProvider);
    banner_ = new StrangerSafetyBanner(group, name, l10n ? l10n->language() : L10n::Language::vi, bannerSlot_);
    banner_->setBusy(answering_);
    bannerSlot_->layout()->addWidget(banner_);
    bannerGroup_ = group;
    bannerName_ = name;
    connect(banner_, &StrangerSafetyBanner::acceptRequested, this, [this, group] { acceptFriendRequest(group); });
    connect(banner_, &StrangerSafetyBanner::declineRequested, this, [this, group] { declineOrBlockStranger(group); });
    bannerSlot_->show();
}

void ChatDetailScreen::refreshBackground()
{
    const AppearanceSettings& settings = providers_.read(appearanceSettingsProvider).value();
    background_->setAppearance(settings, WidgetTheme::isDark(this));
}

ChatHeaderActions ChatDetailScreen::headerActions()
{
    ChatHeaderActions actions;
    if (!isEmbedded_) {
        actions.back = [this] {
            if (router_ && router_->canPop())
                router_->pop();
            else if (router_)
                router_->go(u"/chat"_s);
        };
        if (roomInfoServices_)
            actions.menu = [this] { showChatInfo(); };
    } else {
        actions.pinned = callbacks_.onOpenPinned;
        actions.threads = callbacks_.onOpenThreads;
        actions.search = callbacks_.onOpenSearch;
        actions.roomInfo = callbacks_.onOpenRoomInfo;
        if (openScreen_)
            actions.socialWall = [this] { openSocialWallFromChat(); };
        if (openMediaGallery_)
            actions.tasks = [this] { openMediaGallery_(this, roomId_, 4); };
    }
    actions.titleTapped = [this] { onTitleTapped(); };
    if (isEmbedded_) {
        actions.aiTools = [this] { aiTools_->showAiToolsBottomSheet(); };
        actions.callHistory = [this] { calls_->showCallHistory(); };
    }
    actions.voiceCall = [this] { calls_->handleCallButtonPressed(false); };
    actions.videoCall = [this] { calls_->handleCallButtonPressed(true); };
    return actions;
}

void ChatDetailScreen::showChatInfo()
{
    if (!roomInfoServices_)
        return;
    RoomInfoSheet::Options options;
    options.roomId = roomId_;
    options.chatName = chatName();
    options.chatAvatar = chatAvatar();
    options.isGroup = isGroup();
    options.presentation = providers_.read(roomPresentationProvider(roomId_));
    options.presence = presence();
    options.onSearch = [this] {
        if (isEmbedded_ && callbacks_.onOpenSearch)
            callbacks_.onOpenSearch();
        else
            showRoomSearch();
    };
    options.onVaultFilter = [this](int index) { vaultFilter_->setSelected(index); };
    if (openMediaGallery_)
        options.onOpenGallery = [this](int tab) { openMediaGallery_(this, roomId_, tab); };
    options.onLeft = [this] { leaveToRoomList(); };
    if (aiTools_)
        options.onAiTools = [this] { aiTools_->showAiToolsBottomSheet(); };
    if (calls_)
        options.onCallHistory = [this] { calls_->showCallHistory(); };
    std::weak_ptr<int> alive = life_;
    if (openScreen_) {
        options.onOpenWall = [this, alive] {
            if (!alive.expired())
                openSocialWallFromChat();
        };
        // The room's thread list, showing the unread threads first when the sheet asks for them.
        options.onOpenThreads = [this, alive](bool unreadOnly) {
            if (alive.expired())
                return;
            const QString filter = unreadOnly ? u"ThreadFilter.unread"_s : u"ThreadFilter.all"_s;
            openScreen_(this, u"ThreadListScreen"_s, {{u"roomId"_s, roomId_}, {u"initialFilter"_s, filter}});
        };
    }
    options.onOpenPinned = [this, alive] {
        if (!alive.expired())
            openPinnedMessages();
    };
    options.onNotificationsChanged = [this, alive] {
        if (!alive.expired() && mounted_)
            refresh();
    };
    if (openRoomSettings_) {
        options.onOpenSettings = [this, alive] {
            if (!alive.expired())
                openRoomSettings_(this, roomId_);
        };
    }
    if (openAddMember_) {
        options.onAddMember = [this, alive] {
            if (!alive.expired())
                openAddMember_(this, roomId_);
        };
    }
    if (openProfile_) {
        options.openProfile = [this, alive](const QString& userId) {
            if (!alive.expired() && !userId.isEmpty())
                openProfile_(this, userId, QString(), std::nullopt, roomId_);
        };
    }
    options.members = members_;
    if (members_) {
        options.memberSnapshot = providers_.read(roomMembersSnapshotProvider(roomId_));
        options.loadFullMembers = providers_.read(ensureFullRoomMembersProvider);
    }
    options.openRoom = [this, alive](const QString& roomId) {
        if (!alive.expired() && router_)
            router_->push(u"/chat/"_s + roomId);
    };
    RoomInfoSheet::show(this, roomInfoServices_, std::move(options));
}

std::optional<ChatDetailScreen::ScreenRequest> ChatDetailScreen::socialWallRequest() const
{
    if (isGroup()) {
        QVariantMap arguments{{u"groupId"_s, roomId_}, {u"groupName"_s, chatName()}, {u"openedFromChat"_s, true}};
        if (const std::optional<QString> avatar = chatAvatar())
            arguments.insert(u"avatarUrl"_s, *avatar);
        return ScreenRequest{u"GroupSocialFeedScreen"_s, std::move(arguments)};
    }
    QString userId;
    if (isSelfChat())
        userId = access_ ? access_->signedInUserId() : QString();
    else if (access_)
        userId = access_->calleeUserId(roomId_);
    // The callee lookup ends with the room id when it finds nobody: only a user id opens a wall.
    if (!isMatrixUserId(userId))
        return std::nullopt;
    return ScreenRequest{u"SocialProfileScreen"_s, {{u"userId"_s, userId}}};
}

void ChatDetailScreen::openSocialWallFromChat()
{
    if (!openScreen_)
        return;
    if (const std::optional<ScreenRequest> request = socialWallRequest())
        openScreen_(this, request->screen, request->arguments);
}

void ChatDetailScreen::openPinnedMessages()
{
    if (callbacks_.onOpenPinned)
        callbacks_.onOpenPinned();
    else if (router_)
        router_->push(u"/chat/"_s + roomId_ + u"/pinned"_s);
}

void ChatDetailScreen::showRoomSearch()
{
    std::weak_ptr<int> alive = life_;
    RoomMessageSearchDelegate::showRoomMessageSearch(this, providers_, roomId_,
        [this, alive](const JumpToEventTarget& target) {
            if (alive.expired() || !messageList_ || target.roomId != roomId_)
                return;
            // A hit inside a thread opens its root: threads have no view of their own yet.
            messageList_->jumpToMessage(target.threadRootId.value_or(target.eventId), target.searchQuery);
        });
}

void ChatDetailScreen::showReadReceipts(const QString& eventId)
{
    if (!readReceipts_ || !messageList_)
        return;
    for (const TimelineMessage& message : messageList_->visibleMessages()) {
        if (message.eventId != eventId)
            continue;
        // Only a message the server holds has readers.
        if (message.status != MessageStatus::sent && message.status != MessageStatus::synced)
            return;
        ReadReceiptsSheet::show(this, *readReceipts_, {.roomId = roomId_, .message = message});
        return;
    }
}

void ChatDetailScreen::leaveToRoomList()
{
    if (isEmbedded_) {
        if (callbacks_.onClose)
            callbacks_.onClose();
    } else if (router_) {
        router_->go(u"/chat"_s);
    }
}

void ChatDetailScreen::onTitleTapped()
{
    if (!isGroup())
        return; // the user profile view of the peer belongs to the contacts feature, not part of this build
    if (isEmbedded_ && callbacks_.onOpenRoomInfo)
        callbacks_.onOpenRoomInfo();
    else
        showChatInfo();
}

// -- the invitation --

void ChatDetailScreen::setAnswering(bool answering)
{
    // One answer at a time: the card's buttons are off while it runs.
    answering_ = answering;
    if (banner_)
        banner_->setBusy(answering);
}

QCoro::Task<void> ChatDetailScreen::acceptFriendRequest(bool group)
{
    if (!access_ || !access_->holdsRoom(roomId_))
        co_return;
    std::weak_ptr<int> alive = life_;
    QPointer<ChatDetailScreen> self = this;
    std::shared_ptr<ChatRoomAccess> access = access_;
    QString roomId = roomId_;
    setAnswering(true);
    std::exception_ptr failure;
    try {
        co_await access->joinRoom(roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired() || !self)
        co_return;
    setAnswering(false);
    if (failure) {
        showSnack(this, u"Lỗi: "_s + errorText(failure), kErrorRed);
        co_return;
    }
    refresh();
    scheduleVisibleGroupMemberLoad();
    showSnack(this, group ? u"✅ Đã tham gia nhóm!"_s : u"✅ Đã đồng ý kết nối trò chuyện!"_s, kSuccessGreen);
}

QCoro::Task<void> ChatDetailScreen::declineOrBlockStranger(bool group)
{
    if (!access_)
        co_return;
    std::weak_ptr<int> alive = life_;
    QPointer<ChatDetailScreen> self = this;
    std::shared_ptr<ChatRoomAccess> access = access_;
    QPointer<QWidget> window = this->window();
    const quint64 session = access->sessionGeneration();
    const bool confirmed = confirmDecline_(this, DeclineConfirmationTexts::of(group, chatName()));
    if (!confirmed || alive.expired() || !mounted_ || access->sessionGeneration() != session)
        co_return;
    QString roomId = roomId_;
    setAnswering(true);
    bool left = false;
    std::exception_ptr failure;
    try {
        left = co_await access->leaveRoom(roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired() || !self || access->sessionGeneration() != session)
        co_return;
    setAnswering(false);
    if (failure) {
        showSnack(this, u"Lỗi: "_s + errorText(failure), kErrorRed);
        co_return;
    }
    if (!left) {
        showSnack(this, u"Không thể từ chối lời mời. Vui lòng thử lại."_s, kErrorRed, 4000);
        co_return;
    }
    const QString done = group ? u"Đã từ chối lời mời vào nhóm"_s : u"Đã từ chối và xóa cuộc trò chuyện"_s;
    leaveToRoomList();
    // The screen may be gone now: the note goes to the window.
    if (window)
        showSnack(window, done, std::nullopt);
}

} // namespace zv

namespace zv {

// -- AI tools and calls --

namespace {

// A text the user will not wait for (the meeting invitation); a failure is logged.
QCoro::Task<void> sendQuietly(std::shared_ptr<ComposerAccess> access, QString roomId, QString text)
{
    try {
        co_await access->sendTextMessage(roomId, text, {});
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [ChatDetail] the meeting invitation was not sent: "_s + QString::fromUtf8(error.what());
    }
}

} // namespace

void ChatDetailScreen::buildAiToolsAndCalls()
{
    RoomAiTools::Context ai;
    ai.screen = this;
    ai.roomId = [this] { return roomId_; };
    ai.isEncrypted = [this] { return isEncrypted(); };
    ai.chatName = [this] { return chatName(); };
    ai.userId = [this] { return screenUserId_; };
    ai.messages = [this] {
        std::vector<TimelineMessage> messages;
        if (const TimelineState* state = messageList_ ? messageList_->timelineState() : nullptr)
            messages = state->messages;
        return messages;
    };
    ai.composerText = [this] { return composer_ ? composer_->controller().value().text : QString(); };
    ai.setComposerText = [this](const QString& text) {
        if (composer_)
            composer_->controller().setValue(ComposerValue::atEnd(text));
    };
    ai.focusComposer = [this] {
        if (composerFooter_)
            composerFooter_->focusComposer();
    };
    ai.pushRoute = [this](const QString& route) {
        if (router_)
            router_->push(route);
    };
    aiTools_ = new RoomAiTools(std::move(ai), this);

    RoomCalls::Context calls;
    calls.screen = this;
    calls.roomId = [this] { return roomId_; };
    calls.isGroup = [this] { return isGroup(); };
    calls.isPeerUnavailable = [this] { return isPeerUnavailable(); };
    calls.chatName = [this] { return chatName(); };
    calls.chatAvatar = [this] { return chatAvatar(); };
    calls.calleeUserId = [this] { return access_ ? access_->calleeUserId(roomId_) : roomId_; };
    std::weak_ptr<ComposerAccess> composerAccess = composerAccess_;
    calls.sendText = [composerAccess](const QString& roomId, const QString& text) {
        if (const std::shared_ptr<ComposerAccess> access = composerAccess.lock())
            sendQuietly(access, roomId, text);
    };
    std::weak_ptr<ChatMessageListAccess> listAccess = listAccess_;
    calls.watchTimeline = [listAccess](const QString& roomId) -> std::unique_ptr<ChatTimelineFeed> {
        if (const std::shared_ptr<ChatMessageListAccess> access = listAccess.lock())
            return access->watchTimeline(roomId);
        return nullptr;
    };
    calls.loadMore = [listAccess](QString roomId) -> QCoro::Task<bool> {
        std::shared_ptr<ChatMessageListAccess> access = listAccess.lock();
        if (!access)
            co_return false;
        bool more = co_await access->loadMoreMessages(roomId);
        co_return more;
    };
    calls_ = new RoomCalls(std::move(calls), callServices_, this);
}

void ChatDetailScreen::buildAiFooter(ChatComposerFooter::Context& context)
{
    context.aiTools = [this] { aiTools_->showAiToolsBottomSheet(); };
    context.smartReply = [this] { aiTools_->smartReplyAction(); };
    context.makeSmartReplyStrip = [this](QWidget* parent) -> QWidget* {
        auto* strip = new SmartReplyStrip([this](const QString& suggestion) {
            if (composer_)
                composer_->controller().setValue(ComposerValue::atEnd(suggestion));
            if (composerFooter_)
                composerFooter_->focusComposer();
        }, parent);
        strip->setNotifier(aiTools_->smartReplies());
        connect(aiTools_, &RoomAiTools::smartRepliesReplaced, strip, &SmartReplyStrip::setNotifier);
        return strip;
    };
}

} // namespace zv
