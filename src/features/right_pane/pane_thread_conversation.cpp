#include "features/right_pane/pane_thread_conversation.h"

#include "core/theme/app_colors.h"
#include "features/chat_cards/full_emoji_picker_dialog.h"
#include "features/right_pane/pane_thread_composer.h"
#include "features/right_pane/pane_thread_composer_state.h"
#include "features/right_pane/thread_pane_texts.h"
#include "features/thread_view/thread_message_actions.h"
#include "features/thread_view/thread_root_card.h"
#include "features/thread_view/thread_view_access.h"
#include "features/thread_view/thread_view_screen.h"
#include "features/thread_widgets/thread_message_list.h"
#include "platform/json/qt_json.h"
#include "features/right_pane/right_pane_glyphs.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/popup_placement.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_toast.h"
#include "shared/widgets/widget_theme.h"

#include <QCoroSignal>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>


using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString stringAt(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

PaneThreadConversation::PaneThreadConversation(Sources sources, PaneThreadComposerState& composer, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)), composer_state_(composer)
{
    setObjectName(u"thread_pane_conversation"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    dateLine_ = plainLabel(QString(), page);
    dateLine_->setObjectName(u"thread_pane_date"_s);
    dateLine_->setAlignment(Qt::AlignCenter);
    dateLine_->setFont(WidgetTheme::font(600, 12));
    column->addWidget(dateLine_);

    rootCard_ = makeRootCard(page);
    column->addWidget(rootCard_);

    countLine_ = plainLabel(QString(), page);
    countLine_->setObjectName(u"thread_pane_count"_s);
    countLine_->setAlignment(Qt::AlignCenter);
    countLine_->setFont(WidgetTheme::font(600, 11));
    column->addWidget(countLine_);

    retryRow_ = new QWidget(page);
    auto* retryLayout = new QHBoxLayout(retryRow_);
    retryLayout->setContentsMargins(0, 0, 0, 0);
    retryText_ = plainLabel(u"Không tải được tin gốc"_s, retryRow_);
    retryText_->setObjectName(u"thread_pane_retry_text"_s);
    retryLayout->addWidget(retryText_, 1);
    auto* retry = new QPushButton(u"Thử lại"_s, retryRow_);
    retry->setObjectName(u"thread_pane_retry"_s);
    retry->setFlat(true);
    connect(retry, &QPushButton::clicked, this, &PaneThreadConversation::retryRequested);
    retryLayout->addWidget(retry);
    column->addWidget(retryRow_);

    olderButton_ = new QPushButton(u"Tải phản hồi cũ hơn"_s, page);
    olderButton_->setObjectName(u"thread_pane_older"_s);
    olderButton_->setFlat(true);
    connect(olderButton_, &QPushButton::clicked, this, &PaneThreadConversation::loadOlderRequested);
    column->addWidget(olderButton_, 0, Qt::AlignHCenter);

    list_ = new ThreadMessageList(page);
    list_->setFitsContents(true);
    list_->setServices(sources_.messageServices);
    connect(list_, &ThreadMessageList::messageLongPressed, this,
        [this](const TimelineMessage& message, bool) { showMessageMenu(message, QCursor::pos()); });
    connect(list_, &ThreadMessageList::reactRequested, this, &PaneThreadConversation::toggleReaction);
    connect(list_, &ThreadMessageList::profileRequested, this,
        [this](const QString& userId, const QString& name, const std::optional<QString>& avatar, const QString& roomId) {
            if (sources_.openProfile && !userId.isEmpty())
                sources_.openProfile(this, userId, name, avatar, roomId);
        });
    connect(list_, &ThreadMessageList::replyToRequested, this, [this](const QString& eventId) {
        for (const TimelineMessage& reply : replies_)
            if (reply.eventId == eventId)
                composer_state_.setReplyTarget(reply);
    });
    column->addWidget(list_);
    list_->setMouseTracking(true);
    list_->viewport()->setMouseTracking(true);
    list_->viewport()->installEventFilter(this);
    buildHoverToolbar();

    loadingRow_ = new QWidget(page);
    auto* loadingLayout = new QVBoxLayout(loadingRow_);
    auto* spinner = new BusySpinner(20, loadingRow_);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(plainLabel(u"Đang tải phản hồi của luồng..."_s, loadingRow_), 0, Qt::AlignHCenter);
    column->addWidget(loadingRow_);

    emptyText_ = plainLabel(u"Chưa có phản hồi nào trong luồng này.\nHãy là người đầu tiên phản hồi!"_s, page);
    emptyText_->setObjectName(u"thread_pane_empty"_s);
    emptyText_->setAlignment(Qt::AlignCenter);
    column->addWidget(emptyText_);
    column->addStretch(1);

    scroll_->setWidget(page);
    outer->addWidget(scroll_, 1);

    composer_ = new PaneThreadComposer(composer_state_, this);
    outer->addWidget(composer_);
    connect(&composer_state_, &PaneThreadComposerState::scrollToEndRequested, this, &PaneThreadConversation::scrollToEnd);

    new ThemeChangeWatcher(this, [this] {
        applyTheme();
        rebuildRootCard();
    });
    applyTheme();
}

// The root card draws in the colours of the theme (and for the room) it was made in: a new one takes the new ones.
void PaneThreadConversation::rebuildRootCard()
{
    if (auto* column = qobject_cast<QVBoxLayout*>(rootCard_->parentWidget()->layout())) {
        const int at = column->indexOf(rootCard_);
        ThreadRootCard* fresh = makeRootCard(rootCard_->parentWidget());
        if (rootCard_->root())
            fresh->setRoot(*rootCard_->root(), rootStatus_);
        fresh->setVisible(rootCard_->isVisibleTo(rootCard_->parentWidget()));
        column->removeWidget(rootCard_);
        rootCard_->hide();
        rootCard_->deleteLater();
        rootCard_ = fresh;
        column->insertWidget(at, rootCard_);
    }
}

void PaneThreadConversation::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    hoverBar_->setStyleSheet(u"QFrame#thread_pane_hover_bar { background: %1; border: 1px solid %2; border-radius: 8px; }"_s
                                 .arg(AppColors::surface(theme).name(), AppColors::border(theme).name()));
    QPalette secondary = countLine_->palette();
    secondary.setColor(QPalette::WindowText, AppColors::textSecondary(WidgetTheme::of(this)));
    countLine_->setPalette(secondary);
    dateLine_->setPalette(secondary);
    QPalette error = retryText_->palette();
    error.setColor(QPalette::WindowText, QColor::fromRgb(0xD32F2F));
    retryText_->setPalette(error);
}

