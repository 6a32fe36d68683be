#include "features/chat_room/message_actions/message_actions_controller.h"

#include "core/matrix/server/error_description.h"
#include "core/storage/quick_message_templates.h"
#include "core/theme/app_colors.h"
#include "core/ui_logic/message_link_policy.h"
#include "features/chat_room/followups/followup_dialogs.h"
#include "features/chat_room/followups/followup_rules.h"
#include "features/chat_room/message_actions/message_action_services.h"
#include "features/chat_room/message_actions/message_context_menu.h"
#include "features/chat_room/message_actions/message_options_dialog.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/reactions/quick_reaction_popup.h"
#include "features/chat_room/reactions/reaction_users_sheet.h"
#include "features/media_send/pending_media_message.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_toast.h"
#include "shared/widgets/widget_theme.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kActionSnackMs = 4000;
constexpr int kCloudGreen = 0x10B981;
constexpr int kErrorRed = 0xEF4444;
const QString kRecallReason = u"User deleted message"_s;
const QString kReportReason = u"Tin nhắn vi phạm"_s;

void copyText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace

MessageActionsController::MessageActionsController(QWidget* screen, std::shared_ptr<MessageActionServices> services,
    std::function<QString()> roomId, MessageActionHooks hooks)
    : QObject(screen)
    , screen_(screen)
    , services_(std::move(services))
    , roomId_(std::move(roomId))
    , hooks_(std::move(hooks))
{
}

MessageActionsController::~MessageActionsController() = default;

QDateTime MessageActionsController::now() const
{
    return hooks_.now ? hooks_.now() : QDateTime::currentDateTime();
}

L10n::Language MessageActionsController::language() const
{
    return hooks_.language ? hooks_.language() : L10n::Language::vi;
}

MessageActionsController::Stamp MessageActionsController::stamp() const
{
    return {roomId_(), services_ ? services_->sessionGeneration() : 0};
}

bool MessageActionsController::isCurrent(const Stamp& stamp) const
{
    return screen_ && roomId_() == stamp.roomId && (!services_ || services_->sessionGeneration() == stamp.generation);
}

void MessageActionsController::snack(const QString& text, int durationMs, int colorRgb,
    std::optional<QString> actionLabel, std::function<void()> action)
{
    emit feedback(text);
    if (!screen_)
        return;
    SnackBar bar;
    bar.text = text;
    bar.duration = std::chrono::milliseconds(durationMs);
    bar.actionLabel = std::move(actionLabel);
    bar.action = std::move(action);
    SnackBarLook look;
    if (colorRgb == -1)
        look.background = AppColors::primaryOf(WidgetTheme::of(screen_));
    else if (colorRgb)
        look.background = QColor(QRgb(colorRgb));
    SnackBarOverlay::show(screen_, bar, look);
}

void MessageActionsController::toast(const QString& text)
{
    emit feedback(text);
    if (screen_)
        VanuToast::show(screen_, text);
}

bool MessageActionsController::blockLocalIdAction(const TimelineMessage& message)
{
    if (!PendingMediaMessage::isLocalId(message.eventId))
        return false;
    snack(u"Tệp đang gửi, hãy đợi gửi xong"_s);
    return true;
}

// --- reactions ---

