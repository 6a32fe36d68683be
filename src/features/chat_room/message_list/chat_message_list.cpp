#include "features/chat_room/message_list/chat_message_list.h"

#include "features/chat_cards/decryption_failure_bubble.h"
#include "features/chat_cards/message_send_state.h"

#include "features/chat_room/bubbles/bubble_media_embed.h"
#include "features/chat_room/message_list/chat_message_list_access.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_rows.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "features/chat_room/message_list/chat_row_painter.h"
#include "features/chat_room/message_list/message_history_locator.h"
#include "features/chat_room/message_list/room_timeline_visibility.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QCoro/QCoroTimer>

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace {

constexpr qreal kJumpButtonThreshold = 160;
constexpr qreal kLoadOlderDistance = 150;
constexpr qreal kAtNewest = 1.0;
constexpr int kPillLifetimeMs = 8000;
constexpr int kFlashMs = 1500;
constexpr double kJumpAlignment = 0.3;
constexpr int kJumpSteps = 80;
constexpr int kLoaderWaitSteps = 100;

const QString kNotFound = u"Không tìm thấy tin nhắn trong lịch sử đã tải"_s;

// The newest visible message outside threads, by the id a read marker takes (its edit's id when edited).
std::optional<QString> newestMainTimelineId(const std::vector<const TimelineMessage*>& visible)
{
    for (const TimelineMessage* message : visible) {
        if (message->threadRootId && !message->threadRootId->isEmpty())
            continue;
        return message->editedEventId.value_or(message->eventId);
    }
    return std::nullopt;
}

// Readers are looked up for this many of the newest visible messages: receipts sit on recent messages, and the
// lookup copies the messages it is given.
constexpr size_t kReceiptWindow = 300;
// A new list with more messages than this at its newest end is walked whole.
constexpr size_t kMaxArrivals = 16;

// The same event id: copies of one list share their texts, so most comparisons end at the shared data.
bool sameId(const QString& a, const QString& b)
{
    return a.constData() == b.constData() ? a.size() == b.size() : a == b;
}

// The floating "Mới nhất" / "<n> tin mới" button.
class JumpToLatestButton final : public QAbstractButton
{
public:
    explicit JumpToLatestButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(u"jumpToLatestButton"_s);
        setCursor(Qt::PointingHandCursor);
    }

    void setCount(int count)
    {
        setText(count < 1 ? u"Mới nhất"_s : QString::number(count) + u" tin mới"_s);
        resize(sizeHint());
        update();
    }
    void setTheme(const AppThemeData& theme) { theme_ = theme; }

    QSize sizeHint() const override
    {
        return {QFontMetrics(labelFont()).horizontalAdvance(text()) + 52, 36};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(path, theme_.accent);
        p.setPen(QPen(Qt::white, 2));
        const QPointF c(20, height() / 2.0);
        p.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
        p.drawLine(c + QPointF(-5, 1), c + QPointF(0, 6));
        p.drawLine(c + QPointF(5, 1), c + QPointF(0, 6));
        p.setFont(labelFont());
        p.drawText(rect().adjusted(34, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static QFont labelFont()
    {
        QFont font;
        font.setPixelSize(13);
        font.setBold(true);
        return font;
    }
    AppThemeData theme_ = AppTheme::light();
};

// The raised pill that announces new thread replies.
class ThreadReplyPill final : public QFrame
{
public:
    ThreadReplyPill(QWidget* parent, std::function<void()> open, std::function<void()> dismiss) : QFrame(parent)
    {
        setObjectName(u"threadReplyPill"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 6, 6, 6);
        icon_ = new QLabel(QString::fromUtf8("💬"), this);
        label_ = new QLabel(this);
        label_->setObjectName(u"threadReplyLabel"_s);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
        QFont font = label_->font();
        font.setPixelSize(12);
        label_->setFont(font);
        openButton_ = new QPushButton(u"Xem ngay"_s, this);
        openButton_->setFlat(true);
        openButton_->setCursor(Qt::PointingHandCursor);
        close_ = new QToolButton(this);
        close_->setText(QString::fromUtf8("✕"));
        close_->setToolTip(u"Ẩn thông báo luồng"_s);
        close_->setAutoRaise(true);
        row->addWidget(icon_);
        row->addWidget(label_, 1);
        row->addWidget(openButton_);
        row->addWidget(close_);
        connect(openButton_, &QPushButton::clicked, this, std::move(open));
        connect(close_, &QToolButton::clicked, this, std::move(dismiss));
    }

    void setLabel(const QString& text)
    {
        label_->setText(QFontMetrics(label_->font()).elidedText(text, Qt::ElideRight, 2 * qMax(80, label_->width())));
    }
    void setTheme(const AppThemeData& theme)
    {
        theme_ = theme;
        QPalette pal = label_->palette();
        pal.setColor(QPalette::WindowText, theme.text);
        label_->setPalette(pal);
        openButton_->setStyleSheet(
            u"QPushButton { color: %1; background: transparent; font-weight: 600; border: none; padding: 4px 8px; }"_s
                .arg(theme.accent.name()));
    }
    QString label() const { return label_->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -4);
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 2), 24, 24);
        p.fillPath(shadow, QColor(0, 0, 0, 40));
        QPainterPath path;
        path.addRoundedRect(box, 24, 24);
        p.fillPath(path, theme_.surface);
    }

private:
    QLabel* icon_;
    QLabel* label_;
    QPushButton* openButton_;
    QToolButton* close_;
    AppThemeData theme_ = AppTheme::light();
};

} // namespace

struct ChatMessageList::State
{
    explicit State(ChatMessageListAccess& a) : access(a) {}