void PaneThreadConversation::buildHoverToolbar()
{
    hoverBar_ = new QFrame(list_->viewport());
    hoverBar_->setObjectName(u"thread_pane_hover_bar"_s);
    hoverBar_->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(hoverBar_);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    for (const QString& key : {u"👍"_s, u"❤️"_s}) {
        auto* react = new QToolButton(hoverBar_);
        react->setText(key);
        react->setAutoRaise(true);
        react->setFixedSize(28, 28);
        react->setStyleSheet(u"QToolButton { border: none; background: transparent; font-size: 15px; }"_s);
        connect(react, &QToolButton::clicked, this, [this, key] {
            if (!hoveredEventId_.isEmpty())
                toggleReaction(hoveredEventId_, key);
        });
        row->addWidget(react);
    }
    auto* quote = new GlyphButton(panegl::reply, u"Trích dẫn trả lời"_s, hoverBar_, 18, 28);
    quote->setObjectName(u"thread_pane_hover_quote"_s);
    connect(quote, &QAbstractButton::clicked, this, [this] {
        if (const auto message = hoveredMessage())
            composer_state_.setReplyTarget(*message);
    });
    row->addWidget(quote);
    auto* more = new GlyphButton(panegl::more, u"Thao tác khác"_s, hoverBar_, 18, 28);
    more->setObjectName(u"thread_pane_hover_more"_s);
    connect(more, &QAbstractButton::clicked, this, [this, more] {
        if (const auto message = hoveredMessage())
            showMessageMenu(*message, more->mapToGlobal(QPoint(more->width(), more->height())));
    });
    row->addWidget(more);
    hoverBar_->adjustSize();
    hoverBar_->hide();
}