QCoro::Task<void> MessageActionsController::addReaction(TimelineMessage message, QString emoji)
{
    if (blockLocalIdAction(message))
        co_return;
    if (!services_ || !services_->roomServiceExists())
        co_return;
    QPointer<MessageActionsController> self(this);
    QString roomId = roomId_();
    std::exception_ptr failure;
    try {
        co_await services_->sendReaction(message.eventId, emoji, roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    qWarning().noquote() << u"⚠️ [ChatDetail] Thả cảm xúc hỏng: "_s + server_detail::errorTypeName(failure);
    if (self->screen_)
        self->snack(u"Không thả được cảm xúc"_s);
}

void MessageActionsController::showReactionUsersSheet(const TimelineMessage& message)
{
    if (screen_)
        ReactionUsersSheet::show(screen_, message);
}

void MessageActionsController::showQuickReactionPopup(const TimelineMessage& message)
{
    if (!screen_)
        return;
    QPointer<MessageActionsController> self(this);
    QuickReactionPopup::open(
        screen_,
        [self, message](const QString& emoji) {
            if (self)
                self->addReaction(message, emoji);
        },
        [self, message] {
            if (self)
                self->run(MessageActionId::moreReactions, message);
        });
}

// --- menus ---

MessageMenuFacts MessageActionsController::factsOf(const TimelineMessage& message) const
{
    const bool exists = services_ && services_->roomServiceExists();
    const QString roomId = roomId_();
    const bool canRedact = exists && services_->canRedactOthers(roomId);
    const bool pinned = exists && services_->isMessagePinned(roomId, message.eventId);
    const bool starred = exists && services_->isMessageStarred(message.eventId);
    return MessageMenuFacts::of(message, canRedact, pinned, starred);
}

bool MessageActionsController::isAvailable(MessageActionId id) const
{
    switch (id) {
    case MessageActionId::reply:
        return bool(hooks_.setReply);
    case MessageActionId::edit:
        return bool(hooks_.setEdit);
    case MessageActionId::openThread:
        return bool(hooks_.openThread);
    case MessageActionId::readReceipts:
        return bool(hooks_.showReadReceipts);
    case MessageActionId::aiExplain:
        return bool(hooks_.aiExplain);
    case MessageActionId::aiTranslate:
        return bool(hooks_.aiTranslate);
    case MessageActionId::speak:
        return bool(hooks_.speak);
    case MessageActionId::createTask:
        return bool(hooks_.createTask);
    case MessageActionId::copy:
        return bool(hooks_.copyToClipboard);
    case MessageActionId::download:
        return bool(hooks_.download);
    case MessageActionId::moreReactions:
        return true;
    default:
        return bool(services_);
    }
}

void MessageActionsController::showMessageContextMenu(const TimelineMessage& message, const QPoint& globalPos)
{
    const qint64 nowMs = now().toMSecsSinceEpoch();
    if (!MessageActionCatalogue::mayOpenContextMenu(lastContextMenuAt_, nowMs))
        return;
    lastContextMenuAt_ = nowMs;
    QWidget* window = screen_ ? screen_->window() : nullptr;
    if (!window || window->size().isEmpty()) {
        showMessageOptions(message);
        return;
    }
    const MessageMenuFacts facts = factsOf(message);
    QPointer<MessageActionsController> self(this);
    const auto available = [self](MessageActionId id) { return self && self->isAvailable(id); };
    MessageContextMenu::open(window, window->mapFromGlobal(globalPos),
        MessageActionCatalogue::contextMenu(facts, available),
        [self, message](MessageActionId id, const QString& emoji) {
            if (!self)
                return;
            // The context menu's plus opens the quick popup; the options dialog's opens the full picker.
            if (id == MessageActionId::moreReactions)
                self->showQuickReactionPopup(message);
            else
                self->run(id, message, emoji);
        });
}

void MessageActionsController::showMessageOptions(const TimelineMessage& message)
{
    if (!screen_)
        return;
    QPointer<MessageActionsController> self(this);
    MessageOptionsDialog::open(
        screen_,
        [self, message] {
            if (!self)
                return std::vector<MessageMenuEntry>();
            const auto available = [self](MessageActionId id) { return self && self->isAvailable(id); };
            return MessageActionCatalogue::optionsGrid(self->factsOf(message), self->language(), available);
        },
        [self, message](MessageActionId id, const QString& emoji) {
            if (!self)
                return;
            // Only the dialog's star button reports a failed toggle.
            if (id == MessageActionId::star)
                self->toggleStar(message, true);
            else
                self->run(id, message, emoji);
        },
        [self, message] {
            if (self)
                self->showEventSourceDialog(message);
        });
}

void MessageActionsController::run(MessageActionId id, const TimelineMessage& message, const QString& emoji)
{
    const auto call = [&message](const std::function<void(const TimelineMessage&)>& hook) {
        if (hook)
            hook(message);
    };
    switch (id) {
    case MessageActionId::react:
        addReaction(message, emoji);
        return;
    case MessageActionId::moreReactions: {
        if (!hooks_.pickEmoji || !screen_)
            return;
        QPointer<MessageActionsController> self(this);
        hooks_.pickEmoji(screen_, [self, message](const QString& picked) {
            if (self)
                self->addReaction(message, picked);
        });
        return;
    }
    case MessageActionId::reply:
        call(hooks_.setReply);
        return;
    case MessageActionId::copy:
        call(hooks_.copyToClipboard);
        return;
    case MessageActionId::forward:
        showForwardDialog(message);
        return;
    case MessageActionId::openThread:
        call(hooks_.openThread);
        return;
    case MessageActionId::download:
        downloadMedia(message);
        return;
    case MessageActionId::createTask:
        call(hooks_.createTask);
        return;
    case MessageActionId::reminder:
        showSetReminderDialog(message);
        return;
    case MessageActionId::pin:
        togglePin(message);
        return;
    case MessageActionId::saveToCloud:
        saveToPersonalCloud(message);
        return;
    case MessageActionId::aiExplain:
        call(hooks_.aiExplain);
        return;
    case MessageActionId::aiTranslate:
        call(hooks_.aiTranslate);
        return;
    case MessageActionId::speak:
        call(hooks_.speak);
        return;
    case MessageActionId::selectText:
        showSelectableTextSheet(message);
        return;
    case MessageActionId::star:
        toggleStar(message, false);
        return;
    case MessageActionId::quickTemplate:
        showQuickTemplateDialog(message);
        return;
    case MessageActionId::readReceipts:
        call(hooks_.showReadReceipts);
        return;
    case MessageActionId::eventSource:
        showEventSourceDialog(message);
        return;
    case MessageActionId::copyLink:
        copyMessageLink(message);
        return;
    case MessageActionId::edit:
        call(hooks_.setEdit);
        return;
    case MessageActionId::share:
        shareMessage(message);
        return;
    case MessageActionId::deleteForMe:
        deleteMessageForMe(message);
        return;
    case MessageActionId::recall:
        confirmAndRedactMessage(message, message.isMe);
        return;
    case MessageActionId::report:
        reportMessage(message);
        return;
    }
}

// --- pin, star, download ---

QCoro::Task<void> MessageActionsController::togglePin(TimelineMessage message)
{
    if (blockLocalIdAction(message))
        co_return;
    QPointer<MessageActionsController> self(this);
    const Stamp started = stamp();
    // Without the room service or the room there is nothing to pin: the failure text, not a success.
    if (!services_ || !services_->roomServiceExists()) {
        toast(u"Không thể ghim tin nhắn. Vui lòng thử lại."_s);
        co_return;
    }
    bool pinned = false;
    std::exception_ptr failure;
    try {
        pinned = co_await services_->togglePin(started.roomId, message.eventId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent(started))
        co_return;
    if (failure) {
        qWarning().noquote() << u"⚠️ [ChatDetail] Ghim tin nhắn hỏng: "_s + server_detail::errorTypeName(failure);
        self->toast(u"Không thể ghim tin nhắn. Vui lòng thử lại."_s);
        co_return;
    }
    if (pinned)
        self->toast(u"📌 Đã ghim tin nhắn"_s);
    else
        self->toast(u"📌 Đã bỏ ghim tin nhắn"_s);
}

QCoro::Task<void> MessageActionsController::toggleStar(TimelineMessage message, bool fromOptions)
{
    if (blockLocalIdAction(message))
        co_return;
    QPointer<MessageActionsController> self(this);
    const Stamp started = stamp();
    // A failure is shown by the options dialog only; from the context menu it passes silently.
    if (!services_ || !services_->roomServiceExists()) {
        if (fromOptions)
            snack(u"Không đánh dấu sao được tin nhắn"_s);
        co_return;
    }
    bool starred = false;
    std::exception_ptr failure;
    try {
        starred = co_await services_->toggleStar(started.roomId, message);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent(started))
        co_return;
    if (failure) {
        if (fromOptions) {
            qWarning().noquote() << u"⚠️ [ChatDetail] Đánh dấu sao hỏng: "_s + server_detail::errorTypeName(failure);
            self->snack(u"Không đánh dấu sao được tin nhắn"_s);
        }
        co_return;
    }
    if (starred)
        self->snack(u"⭐ Đã đánh dấu sao tin nhắn"_s);
    else
        self->snack(u"☆ Đã bỏ đánh dấu sao tin nhắn"_s);
}

void MessageActionsController::downloadMedia(const TimelineMessage& message)
{
    if (hooks_.download)
        hooks_.download(message, MessageActionCatalogue::downloadFileName(message, now().toMSecsSinceEpoch()));
}

// --- removal, report, share, link ---

void MessageActionsController::confirmAndRedactMessage(const TimelineMessage& message, bool own)
{
    if (!screen_)
        return;
    QPointer<MessageActionsController> self(this);
    MessageFollowupDialogs::confirmRecall(screen_, own, [self, message] {
        if (self)
            self->deleteMessage(message);
    });
}

QCoro::Task<void> MessageActionsController::deleteMessage(TimelineMessage message)
{
    if (blockLocalIdAction(message))
        co_return;
    QPointer<MessageActionsController> self(this);
    const Stamp started = stamp();
    if (!services_ || !services_->roomServiceExists()) {
        snack(u"Lỗi thu hồi tin nhắn: Không tìm thấy tin nhắn"_s);
        co_return;
    }
    bool found = false;
    std::exception_ptr failure;
    try {
        found = co_await services_->deleteMessage(message.eventId, started.roomId, kRecallReason);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->screen_)
        co_return;
    if (failure)
        self->snack(u"Lỗi thu hồi tin nhắn: "_s + server_detail::errorText(failure));
    else if (!found)
        self->snack(u"Lỗi thu hồi tin nhắn: Không tìm thấy tin nhắn"_s);
    else
        self->snack(u"Đã thu hồi tin nhắn thành công"_s);
}

QString MessageActionsController::hiddenMessagesPrefKey() const
{
    return ChatMessageList::hiddenMessagesKey(services_ ? services_->signedInUserId() : QString(), roomId_());
}

void MessageActionsController::deleteMessageForMe(const TimelineMessage& message)
{
    if (blockLocalIdAction(message))
        return;
    if (hooks_.hideMessage)
        hooks_.hideMessage(message.eventId);
    // The whole set is written at once, on this thread: writes cannot overtake one another and the stored list
    // is always the latest.
    if (services_) {
        const QString key = hiddenMessagesPrefKey();
        auto it = hidden_.find(key);
        if (it == hidden_.end())
            it = hidden_.insert(key, services_->preferenceStringList(key));
        if (!it->contains(message.eventId))
            it->append(message.eventId);
        if (!services_->setPreferenceStringList(key, *it))
            qWarning().noquote() << u"⚠️ [ChatDetail] Không lưu được tin nhắn đã ẩn"_s;
    }
    snack(u"Đã xóa tin nhắn trên thiết bị này (người khác vẫn thấy)"_s, 3000);
}

void MessageActionsController::reportMessage(const TimelineMessage& message)
{
    if (!screen_)
        return;
    QPointer<MessageActionsController> self(this);
    MessageFollowupDialogs::confirmReport(screen_, [self, message] {
        if (self)
            self->sendReport(message);
    });
}

QCoro::Task<void> MessageActionsController::sendReport(TimelineMessage message)
{
    if (blockLocalIdAction(message))
        co_return;
    QPointer<MessageActionsController> self(this);
    const Stamp started = stamp();
    std::exception_ptr failure;
    try {
        if (!services_ || !services_->roomServiceExists())
            throw std::runtime_error("Matrix client not initialized");
        co_await services_->reportEvent(started.roomId, message.eventId, kReportReason);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->screen_)
        co_return;
    if (failure)
        self->snack(u"Lỗi: "_s + server_detail::errorText(failure));
    else
        self->snack(u"Đã gửi báo cáo cho Quản trị viên"_s);
}

QCoro::Task<void> MessageActionsController::shareMessage(TimelineMessage message)
{
    const bool media = message.type == MessageType::image || message.type == MessageType::video
        || message.type == MessageType::file || message.type == MessageType::audio;
    if (media && !message.eventId.isEmpty() && hooks_.shareMedia) {
        co_await hooks_.shareMedia(message);
        co_return;
    }
    const QString body = message.body.trimmed();
    if (body.isEmpty()) {
        snack(u"Tin nhắn này không có nội dung văn bản để chia sẻ."_s);
        co_return;
    }
    copyText(body);
    snack(u"📋 Đã sao chép nội dung vào bộ nhớ tạm — dán (Ctrl+V) để chia sẻ ra ứng dụng khác."_s, 3000);
}

void MessageActionsController::copyMessageLink(const TimelineMessage& message)
{
    copyText(FollowupRules::permalink(MessageLinkPolicy::permalinkHost(), roomId_(), message.eventId));
    snack(u"🔗 Đã sao chép liên kết tin nhắn"_s);
}

// --- follow-ups ---

void MessageActionsController::showEventSourceDialog(const TimelineMessage& message)
{
    if (!screen_)
        return;
    QPointer<MessageActionsController> self(this);
    const QString eventId = message.eventId;
    MessageFollowupDialogs::eventSource(screen_, message, [self, eventId] {
        copyText(eventId);
        if (self)
            self->snack(u"Đã sao chép Event ID"_s);
    });
}

void MessageActionsController::showQuickTemplateDialog(const TimelineMessage& message)
{
    if (!screen_)
        return;
    QPointer<MessageActionsController> self(this);
    const QString body = message.body;
    MessageFollowupDialogs::quickTemplate(screen_, message, [self, body] {
        if (self)
            self->saveQuickTemplate(body);
    });
}

QCoro::Task<void> MessageActionsController::saveQuickTemplate(QString text)
{
    QPointer<MessageActionsController> self(this);
    const Stamp started = stamp();
    std::exception_ptr failure;
    try {
        if (!services_)
            throw std::runtime_error("Matrix client not initialized");
        co_await services_->addQuickTemplate(FollowupRules::selectableText(text));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent(started))
        co_return;
    if (failure) {
        self->snack(u"Lỗi: "_s + server_detail::errorText(failure));
        co_return;
    }
    self->templates_ = QuickMessageTemplates::withTemplate(self->templates_, FollowupRules::selectableText(text));
    self->snack(u"⚡ Đã lưu vào danh sách Tin nhắn nhanh"_s);
}

QCoro::Task<void> MessageActionsController::loadQuickTemplates()
{
    if (!services_)
        co_return;
    QPointer<MessageActionsController> self(this);
    const Stamp started = stamp();
    QStringList loaded;
    try {
        loaded = co_await services_->quickTemplates();
    } catch (...) {
        co_return;
    }
    if (self && self->isCurrent(started))
        self->templates_ = loaded;
}

void MessageActionsController::showSelectableTextSheet(const TimelineMessage& message)
{
    if (!screen_)
        return;
    const QString text = FollowupRules::selectableText(message.body);
    QPointer<MessageActionsController> self(this);
    MessageFollowupDialogs::selectableText(screen_, text, [self, text] {
        copyText(text);
        if (self)
            self->toast(u"Đã sao chép toàn bộ tin nhắn"_s);
    });
}

QCoro::Task<void> MessageActionsController::saveToPersonalCloud(TimelineMessage message)
{
    if (blockLocalIdAction(message))
        co_return;
    QPointer<MessageActionsController> self(this);
    const Stamp started = stamp();
    if (services_ && services_->isPersonalRoom(started.roomId)) {
        snack(u"ℹ️ Tin nhắn này đã nằm trong Cloud của bạn rồi!"_s, kActionSnackMs, -1);
        co_return;
    }
    QString personalRoomId;
    std::exception_ptr failure;
    try {
        if (!services_ || !services_->roomServiceExists())
            throw std::runtime_error("Matrix client not initialized");
        personalRoomId = co_await services_->saveToPersonalVault(started.roomId, message);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent(started))
        co_return;
    if (failure) {
        self->snack(u"Lỗi lưu vào Cloud: "_s + server_detail::errorText(failure), kActionSnackMs, kErrorRed);
        co_return;
    }
    std::function<void(const QString&)> open = self->hooks_.openPersonalRoom;
    self->snack(u"☁️ Đã lưu vào Cloud của tôi thành công!"_s, kActionSnackMs, kCloudGreen, u"Xem Cloud"_s,
        [open, personalRoomId] {
            if (open)
                open(personalRoomId);
        });
}

void MessageActionsController::showSetReminderDialog(const TimelineMessage& message)
{
    if (!screen_)
        return;
    const QDateTime openedAt = now();
    QPointer<MessageActionsController> self(this);
    MessageFollowupDialogs::reminder(
        screen_, openedAt,
        [self, message, openedAt](ReminderPreset::Kind kind) {
            if (self)
                self->applyReminder(message, FollowupRules::reminderTime(kind, openedAt, self->now()));
        },
        [self, message, openedAt] {
            if (!self || !self->screen_)
                return;
            MessageFollowupDialogs::pickDate(self->screen_, openedAt.date(), openedAt.date(),
                openedAt.date().addDays(365), [self, message, openedAt](QDate date) {
                    if (!self || !self->screen_)
                        return;
                    MessageFollowupDialogs::pickTime(self->screen_, openedAt.addSecs(3600).time(),
                        [self, message, date](QTime time) {
                            if (!self)
                                return;
                            const std::optional<QDateTime> when
                                = FollowupRules::customReminderTime(date, time, self->now());
                            if (!when) {
                                self->snack(u"Vui lòng chọn thời điểm trong tương lai."_s);
                                return;
                            }
                            self->applyReminder(message, *when);
                        });
                });
        });
}

QCoro::Task<void> MessageActionsController::applyReminder(TimelineMessage message, QDateTime when)
{
    QPointer<MessageActionsController> self(this);
    const Stamp started = stamp();
    std::optional<MessageReminderOutcome> outcome;
    std::exception_ptr failure;
    try {
        if (services_ && services_->roomServiceExists())
            outcome = co_await services_->addReminder(message, when, started.roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent(started))
        co_return;
    // Only a reminder the room service kept is confirmed.
    if (failure) {
        self->snack(u"Lỗi: "_s + server_detail::errorText(failure));
        co_return;
    }
    if (!outcome) {
        self->snack(u"Lỗi: Không đặt được nhắc hẹn"_s);
        co_return;
    }
    self->snack(FollowupRules::reminderConfirmation(outcome->remindAt, outcome->storedOnAccount), kActionSnackMs, -1);
}

void MessageActionsController::showForwardDialog(const TimelineMessage& message)
{
    if (blockLocalIdAction(message) || !screen_)
        return;
    std::vector<RoomInfo> rooms;
    if (services_ && services_->roomServiceExists())
        rooms = services_->forwardTargets();
    QPointer<MessageActionsController> self(this);
    MessageFollowupDialogs::forward(screen_, std::move(rooms), [self, message](const RoomInfo& room) {
        if (self)
            self->forwardTo(message, room.roomId, room.name);
    });
}

QCoro::Task<void> MessageActionsController::forwardTo(TimelineMessage message, QString targetRoomId, QString targetName)
{
    QPointer<MessageActionsController> self(this);
    const Stamp started = stamp();
    QString eventId;
    std::exception_ptr failure;
    try {
        if (!services_)
            throw std::runtime_error("Matrix client not initialized");
        eventId = co_await services_->forwardMessage(started.roomId, targetRoomId, message);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent(started))
        co_return;
    if (failure)
        self->toast(u"Lỗi chuyển tiếp: "_s + server_detail::errorText(failure));
    else if (!eventId.isEmpty())
        self->toast(u"Đã chuyển tiếp tới "_s + targetName);
}

} // namespace zv