    ChatMessageListAccess& access;
    bool isEmbedded = false;
    bool screenVisible = true;
    bool isSelfChat = false;
    bool isGroupRoom = false;
    int vaultFilter = 0;

    std::unique_ptr<ChatTimelineFeed> feed;
    // The event ids of the raw message list of the last state the list followed, and its newest time.
    QSet<QString> previousIds;
    QDateTime previousNewest;
    LocalStampCache stamps;
    // What the rows in the model were built with: rows are kept only while these stay.
    QDate rowsBuiltOn;
    L10n::Language rowsLanguage = L10n::Language::vi;
    bool rowsTwelveHour = false;
    // The visible messages of the feed's current state, newest first (pointers into that state).
    std::vector<const TimelineMessage*> visible;
    // Counts the changes of the feed the list took in. The room service may publish a newer list while the list
    // is still taking in one (from a call the list makes of it): that change is taken in whole where it comes,
    // and the one it interrupted stops.
    quint64 timelineChanges = 0;
    // What the list knows of the raw message list its rows were last built from, oldest first, so that a new
    // list that is that one with messages arrived at its newest end is followed without putting every message
    // through the visibility rules and the row checks again: the event ids, whether each was visible, copies of
    // the ones that were not (the rows hold the visible ones), each id's place (replied-to lookup) and the
    // preferences the rules were applied with.
    bool rawKnown = false;
    std::vector<QString> rawIds;
    std::vector<char> rawShown;
    std::vector<TimelineMessage> rawHidden;
    QHash<QString, qsizetype> rawPlaces;
    ChatPreferences rawPreferences;
    // The newest of them; kept as a text because the state it points into is gone by the next change.
    QString newestVisibleId;
    QSet<QString> hiddenMessageIds;
    std::function<std::optional<RoomSends::RetryAction>(const TimelineMessage&)> retrySource;
    // The marks of failed own messages whose retry runs, by event id.
    std::map<QString, MessageSendState*> retries;

    ChatMessageModel* model = nullptr;
    std::unique_ptr<ChatRowPainter> painter;
    ChatMessageView* view = nullptr;
    QStackedLayout* stack = nullptr;
    QWidget* loadingView = nullptr;
    QWidget* errorView = nullptr;
    QLabel* errorText = nullptr;
    QWidget* emptyView = nullptr;
    JumpToLatestButton* jumpButton = nullptr;
    ThreadReplyPill* pill = nullptr;
    ThemeChangeWatcher* themeWatcher = nullptr;

    bool isLoadingOlder = false;
    bool isJumping = false;
    int jumpGeneration = 0;
    bool showJumpToLatest = false;
    int newMessagesBelow = 0;
    std::optional<ThreadReplyNotice> threadReplyNotice;
    QTimer threadReplyNoticeTimer;
    QTimer flashTimer;
    std::optional<QString> highlightedMessageId;
    std::optional<QString> searchQuery;
};

ChatMessageList::ChatMessageList(ChatMessageListAccess& access, QString roomId, bool isEmbedded, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<State>(access)), roomId_(std::move(roomId))
{
    setObjectName(u"chatMessageList"_s);
    d_->isEmbedded = isEmbedded;
    d_->model = new ChatMessageModel(this);
    d_->painter = ChatRowPainter::create();
    d_->view = new ChatMessageView(d_->model, d_->painter.get(), this);

    d_->stack = new QStackedLayout(this);
    d_->stack->setContentsMargins(0, 0, 0, 0);

    d_->loadingView = new QWidget(this);
    {
        auto* column = new QVBoxLayout(d_->loadingView);
        column->addStretch();
        column->addWidget(new BusySpinner(32, d_->loadingView), 0, Qt::AlignCenter);
        column->addStretch();
    }
    d_->errorView = new QWidget(this);
    {
        auto* column = new QVBoxLayout(d_->errorView);
        column->addStretch();
        auto* icon = new QLabel(QString::fromUtf8("⚠"), d_->errorView);
        QFont iconFont = icon->font();
        iconFont.setPixelSize(40);
        icon->setFont(iconFont);
        column->addWidget(icon, 0, Qt::AlignCenter);
        d_->errorText = new QLabel(d_->errorView);
        d_->errorText->setObjectName(u"timelineErrorText"_s);
        d_->errorText->setTextFormat(Qt::PlainText);
        d_->errorText->setWordWrap(true);
        d_->errorText->setAlignment(Qt::AlignCenter);
        column->addWidget(d_->errorText);
        auto* retry = new QPushButton(u"Thử lại"_s, d_->errorView);
        retry->setObjectName(u"timelineRetryButton"_s);
        connect(retry, &QPushButton::clicked, this, [this] {
            if (d_->feed)
                d_->feed->refresh();
        });
        column->addWidget(retry, 0, Qt::AlignCenter);
        column->addStretch();
    }
    d_->emptyView = new QWidget(this);
    {
        auto* column = new QVBoxLayout(d_->emptyView);
        column->addStretch();
        auto* icon = new QLabel(QString::fromUtf8("💬"), d_->emptyView);
        QFont iconFont = icon->font();
        iconFont.setPixelSize(56);
        icon->setFont(iconFont);
        column->addWidget(icon, 0, Qt::AlignCenter);
        auto* text = new QLabel(u"Chưa có tin nhắn"_s, d_->emptyView);
        text->setObjectName(u"timelineEmptyText"_s);
        column->addWidget(text, 0, Qt::AlignCenter);
        column->addStretch();
    }
    d_->stack->addWidget(d_->view);
    d_->stack->addWidget(d_->loadingView);
    d_->stack->addWidget(d_->errorView);
    d_->stack->addWidget(d_->emptyView);

    d_->jumpButton = new JumpToLatestButton(this);
    d_->jumpButton->setCount(0);
    d_->jumpButton->hide();
    connect(d_->jumpButton, &QAbstractButton::clicked, this, [this] {
        ++d_->jumpGeneration;
        d_->flashTimer.stop();
        setJumping(false);
        setHighlight(std::nullopt, std::nullopt);
        scrollToBottom(true);
    });

    d_->pill = new ThreadReplyPill(
        this,
        [this] {
            if (!d_->threadReplyNotice)
                return;
            const QString root = d_->threadReplyNotice->latestRootId();
            const QString reply = d_->threadReplyNotice->latest().eventId;
            dismissThreadReplyNotice();
            emit openThreadRequested(root, reply);
        },
        [this] { dismissThreadReplyNotice(); });
    d_->pill->hide();

    d_->threadReplyNoticeTimer.setSingleShot(true);
    d_->threadReplyNoticeTimer.setInterval(kPillLifetimeMs);
    connect(&d_->threadReplyNoticeTimer, &QTimer::timeout, this, [this] { dismissThreadReplyNotice(); });
    d_->flashTimer.setSingleShot(true);
    d_->flashTimer.setInterval(kFlashMs);
    connect(&d_->flashTimer, &QTimer::timeout, this, [this] { setHighlight(std::nullopt, std::nullopt); });

    connect(d_->view, &ChatMessageView::offsetChanged, this, [this](qreal offset, qreal maximum) {
        onScrollChanged(offset, maximum);
    });
    connect(d_->view, &ChatMessageView::olderHistoryTapped, this, [this] { loadOlderMessages(); });
    connect(d_->view, &ChatMessageView::bubbleTapped, this, [this](const QString& key, const BubbleHit& hit) {
        switch (hit.action) {
        case BubbleAction::replyQuote:
            jumpToMessage(hit.payload);
            return;
        case BubbleAction::receipts:
            emit readReceiptsRequested(key);
            return;
        case BubbleAction::thread:
            emit openThreadRequested(hit.payload, std::nullopt);
            return;
        default:
            emit bubbleActionRequested(key, hit);
        }
    });
    connect(d_->view, &ChatMessageView::contextMenuRequested, this, &ChatMessageList::messageMenuRequested);
    connect(d_->view, &ChatMessageView::longPressed, this, &ChatMessageList::messageLongPressed);
    connect(d_->view, &ChatMessageView::replySwiped, this, &ChatMessageList::replySwiped);

    applyTheme();
    d_->themeWatcher = new ThemeChangeWatcher(this, [this] { applyTheme(); });

    reloadHiddenMessages();
    follow();
}