ThreadRootCard* PaneThreadConversation::makeRootCard(QWidget* parent)
{
    ThreadRootCard::Handlers handlers;
    handlers.onLongPress = [this] {
        if (root_)
            showMessageMenu(*root_, QCursor::pos());
    };
    handlers.onReact = [this](const QString& emoji) {
        if (root_)
            toggleReaction(root_->eventId, emoji);
    };
    auto* card = new ThreadRootCard(roomId_, std::move(handlers), parent);
    card->setVisible(false);
    return card;
}

std::optional<TimelineMessage> PaneThreadConversation::hoveredMessage() const
{
    for (const TimelineMessage& reply : replies_)
        if (reply.eventId == hoveredEventId_)
            return reply;
    return std::nullopt;
}

void PaneThreadConversation::hoverAt(const QPoint& viewportPoint)
{
    const QModelIndex index = list_->indexAt(viewportPoint);
    const auto& rows = list_->messageModel()->rows();
    if (!index.isValid() || index.row() >= int(rows.size()) || rows[size_t(index.row())].notice) {
        hoveredEventId_.clear();
        hoverBar_->hide();
        return;
    }
    hoveredEventId_ = rows[size_t(index.row())].message.eventId;
    const QRect row = list_->visualRect(index);
    hoverBar_->move(qMax(0, row.right() - hoverBar_->width() - 8), row.top() + 2);
    hoverBar_->show();
    hoverBar_->raise();
}

bool PaneThreadConversation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            hoverAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::Leave) {
            const QPoint at = list_->viewport()->mapFromGlobal(QCursor::pos());
            if (!hoverBar_->geometry().contains(at)) {
                hoveredEventId_.clear();
                hoverBar_->hide();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PaneThreadConversation::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && countLine_)
        applyTheme();
}

PaneThreadConversation::~PaneThreadConversation()
{
    *alive_ = false;
}

std::optional<TimelineMessage> PaneThreadConversation::resolveRoot(const std::vector<TimelineMessage>& timeline,
    const std::optional<TimelineMessage>& fetched, const std::vector<nlohmann::json>& rawRoots, const QString& rootId,
    const QDateTime& now, const std::function<std::pair<QString, std::optional<QString>>(const QString&)>& identity)
{
    for (const TimelineMessage& message : timeline)
        if (message.eventId == rootId)
            return message;
    if (fetched)
        return fetched;
    for (const nlohmann::json& raw : rawRoots) {
        if (stringAt(raw, "event_id") != rootId)
            continue;
        TimelineMessage root;
        root.id = rootId;
        root.eventId = rootId;
        root.senderId = stringAt(raw, "sender");
        if (identity) {
            const auto [name, avatar] = identity(root.senderId);
            root.senderName = name;
            root.senderAvatar = avatar;
        }
        const nlohmann::json content = raw.is_object() && raw.contains("content") && raw["content"].is_object()
            ? raw["content"]
            : nlohmann::json::object();
        QString body = stringAt(content, "body");
        if (body.isEmpty() && stringAt(content, "msgtype") == u"m.image"_s)
            body = u"[Hình ảnh]"_s;
        body = cleanThreadMessageBody(body);
        root.body = body.isEmpty() ? u"Tin nhắn gốc"_s : body;
        root.type = MessageType::text;
        qint64 ts = 0;
        if (raw.is_object() && raw.contains("origin_server_ts") && raw["origin_server_ts"].is_number())
            ts = raw["origin_server_ts"].get<qint64>();
        root.timestamp = ts >= 1 ? QDateTime::fromMSecsSinceEpoch(ts) : now;
        root.status = MessageStatus::synced;
        return root;
    }
    return std::nullopt;
}

void PaneThreadConversation::setThread(const QString& roomId, const QString& rootId)
{
    if (roomId_ == roomId && rootId_ == rootId)
        return;
    const bool otherRoom = roomId_ != roomId;
    roomId_ = roomId;
    rootId_ = rootId;
    list_->setRoom(roomId, rootId);
    if (otherRoom)
        rebuildRootCard();
}