ChatMessageList::~ChatMessageList()
{
    ++d_->jumpGeneration;
    d_->threadReplyNoticeTimer.stop();
    d_->flashTimer.stop();
    // Videos of the room stop playing once it is no longer on screen.
    BubbleMediaEmbeds::releaseRoom(roomId_);
}

QString ChatMessageList::hiddenMessagesKey(const QString& userId, const QString& roomId)
{
    static const QRegularExpression outside(u"[^a-zA-Z0-9_]"_s);
    QString user = userId.isEmpty() ? u"anon"_s : userId;
    QString room = roomId;
    return u"vanu_hidden_msgs_"_s + user.replace(outside, u"_"_s) + u'_' + room.replace(outside, u"_"_s);
}

void ChatMessageList::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    d_->view->setTheme(theme);
    d_->jumpButton->setTheme(theme);
    d_->pill->setTheme(theme);
    if (d_->themeWatcher)
        d_->themeWatcher->markApplied();
}

void ChatMessageList::follow()
{
    d_->feed = d_->access.watchTimeline(roomId_);
    d_->rawKnown = false;
    d_->previousIds.clear();
    d_->previousNewest = {};
    d_->visible.clear();
    d_->newestVisibleId.clear();
    if (!d_->feed)
        return;
    connect(d_->feed.get(), &ChatTimelineFeed::changed, this, [this] { onTimelineChanged(); });
    // The bars under thread roots follow the thread summaries (a thread read elsewhere loses its "Mới").
    d_->access.watchThreadSummaries(roomId_, d_->feed.get(), [this] {
        if (d_->rawKnown)
            rebuild();
    });
    onTimelineChanged();
}

void ChatMessageList::setRoomId(const QString& roomId)
{
    if (roomId == roomId_)
        return;
    roomId_ = roomId;
    dismissThreadReplyNotice();
    d_->newMessagesBelow = 0;
    setShowJumpToLatest(false);
    ++d_->jumpGeneration;
    setJumping(false);
    d_->flashTimer.stop();
    setHighlight(std::nullopt, std::nullopt);
    d_->isLoadingOlder = false;
    d_->view->setLoadingOlder(false);
    d_->hiddenMessageIds.clear();
    // The marks of the old room leave the screen: their retries finish unseen.
    for (auto& [eventId, mark] : d_->retries)
        delete mark;
    d_->retries.clear();
    reloadHiddenMessages();
    d_->view->setOffset(0);
    follow();
}

void ChatMessageList::setSelfChat(bool isSelfChat)
{
    if (isSelfChat == d_->isSelfChat)
        return;
    d_->isSelfChat = isSelfChat;
    rebuild();
}

bool ChatMessageList::isSelfChat() const
{
    return d_->isSelfChat;
}

void ChatMessageList::setGroupRoom(bool isGroupRoom)
{
    if (isGroupRoom == d_->isGroupRoom)
        return;
    d_->isGroupRoom = isGroupRoom;
    rebuild();
}

void ChatMessageList::setVaultFilter(int index)
{
    if (index == d_->vaultFilter)
        return;
    d_->vaultFilter = index;
    rebuild();
}

int ChatMessageList::vaultFilter() const
{
    return d_->vaultFilter;
}

void ChatMessageList::setScreenVisible(bool visible)
{
    d_->screenVisible = visible;
}

void ChatMessageList::reloadHiddenMessages()
{
    const QStringList stored
        = d_->access.preferenceStringList(hiddenMessagesKey(d_->access.signedInUserId(), roomId_));
    if (stored.isEmpty())
        return;
    for (const QString& id : stored)
        d_->hiddenMessageIds.insert(id);
    rebuild();
}

void ChatMessageList::hideMessage(const QString& eventId)
{
    if (eventId.isEmpty() || d_->hiddenMessageIds.contains(eventId))
        return;
    d_->hiddenMessageIds.insert(eventId);
    rebuild();
}

const QSet<QString>& ChatMessageList::hiddenMessageIds() const
{
    return d_->hiddenMessageIds;
}

std::vector<const TimelineMessage*> ChatMessageList::visibleOf(const std::vector<TimelineMessage>& messages) const
{
    return RoomTimelineVisibility::visiblePointers(d_->hiddenMessageIds, d_->isSelfChat, messages,
        d_->vaultFilter, d_->access.chatPreferences());
}

std::vector<TimelineMessage> ChatMessageList::visibleMessages() const
{
    if (!d_->feed)
        return {};
    return RoomTimelineVisibility::visibleMessages(d_->hiddenMessageIds, d_->isSelfChat,
        d_->feed->state().messages, d_->vaultFilter, d_->access.chatPreferences());
}

std::optional<TimelineMessage> ChatMessageList::visibleMessage(const QString& eventId) const
{
    if (!d_->feed)
        return std::nullopt;
    const ChatPreferences switches = d_->access.chatPreferences();
    for (const TimelineMessage& message : d_->feed->state().messages) {
        if (message.eventId != eventId)
            continue;
        if (RoomTimelineVisibility::isVisible(message, d_->hiddenMessageIds, d_->isSelfChat, d_->vaultFilter,
                switches))
            return message;
    }
    return std::nullopt;
}

bool ChatMessageList::isShownMessage(const QString& eventId) const
{
    return visibleMessage(eventId).has_value();
}

void ChatMessageList::markRead(const std::vector<const TimelineMessage*>& visible)
{
    // A list nobody can see (a form of the window kept aside) reads nothing.
    if (!d_->access.roomServiceExists() || !QWidget::isVisible())
        return;
    MarkAsReadOptions mainTimeline;
    mainTimeline.mainTimelineOnly = true;
    mainTimeline.visibleEventId = newestMainTimelineId(visible);
    d_->access.markAsRead(roomId_, mainTimeline);
    // The room's marker and unthreaded receipt go to its newest main-timeline event: thread replies the user
    // has not opened stay unread.
    d_->access.markAsRead(roomId_, MarkAsReadOptions{});
}

void ChatMessageList::markOpened()
{
    if (!d_->feed)
        return;
    markRead(RoomTimelineVisibility::visiblePointers(d_->hiddenMessageIds, d_->isSelfChat,
        d_->feed->state().messages, d_->vaultFilter));
}

void ChatMessageList::showWhichView()
{
    static const TimelineState none;
    const TimelineState& state = d_->feed ? d_->feed->state() : none;
    // The room's pending attachments are placed under the list, not in it: only timeline messages count here.
    QWidget* page = d_->view;
    switch (chooseChatTimelineView(!state.messages.empty(), false, state.isLoading, state.error.has_value())) {
    case ChatTimelineView::loading:
        page = d_->loadingView;
        break;
    case ChatTimelineView::error:
        d_->errorText->setText(u"Lỗi tải tin nhắn: "_s + *state.error);
        page = d_->errorView;
        break;
    case ChatTimelineView::empty:
        page = d_->emptyView;
        break;
    case ChatTimelineView::list:
        break;
    }
    d_->stack->setCurrentWidget(page);
}

void ChatMessageList::setRetrySource(
    std::function<std::optional<RoomSends::RetryAction>(const TimelineMessage&)> source)
{
    d_->retrySource = std::move(source);
    rebuild();
}

void ChatMessageList::retry(const TimelineMessage& message)
{
    if (d_->retries.contains(message.eventId) || !d_->retrySource)
        return;
    auto action = d_->retrySource(message);
    if (!action)
        return;
    auto* mark = new MessageSendState(message.status, false, std::move(action), this);
    const QString eventId = message.eventId;
    d_->retries.emplace(eventId, mark);
    connect(mark, &MessageSendState::retryFailed, this, &ChatMessageList::retryFailed);
    connect(mark, &MessageSendState::changed, this, [this, mark, eventId] {
        if (!mark->isRetrying()) {
            d_->retries.erase(eventId);
            mark->deleteLater();
        }
        rebuild();
    });
    mark->retry();
}

void ChatMessageList::rebuild()
{
    if (!d_->feed)
        return;
    d_->visible = visibleOf(d_->feed->state().messages);
    d_->newestVisibleId = d_->visible.empty() ? QString() : d_->visible.front()->eventId;
    applyRows(/*keepAnchor=*/true, Arrivals{});
}