void PaneThreadConversation::refresh(bool loading, bool failed)
{
    const QDateTime now = sources_.now ? sources_.now() : QDateTime::currentDateTime();
    const L10n::Language language = sources_.language ? sources_.language() : L10n::Language::vi;
    ThreadTimelineState timeline;
    std::optional<TimelineMessage> fetched;
    std::vector<TimelineMessage> cached;
    std::optional<QString> nextBatch;
    if (sources_.threads && sources_.threads->roomServiceExists()) {
        timeline = sources_.threads->timelineState(roomId_);
        fetched = sources_.threads->fetchedThreadRoot(rootId_);
        cached = sources_.threads->cachedThreadReplies(rootId_);
        nextBatch = sources_.threads->threadRepliesNextBatch(roomId_, rootId_);
    }
    static const std::vector<nlohmann::json> noRoots;
    const std::vector<nlohmann::json>& raw = sources_.rawRoots ? sources_.rawRoots() : noRoots;
    const QString roomId = roomId_;
    auto identity = [this, roomId](const QString& userId) {
        return sources_.senderIdentity ? sources_.senderIdentity(roomId, userId)
                                       : std::pair<QString, std::optional<QString>>{QString(), std::nullopt};
    };
    root_ = resolveRoot(timeline.messages, fetched, raw, rootId_, now, identity);

    replies_ = mergeThreadReplies(std::move(cached), timeline.messages, rootId_);

    dateLine_->setText(formatThreadDateHeader(root_ ? root_->timestamp : now, now, language));
    rootCard_->setVisible(root_.has_value());
    if (root_) {
        std::optional<QString> status;
        if (sources_.threads && sources_.threads->roomServiceExists())
            status = sources_.threads->senderAccountStatusLabel(roomId_, root_->senderId);
        TimelineMessage shown = *root_;
        if (shown.senderName.isEmpty())
            shown.senderName = u"Thành viên"_s;
        rootStatus_ = status;
        rootCard_->setRoot(shown, status);
    }
    countLine_->setText(QString::number(replies_.size()) + u" PHẢN HỒI"_s);
    retryRow_->setVisible(failed && !loading);
    olderButton_->setVisible(nextBatch.has_value());
    olderButton_->setEnabled(!loading);
    olderButton_->setText(loading ? u"Đang tải..."_s : u"Tải phản hồi cũ hơn"_s);
    list_->setMessages(replies_);
    list_->setVisible(!replies_.empty());
    loadingRow_->setVisible(replies_.empty() && loading);
    emptyText_->setVisible(replies_.empty() && !loading);
}

bool PaneThreadConversation::isAtEnd() const
{
    const QScrollBar* bar = scroll_->verticalScrollBar();
    return bar->maximum() <= 0 || bar->maximum() - bar->value() <= 40;
}

void PaneThreadConversation::scrollToEnd()
{
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void PaneThreadConversation::toggleReaction(const QString& eventId, const QString& key)
{
    std::shared_ptr<ThreadActionAccess> actions = sources_.actions;
    if (!actions || !actions->roomServiceExists())
        return;
    const QString roomId = roomId_;
    [](std::shared_ptr<ThreadActionAccess> access, QString event, QString reaction, QString room) -> QCoro::Task<void> {
        try {
            co_await access->sendReaction(event, reaction, room);
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Error reacting in thread: "_s + QString::fromUtf8(error.what());
        }
    }(actions, eventId, key, roomId);
}

void PaneThreadConversation::showMessageMenu(const TimelineMessage& message, const QPoint& globalPos)
{
    const QDateTime now = sources_.now ? sources_.now() : QDateTime::currentDateTime();
    if (lastMenuAt_ && lastMenuAt_->msecsTo(now) < 400)
        return;
    lastMenuAt_ = now;
    const bool actionsReady = sources_.actions && sources_.actions->roomServiceExists();
    const bool canRecall = message.isMe || (actionsReady && sources_.actions->canRedactOthers(roomId_));
    const bool pinned = actionsReady && sources_.actions->isMessagePinned(roomId_, message.eventId);

    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(u"thread_pane_message_menu"_s);
    menu->setMinimumWidth(248);
    for (const QString& key : {u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🔥"_s})
        menu->addAction(key, this, [this, id = message.eventId, key] { toggleReaction(id, key); });
    menu->addAction(u"＋"_s, this, [this, id = message.eventId] {
        FullEmojiPickerDialog::show(this, [this, id](const QString& emoji) { toggleReaction(id, emoji); });
    });
    menu->addSeparator();
    menu->addAction(u"Trích dẫn trả lời"_s, this, [this, message] { composer_state_.setReplyTarget(message); });
    if (!message.body.isEmpty() || message.type == MessageType::image) {
        menu->addAction(message.type == MessageType::image ? u"Sao chép ảnh"_s : u"Sao chép tin nhắn"_s, this,
            [this, message] {
                if (sources_.actions && sources_.actions->roomServiceExists())
                    sources_.actions->copyMessage(this, message, roomId_);
            });
    }
    if (sources_.openForward)
        menu->addAction(u"Chuyển tiếp"_s, this, [this, message] { sources_.openForward(this, roomId_, message); });
    const bool taskable = !message.isRedacted && message.type != MessageType::redacted
        && message.type != MessageType::poll && message.type != MessageType::task && !message.body.trimmed().isEmpty();
    if (taskable && sources_.createTask)
        menu->addAction(u"Tạo việc / Lịch"_s, this, [this, message] { sources_.createTask(this, roomId_, message.body); });
    menu->addAction(pinned ? u"Bỏ ghim tin nhắn"_s : u"Ghim tin nhắn"_s, this, [this, message] { togglePin(message); });
    if (canRecall) {
        menu->addSeparator();
        menu->addAction(u"Thu hồi tin nhắn"_s, this, [this, message] { recall(message); });
    }
    // Inside the window: a menu asked for near its right or lower edge opens leftwards or upwards.
    menu->popup(popupRectInside(this, menu->sizeHint(), globalPos).topLeft());
}

QCoro::Task<void> PaneThreadConversation::togglePin(TimelineMessage message)
{
    std::shared_ptr<ThreadActionAccess> actions = sources_.actions;
    if (!actions || !actions->roomServiceExists())
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    QPointer<PaneThreadConversation> self(this);
    const QString roomId = roomId_;
    try {
        const bool nowPinned = co_await actions->togglePin(roomId, message.eventId);
        QString text = u"📌 Đã bỏ ghim tin nhắn"_s;
        if (nowPinned)
            text = u"📌 Đã ghim tin nhắn"_s;
        if (*alive && self)
            VanuToast::show(self, text);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [ThreadPane] Ghim tin nhắn hỏng: "_s + QString::fromUtf8(error.what());
        if (*alive && self)
            VanuToast::show(self, u"Không thể ghim tin nhắn. Vui lòng thử lại."_s);
    }
}

// A recall cannot be undone: it asks first, and says so when the server refused it.
QCoro::Task<void> PaneThreadConversation::recall(TimelineMessage message)
{
    std::shared_ptr<ThreadActionAccess> actions = sources_.actions;
    if (!actions || !actions->roomServiceExists())
        co_return;
    const QString question = u"Thu hồi tin nhắn này? Mọi người trong phòng sẽ không còn thấy nội dung."_s;
    bool confirmed = false;
    const std::shared_ptr<bool> alive = alive_;
    QPointer<PaneThreadConversation> self(this);
    if (sources_.confirm) {
        confirmed = sources_.confirm(this, question);
    } else {
        // Asked inside the window, centred over the whole of it, as the conversation's own confirmations are.
        QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, u"Thu hồi tin nhắn"_s, question,
                                                    QMessageBox::Yes | QMessageBox::Cancel, this);
        box->setObjectName(u"thread_pane_recall_confirmation"_s);
        box->setDefaultButton(QMessageBox::Cancel);
        presentInWindow(box, this, true);
        co_await qCoro(box.data(), &QDialog::finished);
        confirmed = box && box->clickedButton() == box->button(QMessageBox::Yes);
        if (box)
            box->deleteLater();
        if (!*alive || !self)
            co_return;
    }
    if (!confirmed)
        co_return;
    const QString roomId = roomId_;
    QString failure;
    try {
        const bool done = co_await actions->deleteMessage(message.eventId, roomId);
        if (!done)
            failure = u"máy chủ không nhận yêu cầu"_s;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty() && *alive && self)
        VanuToast::show(self, u"Không thể thu hồi tin nhắn: "_s + failure);
}

} // namespace zv