ChatMessageList::Arrivals ChatMessageList::takeArrivals()
{
    State& s = *d_;
    const TimelineMessageList messages = s.feed->state().messages;
    const size_t known = s.rawIds.size();
    if (!s.rawKnown || known == 0 || messages.empty())
        return {};
    const ChatPreferences preferences = s.access.chatPreferences();
    if (!(preferences == s.rawPreferences) || QDate::currentDate() != s.rowsBuiltOn
        || s.access.language() != s.rowsLanguage)
        return {};

    // The messages the list knew, unchanged, from the oldest end on: the visible ones are compared with their
    // rows, the others with the copies kept. What lies above them is new or changed.
    const int messageRows = s.model->rowCount() - 1;
    const size_t count = messages.size();
    const size_t common = std::min(known, count);
    size_t kept = 0;
    int keptRows = 0;
    size_t keptHidden = 0;
    while (kept < common) {
        const TimelineMessage& m = messages[count - 1 - kept];
        if (!sameId(m.eventId, s.rawIds[kept]))
            break;
        const TimelineMessage* before = nullptr;
        if (s.rawShown[kept]) {
            if (keptRows >= messageRows)
                return {};
            const ChatListRow& row = s.model->rowAt(messageRows - 1 - keptRows);
            if (row.kind != ChatListRow::Kind::message)
                return {};
            before = &row.bubble->message;
        } else {
            if (keptHidden >= s.rawHidden.size())
                return {};
            before = &s.rawHidden[keptHidden];
        }
        if (!ChatMessageRows::sameMessage(m, *before))
            break;
        if (s.rawShown[kept])
            ++keptRows;
        else
            ++keptHidden;
        ++kept;
    }
    const size_t arrived = count - kept;
    const size_t dropped = known - kept;
    if (kept == 0 || arrived > kMaxArrivals || dropped > kMaxArrivals)
        return {};
    size_t droppedShown = 0;
    for (size_t place = kept; place < known; ++place)
        droppedShown += s.rawShown[place] ? 1 : 0;
    if (int(droppedShown) != messageRows - keptRows || dropped - droppedShown != s.rawHidden.size() - keptHidden)
        return {};

    std::vector<char> shown(arrived, 0);
    std::vector<const TimelineMessage*> visible;
    visible.reserve(size_t(keptRows) + arrived);
    for (size_t i = 0; i < arrived; ++i) {
        const TimelineMessage& m = messages[i];
        const auto place = s.rawPlaces.constFind(m.eventId);
        if (place != s.rawPlaces.cend() && size_t(*place) < kept)
            return {};
        for (size_t j = 0; j < i; ++j) {
            if (messages[j].eventId == m.eventId)
                return {};
        }
        shown[i] = RoomTimelineVisibility::isVisible(m, s.hiddenMessageIds, s.isSelfChat, s.vaultFilter,
            preferences);
        if (shown[i])
            visible.push_back(&m);
    }
    const size_t fresh = visible.size();

    // A kept message that quotes a new, changed or removed one shows another quote now.
    std::vector<QString> droppedIds(s.rawIds.begin() + qsizetype(kept), s.rawIds.end());
    QSet<QString> moved;
    for (size_t i = 0; i < arrived; ++i)
        moved.insert(messages[i].eventId);
    for (const QString& id : droppedIds)
        moved.insert(id);
    for (size_t j = arrived; j < count; ++j) {
        const TimelineMessage& m = messages[j];
        if (m.replyToEventId && moved.contains(*m.replyToEventId))
            return {};
        if (s.rawShown[count - 1 - j])
            visible.push_back(&m);
    }

    for (const QString& id : droppedIds) {
        const auto place = s.rawPlaces.constFind(id);
        if (place != s.rawPlaces.cend() && size_t(*place) >= kept)
            s.rawPlaces.erase(place);
    }
    s.rawIds.resize(kept);
    s.rawShown.resize(kept);
    s.rawHidden.resize(keptHidden);
    for (size_t i = arrived; i-- > 0;) {
        const TimelineMessage& m = messages[i];
        s.rawPlaces.insert(m.eventId, qsizetype(s.rawIds.size()));
        s.rawIds.push_back(m.eventId);
        s.rawShown.push_back(shown[i]);
        if (!shown[i])
            s.rawHidden.push_back(m);
    }
    s.visible = std::move(visible);
    // The new rows and the row they now sit on (its newer neighbour changed); with readers shown, every row
    // readers may have moved to or from.
    size_t rows = fresh + 1;
    if (preferences.showReadReceipts)
        rows = kReceiptWindow + fresh + 1;
    rows = std::min(rows, s.visible.size());
    Arrivals taken;
    taken.messages = arrived;
    taken.visible = fresh;
    taken.rows = rows;
    taken.replaced = droppedShown + (rows - std::min(rows, fresh));
    taken.dropped = std::move(droppedIds);
    return taken;
}

void ChatMessageList::applyRows(bool keepAnchor, Arrivals arrivals)
{
    State& s = *d_;
    // Held, not referred to: the calls below may see the feed move on to a newer list and drop this one.
    const TimelineMessageList messages = s.feed->state().messages;
    const quint64 change = s.timelineChanges;
    const ChatPreferences preferences = s.access.chatPreferences();
    s.painter->setPreferences(preferences);
    const bool whole = arrivals.rows == 0;

    if (whole) {
        // Each id's place from the oldest end, which messages arriving at the newest end leave as it was; on
        // repeated ids the oldest message counts.
        const size_t count = messages.size();
        s.rawPlaces.clear();
        s.rawPlaces.reserve(qsizetype(count));
        s.rawIds.assign(count, QString());
        s.rawShown.assign(count, 0);
        s.rawHidden.clear();
        size_t nextVisible = 0;
        for (size_t i = 0; i < count; ++i) {
            const TimelineMessage& m = messages[i];
            const size_t place = count - 1 - i;
            s.rawPlaces.insert(m.eventId, qsizetype(place));
            s.rawIds[place] = m.eventId;
            if (nextVisible < s.visible.size() && s.visible[nextVisible] == &m) {
                s.rawShown[place] = 1;
                ++nextVisible;
            }
        }
        for (size_t place = 0; place < count; ++place) {
            if (!s.rawShown[place])
                s.rawHidden.push_back(messages[count - 1 - place]);
        }
        s.rawPreferences = preferences;
    }

    std::map<QString, QList<ReadReceiptInfo>> receipts;
    if (preferences.showReadReceipts) {
        const std::vector<const TimelineMessage*> recent(s.visible.begin(),
            s.visible.begin() + qsizetype(std::min(s.visible.size(), kReceiptWindow)));
        receipts = s.access.readReceipts(roomId_, recent);
    }

    ChatMessageRows::Inputs inputs;
    inputs.visible = &s.visible;
    const QHash<QString, qsizetype>& places = s.rawPlaces;
    inputs.messageById = [&places, &messages](const QString& id) -> const TimelineMessage* {
        const auto found = places.constFind(id);
        return found == places.cend() ? nullptr : &messages[messages.size() - 1 - size_t(*found)];
    };
    inputs.receipts = preferences.showReadReceipts ? &receipts : nullptr;
    inputs.retryState = [&s](const TimelineMessage& m) {
        if (s.retries.contains(m.eventId))
            return std::pair(true, true);
        return std::pair(s.retrySource && s.retrySource(m).has_value(), false);
    };
    QHash<QString, ThreadSummary> summaries;
    for (ThreadSummary& summary : s.access.threadSummaries(roomId_)) {
        const QString root = summary.rootEventId;
        summaries.insert(root, std::move(summary));
    }
    if (!summaries.isEmpty()) {
        inputs.threadSummary = [&summaries](const TimelineMessage& m) -> std::optional<ThreadSummary> {
            const auto found = summaries.constFind(m.eventId);
            if (found == summaries.cend())
                return std::nullopt;
            return *found;
        };
    }
    // A newer list came while the readers and summaries were asked for: its rows are out already.
    if (s.timelineChanges != change || !s.feed || !s.feed->state().messages.sharesWith(messages))
        return;
    inputs.roomId = roomId_;
    inputs.isGroupRoom = s.isGroupRoom;
    inputs.today = QDate::currentDate();
    const ChatMessageModel* model = s.model;
    inputs.previousRow = [model](const QString& key) -> const ChatListRow* {
        const int row = model->rowOf(key);
        return row < 0 ? nullptr : &model->rowAt(row);
    };
    s.stamps.trim(qsizetype(messages.size()) * 2 + 64);
    inputs.stamps = &s.stamps;
    inputs.language = s.access.language();
    inputs.twelveHour = preferences.twelveHourTime;
    if (inputs.today != s.rowsBuiltOn || inputs.language != s.rowsLanguage || inputs.twelveHour != s.rowsTwelveHour)
        inputs.previousRow = nullptr;
    s.rowsBuiltOn = inputs.today;
    s.rowsLanguage = inputs.language;
    s.rowsTwelveHour = inputs.twelveHour;

    const bool atNewest = s.view->offset() <= kAtNewest;
    const std::optional<ChatMessageView::Anchor> anchor
        = keepAnchor && !atNewest ? s.view->anchor() : std::nullopt;
    bool applied = false;
    if (!whole && inputs.previousRow) {
        inputs.newestOnly = arrivals.rows;
        applied = s.model->applyNewest(ChatMessageRows::build(inputs), arrivals.replaced);
        inputs.newestOnly = 0;
    }
    if (!applied)
        s.model->apply(ChatMessageRows::build(inputs));
    s.rawKnown = true;
    if (anchor)
        s.view->restoreAnchor(*anchor);
    else if (atNewest)
        s.view->setOffset(s.view->offset());
    showWhichView();
}

const TimelineState* ChatMessageList::timelineState() const
{
    return d_->feed ? &d_->feed->state() : nullptr;
}

void ChatMessageList::onTimelineChanged()
{
    const quint64 change = ++d_->timelineChanges;
    emit timelineChanged();
    if (!d_->feed || d_->timelineChanges != change)
        return;
    // Held, not referred to: the messages of this state are pointed into until the end, across calls that may see
    // the feed move on to a newer one.
    const TimelineState state = d_->feed->state();
    const QString previousNewestVisible = d_->newestVisibleId;
    const Arrivals arrivals = takeArrivals();
    if (arrivals.rows == 0)
        d_->visible = visibleOf(state.messages);
    d_->newestVisibleId = d_->visible.empty() ? QString() : d_->visible.front()->eventId;

    // The messages of this state that the last one did not have: the arrivals, when the list is the last one
    // with messages arrived at its newest end.
    const QSet<QString>& previousIds = d_->previousIds;
    std::vector<const TimelineMessage*> newcomers;
    if (arrivals.rows > 0) {
        for (size_t i = 0; i < arrivals.messages; ++i) {
            if (!previousIds.contains(state.messages[i].eventId))
                newcomers.push_back(&state.messages[i]);
        }
    } else {
        for (const auto& message : state.messages) {
            if (!previousIds.contains(message.eventId))
                newcomers.push_back(&message);
        }
    }

    const bool listening = !state.isLoading && !state.messages.empty();
    int arrived = 0;
    const bool atNewest = d_->view->offset() <= kAtNewest;
    // A change that comes while this one is taken in is taken in whole where it comes, counting its arrivals from
    // the newest message of this one: this one stops, its own arrivals counted.
    const auto superseded = [this, change, &arrived, atNewest] {
        if (d_->feed && d_->timelineChanges == change)
            return false;
        if (arrived > 0 && !atNewest) {
            d_->newMessagesBelow += arrived;
            setShowJumpToLatest(true);
        }
        return true;
    };
    if (listening) {
        // New arrivals at the newest end: visible messages newer than the last newest one that were not there.
        int anchorIndex = -1;
        if (!previousNewestVisible.isEmpty()) {
            for (size_t i = 0; i < d_->visible.size(); ++i) {
                if (d_->visible[i]->eventId == previousNewestVisible) {
                    anchorIndex = int(i);
                    break;
                }
            }
        }
        for (int i = 0; i < anchorIndex; ++i) {
            if (!previousIds.contains(d_->visible[size_t(i)]->eventId))
                ++arrived;
        }

        // Thread replies alone leave the main read marker where it is.
        const bool onlyThreadReplies = std::all_of(newcomers.begin(), newcomers.end(),
            [](const TimelineMessage* message) { return message->threadRootId && !message->threadRootId->isEmpty(); });
        if (newcomers.empty() || !onlyThreadReplies)
            markRead(d_->visible);
        if (superseded())
            return;

        std::vector<TimelineMessage> newMessages;
        newMessages.reserve(newcomers.size());
        for (const TimelineMessage* message : newcomers)
            newMessages.push_back(*message);
        const QString room = roomId_;
        const auto replies = ThreadReplyNotice::incomingReplies(
            [this, room](const QString& root) { return d_->access.isThreadOpen(room, root); },
            d_->access.signedInUserId(), newMessages, d_->previousIds, d_->previousNewest);
        if (!replies.empty() && (d_->isEmbedded || d_->screenVisible)) {
            d_->threadReplyNoticeTimer.stop();
            d_->threadReplyNotice = ThreadReplyNotice::merge(d_->threadReplyNotice, replies);
            d_->threadReplyNoticeTimer.start();
            updateOverlays();
        }
        if (superseded())
            return;
    }

    applyRows(/*keepAnchor=*/!(arrived > 0 && atNewest), arrivals);
    if (superseded())
        return;
    if (arrived > 0 && atNewest) {
        d_->view->setOffset(0);
    } else if (arrived > 0) {
        d_->newMessagesBelow += arrived;
        setShowJumpToLatest(true);
    }
    // Without removals the ids of this state are the last ones and the newcomers; when the newest messages were
    // replaced, the last ones without the replaced and with the new ones.
    bool idsFollowed = false;
    if (arrivals.rows > 0 && !arrivals.dropped.empty()) {
        for (const QString& id : arrivals.dropped)
            d_->previousIds.remove(id);
        for (size_t i = 0; i < arrivals.messages; ++i)
            d_->previousIds.insert(state.messages[i].eventId);
        idsFollowed = d_->previousIds.size() == qsizetype(state.messages.size());
    } else if (d_->previousIds.size() + qsizetype(newcomers.size()) == qsizetype(state.messages.size())) {
        for (const TimelineMessage* message : newcomers)
            d_->previousIds.insert(message->eventId);
        idsFollowed = true;
    }
    if (!idsFollowed) {
        d_->previousIds.clear();
        d_->previousIds.reserve(qsizetype(state.messages.size()));
        for (const auto& message : state.messages)
            d_->previousIds.insert(message.eventId);
    }
    d_->previousNewest = {};
    // The list puts messages being sent first, then the rest newest first: the newest time is among the ones
    // being sent and the first of the rest.
    const TimelineMessage* newest = nullptr;
    qint64 newestMsecs = 0;
    for (const auto& message : state.messages) {
        const qint64 msecs = d_->stamps.of(message).msecs;
        if (!newest || msecs > newestMsecs) {
            newest = &message;
            newestMsecs = msecs;
        }
        if (message.status != MessageStatus::sending && message.status != MessageStatus::sent)
            break;
    }
    if (newest)
        d_->previousNewest = newest->timestamp;
}

void ChatMessageList::onScrollChanged(qreal offset, qreal maximum)
{
    const bool wanted = offset > kJumpButtonThreshold;
    if (wanted != d_->showJumpToLatest) {
        if (!wanted)
            d_->newMessagesBelow = 0;
        setShowJumpToLatest(wanted);
    }
    if (offset >= maximum - kLoadOlderDistance && !d_->isLoadingOlder && !d_->isJumping)
        loadOlderMessages();
}

void ChatMessageList::setShowJumpToLatest(bool shown)
{
    d_->showJumpToLatest = shown;
    updateOverlays();
}

QCoro::Task<void> ChatMessageList::loadOlderMessages()
{
    if (d_->isLoadingOlder)
        co_return;
    d_->isLoadingOlder = true;
    d_->view->setLoadingOlder(true);
    QPointer<ChatMessageList> self(this);
    const QString room = roomId_;
    try {
        auto load = d_->access.loadMoreMessages(room);
        co_await std::move(load);
    } catch (const std::exception& failure) {
        qDebug().noquote() << u"Error loading older messages: "_s + QString::fromUtf8(failure.what());
    }
    if (!self || roomId_ != room)
        co_return;
    d_->isLoadingOlder = false;
    d_->view->setLoadingOlder(false);
}

void ChatMessageList::scrollToBottom(bool animated)
{
    d_->newMessagesBelow = 0;
    if (animated)
        d_->view->animateToNewest();
    else
        d_->view->setOffset(0);
    setShowJumpToLatest(false);
}

void ChatMessageList::setJumping(bool jumping)
{
    if (jumping == d_->isJumping)
        return;
    d_->isJumping = jumping;
    emit jumpingChanged(jumping);
}

void ChatMessageList::setVoicePlayerServices(std::shared_ptr<VoicePlayerServices> services)
{
    d_->view->setVoicePlayerServices(std::move(services));
}

void ChatMessageList::setHighlight(const std::optional<QString>& eventId, const std::optional<QString>& query)
{
    d_->highlightedMessageId = eventId;
    d_->searchQuery = eventId ? query : std::nullopt;
    d_->view->setHighlight(d_->highlightedMessageId, d_->searchQuery);
}

void ChatMessageList::flashMessage(const QString& eventId, const std::optional<QString>& query)
{
    d_->flashTimer.stop();
    setHighlight(eventId, query);
    d_->flashTimer.start();
}

QCoro::Task<void> ChatMessageList::jumpToMessage(QString eventId, std::optional<QString> searchQuery)
{
    d_->flashTimer.stop();
    setHighlight(std::nullopt, std::nullopt);
    const int generation = ++d_->jumpGeneration;
    const quint64 session = d_->access.sessionGeneration();
    const QString room = roomId_;
    QPointer<ChatMessageList> self(this);
    auto cancelled = [self, generation, session, room]() {
        return !self || self->roomId_ != room || self->d_->jumpGeneration != generation
            || self->d_->access.sessionGeneration() != session;
    };
    auto present = [self, eventId]() { return self && self->isShownMessage(eventId); };

    if (!present()) {
        setJumping(true);
        bool found = false;
        std::function<QCoro::Task<bool>()> loadPage = [self, cancelled, room]() -> QCoro::Task<bool> {
            return loadPageForJump(self, cancelled, room);
        };
        try {
            auto search = MessageHistoryLocator::find(present, cancelled, loadPage);
            found = co_await std::move(search);
        } catch (const std::exception& failure) {
            qDebug().noquote() << u"⚠️ [ChatDetail] jump paging failed: "_s + QString::fromUtf8(failure.what());
            found = false;
        }
        if (cancelled())
            co_return;
        setJumping(false);
        if (!found) {
            SnackBarOverlay::show(this, kNotFound, SnackBarOverlay::kDefaultDurationMs);
            co_return;
        }
        auto frame = QCoro::sleepFor(0ms);
        co_await std::move(frame);
        if (cancelled())
            co_return;
    } else if (d_->isJumping) {
        setJumping(false);
    }

    setJumping(true);
    const bool found = scrollRowIntoView(eventId);
    if (cancelled())
        co_return;
    setJumping(false);
    if (found)
        flashMessage(eventId, searchQuery);
    else
        SnackBarOverlay::show(this, kNotFound, SnackBarOverlay::kDefaultDurationMs);
}

QCoro::Task<bool> ChatMessageList::loadPageForJump(QPointer<ChatMessageList> self, std::function<bool()> cancelled,
    QString room)
{
    for (int step = 0; step < kLoaderWaitSteps; ++step) {
        if (!self || !self->d_->isLoadingOlder || cancelled())
            break;
        auto wait = QCoro::sleepFor(50ms);
        co_await std::move(wait);
    }
    if (!self || cancelled() || self->d_->isLoadingOlder)
        co_return false;
    auto pending = self->d_->access.loadMoreMessages(room);
    const bool loaded = co_await std::move(pending);
    auto turn = QCoro::sleepFor(0ms);
    co_await std::move(turn);
    co_return loaded;
}

// The view knows every row's place (measured or estimated), so the row is placed directly; the view measures
// what lies around it until the place holds.
bool ChatMessageList::scrollRowIntoView(const QString& eventId)
{
    const int row = d_->model->rowOf(eventId);
    if (row < 0)
        return false;
    d_->stack->setCurrentWidget(d_->view);
    d_->view->stopAnimation();
    return d_->view->placeRow(row, kJumpAlignment, kJumpSteps);
}

bool ChatMessageList::isJumping() const
{
    return d_->isJumping;
}

bool ChatMessageList::isLoadingOlder() const
{
    return d_->isLoadingOlder;
}

bool ChatMessageList::showJumpToLatest() const
{
    return d_->showJumpToLatest;
}

int ChatMessageList::newMessagesBelow() const
{
    return d_->newMessagesBelow;
}

const std::optional<ThreadReplyNotice>& ChatMessageList::threadReplyNotice() const
{
    return d_->threadReplyNotice;
}

void ChatMessageList::dismissThreadReplyNotice()
{
    d_->threadReplyNoticeTimer.stop();
    d_->threadReplyNotice.reset();
    updateOverlays();
}

std::optional<QString> ChatMessageList::highlightedMessageId() const
{
    return d_->highlightedMessageId;
}

qreal ChatMessageList::scrollOffset() const
{
    return d_->view->offset();
}

QAbstractItemView* ChatMessageList::view() const
{
    return d_->view;
}

void ChatMessageList::updateOverlays()
{
    d_->jumpButton->setCount(d_->newMessagesBelow);
    d_->jumpButton->setVisible(d_->showJumpToLatest);
    d_->pill->setVisible(d_->threadReplyNotice.has_value());
    if (d_->threadReplyNotice)
        d_->pill->setLabel(d_->threadReplyNotice->label());
    placeOverlays();
}

void ChatMessageList::placeOverlays()
{
    const QSize button = d_->jumpButton->sizeHint();
    d_->jumpButton->setGeometry(width() - 20 - button.width(), height() - 20 - button.height(), button.width(),
        button.height());
    d_->jumpButton->raise();
    const int pillBottom = d_->showJumpToLatest ? 75 : 20;
    const int pillHeight = qMax(48, d_->pill->sizeHint().height());
    d_->pill->setGeometry(16, height() - pillBottom - pillHeight, qMax(0, width() - 32), pillHeight);
    d_->pill->raise();
}

void ChatMessageList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

} // namespace zv
