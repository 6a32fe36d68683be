#include "features/right_pane/web_right_detail_pane.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/threads/open_thread_registry.h"
#include "core/matrix/threads/thread_providers.h"
#include "core/theme/app_colors.h"
#include "features/right_pane/pane_pinned_view.h"
#include "features/right_pane/pane_thread_composer.h"
#include "features/right_pane/pane_thread_composer_state.h"
#include "features/right_pane/pane_thread_conversation.h"
#include "features/right_pane/right_pane_glyphs.h"
#include "features/right_pane/right_pane_room_access.h"
#include "features/right_pane/thread_pane_texts.h"
#include "features/thread_list/thread_list_model.h"
#include "features/thread_list/thread_list_pages.h"
#include "features/thread_list/thread_list_rows.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/message_search_results.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The header's title cut to the label's width (at least 40 px); the whole text stays in its "fullText".
void fitTitle(QLabel* title)
{
    const QString full = title->property("fullText").toString();
    title->setText(title->fontMetrics().elidedText(full, Qt::ElideRight, qMax(40, title->width())));
}

QLabel* plain(const QString& text, int weight, double size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(WidgetTheme::font(weight, size));
    return label;
}

void paint(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QString sourceOf(const QString& filter)
{
    return filter == u"my"_s ? u"my"_s : u"all"_s;
}

char16_t tabGlyph(RightPanelTab tab)
{
    switch (tab) {
    case RightPanelTab::threads: return panegl::forum;
    case RightPanelTab::roomInfo: return panegl::info;
    case RightPanelTab::pinned: return panegl::pin;
    case RightPanelTab::search: return panegl::search;
    }
    return panegl::forum;
}

} // namespace

WebRightDetailPane::WebRightDetailPane(Dependencies dependencies, RightPaneInputs inputs,
    WebWorkspaceController& controller, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)), inputs_(std::move(inputs)), controller_(&controller)
{
    setObjectName(u"WebRightDetailPane"_s);
    PaneThreadComposerState::Dependencies composerDeps;
    composerDeps.sends = deps_.sends;
    composerDeps.clock = deps_.clock.get();
    std::shared_ptr<ThreadViewAccess> threads = deps_.threads;
    composerDeps.captureIntent = [threads](const QString& roomId) -> PaneThreadComposerState::SendIntent {
        if (!threads)
            return {};
        return threads->captureMediaIntent(roomId);
    };
    composer_ = std::make_unique<PaneThreadComposerState>(std::move(composerDeps), inputs_.roomId);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    rule_ = new QFrame(this);
    rule_->setFixedHeight(1);
    rule_->setObjectName(u"right_pane_rule"_s);
    rule_->setAutoFillBackground(true);
    column->addWidget(rule_);
    content_ = new QStackedWidget(this);
    column->addWidget(content_, 1);

    buildThreadsList();
    if (deps_.threads) {
        connect(deps_.threads.get(), &ThreadViewAccess::timelineChanged, this, &WebRightDetailPane::onTimelineChanged);
        if (deps_.threads->roomServiceExists())
            deps_.threads->watchTimeline(inputs_.roomId);
    }
    if (deps_.providers) {
        const auto follow = [this](const platform::state::ProviderBase& provider) {
            try {
                follows_.push_back(deps_.providers->listen(provider, [this] { rebuild(); }));
            } catch (const std::exception& error) {
                qWarning().noquote() << u"⚠️ Right pane: "_s + QString::fromUtf8(error.what());
            }
        };
        follow(threadSummariesProvider(inputs_.roomId));
        follow(threadProjectionsProvider(inputs_.roomId));
        follow(unreadThreadCountProvider(inputs_.roomId));
    }
    new ThemeChangeWatcher(this, [this] { applyTheme(); });
    followController();
    applyTheme();
    applyRequest(true);
}

WebRightDetailPane::~WebRightDetailPane()
{
    *alive_ = false;
    OpenThreadRegistry::setPaneThread(inputs_.roomId, std::nullopt);
    follows_.clear();
    composer_->reset();
    // The tabs' widgets hold the composer's text controller: they go before it does.
    delete content_;
    content_ = nullptr;
    conversation_ = nullptr;
}

QDateTime WebRightDetailPane::now() const
{
    return deps_.clock ? deps_.clock->now() : QDateTime::currentDateTime();
}

L10n::Language WebRightDetailPane::language() const
{
    if (deps_.providers) {
        try {
            if (const L10n* l10n = deps_.providers->read(l10nProvider))
                return l10n->language();
        } catch (...) {
        }
    }
    return L10n::Language::vi;
}

// -- building --

void WebRightDetailPane::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(u"right_pane_header"_s);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* back = new GlyphButton(panegl::back, u"Trở lại danh sách luồng"_s, header, 20);
    back->setObjectName(u"right_pane_back"_s);
    connect(back, &QAbstractButton::clicked, this, &WebRightDetailPane::backToThreadList);
    back_ = back;
    row->addWidget(back_);
    icon_ = new QLabel(header);
    row->addWidget(icon_);
    title_ = plain(QString(), 700, 15, header);
    title_->setObjectName(u"right_pane_title"_s);
    title_->setMinimumWidth(40);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->installEventFilter(this);
    row->addWidget(title_, 1);
    badge_ = plain(QString(), 700, 11, header);
    badge_->setObjectName(u"right_pane_badge"_s);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumWidth(20);
    badge_->setAttribute(Qt::WA_StyledBackground);
    badge_->setFixedHeight(18);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    auto* markAll = new GlyphButton(panegl::doneAll, u"Đánh dấu tất cả luồng đã đọc"_s, header, 20);
    markAll->setObjectName(u"right_pane_mark_all"_s);
    connect(markAll, &QAbstractButton::clicked, this, [this] { markAllThreadsRead(); });
    markAll_ = markAll;
    row->addWidget(markAll_);
    auto* close = new GlyphButton(panegl::close, u"Đóng"_s, header, 20);
    close->setObjectName(u"right_pane_close"_s);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (inputs_.onClose)
            inputs_.onClose();
    });
    close_ = close;
    row->addWidget(close_);
    column->addLayout(row);

    filterRow_ = new QWidget(header);
    auto* filterLine = new QHBoxLayout(filterRow_);
    filterLine->setContentsMargins(8, 0, 0, 0);
    filterIcon_ = new QLabel(filterRow_);
    filterLine->addWidget(filterIcon_);
    showLabel_ = plain(u"Show: "_s, 400, 12, filterRow_);
    filterLine->addWidget(showLabel_);
    filterBox_ = new QComboBox(filterRow_);
    filterBox_->setObjectName(u"right_pane_filter"_s);
    filterBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filterBox_->setFont(WidgetTheme::font(500, 12));
    filterBox_->addItem(u"All threads"_s, u"all"_s);
    filterBox_->addItem(u"Unread (đã tải)"_s, u"unread"_s);
    filterBox_->addItem(u"My threads (phân trang)"_s, u"my"_s);
    connect(filterBox_, &QComboBox::activated, this, [this](int index) {
        selectThreadFilter(filterBox_->itemData(index).toString());
    });
    filterLine->addWidget(filterBox_);
    filterLine->addStretch(1);
    column->addWidget(filterRow_);
    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

void WebRightDetailPane::buildThreadsList()
{
    const AppThemeData theme = WidgetTheme::of(this);
    threadsPage_ = new QWidget(content_);
    auto* column = new QVBoxLayout(threadsPage_);
    column->setContentsMargins(0, 0, 0, 0);
    threadsBody_ = new QStackedWidget(threadsPage_);
    column->addWidget(threadsBody_);

    auto* spinnerPage = new QWidget(threadsBody_);
    auto* spinnerColumn = new QVBoxLayout(spinnerPage);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(new BusySpinner(22, AppColors::primaryOf(theme), spinnerPage), 0, Qt::AlignHCenter);
    spinnerColumn->addStretch(1);
    threadsBody_->addWidget(spinnerPage);

    avatars_ = new ListAvatarPainter(this);
    model_ = new ThreadListModel(this);
    ThreadListDelegate* delegate = nullptr;
    list_ = createThreadList(*model_, *avatars_, &delegate, threadsBody_);
    list_->setObjectName(u"right_pane_thread_list"_s);
    connect(delegate, &ThreadListDelegate::cardClicked, this, &WebRightDetailPane::openThreadFromList);
    connect(delegate, &ThreadListDelegate::unreadMarkClicked, this, [this](const QString& root) { markThreadRead(root); });
    connect(delegate, &ThreadListDelegate::loadMoreClicked, this, [this] { fetchThreads(true); });
    threadsBody_->addWidget(list_);

    emptyState_ = new QWidget(threadsBody_);
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setContentsMargins(24, 24, 24, 24);
    empty->setSpacing(10);
    empty->addStretch(1);
    emptyIcon_ = new QLabel(emptyState_);
    empty->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    emptyTitle_ = plain(QString(), 600, 15, emptyState_);
    emptyTitle_->setObjectName(u"right_pane_empty_title"_s);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyTitle_->setWordWrap(true);
    empty->addWidget(emptyTitle_);
    emptyHint_ = plain(QString(), 400, 13, emptyState_);
    emptyHint_->setObjectName(u"right_pane_empty_hint"_s);
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    empty->addWidget(emptyHint_);
    emptySpinner_ = new BusySpinner(18, AppColors::primaryOf(theme), emptyState_);
    empty->addWidget(emptySpinner_, 0, Qt::AlignHCenter);
    auto* loadMore = new QPushButton(glyphIcon(panegl::history, AppColors::primaryOf(theme), 18),
        u"Tải thêm luồng cũ hơn"_s, emptyState_);
    loadMore->setObjectName(u"right_pane_empty_load_more"_s);
    loadMore->setFlat(true);
    connect(loadMore, &QPushButton::clicked, this, [this] { fetchThreads(true); });
    emptyLoadMore_ = loadMore;
    empty->addWidget(emptyLoadMore_, 0, Qt::AlignHCenter);
    empty->addStretch(2);
    threadsBody_->addWidget(emptyState_);
    content_->addWidget(threadsPage_);

    PaneThreadConversation::Sources sources;
    sources.threads = deps_.threads;
    sources.actions = deps_.actions;
    sources.messageServices = deps_.messageServices;
    sources.rawRoots = [this]() -> const std::vector<nlohmann::json>& { return threads_; };
    std::shared_ptr<RightPaneRoomAccess> room = deps_.room;
    sources.senderIdentity = [room](const QString& roomId, const QString& userId) {
        return room ? room->senderIdentity(roomId, userId)
                    : std::pair<QString, std::optional<QString>>{QString(), std::nullopt};
    };
    sources.now = [this] { return now(); };
    sources.language = [this] { return language(); };
    sources.openForward = deps_.openForward;
    sources.createTask = deps_.createTask;
    sources.openProfile = deps_.openProfile;
    conversation_ = new PaneThreadConversation(std::move(sources), *composer_, content_);
    if (deps_.pickImage)
        conversation_->composer()->setPickImage(deps_.pickImage);
    connect(conversation_, &PaneThreadConversation::retryRequested, this, [this] {
        if (activeThreadRootId_)
            retryThreadReplies(*activeThreadRootId_);
    });
    connect(conversation_, &PaneThreadConversation::loadOlderRequested, this, [this] {
        if (activeThreadRootId_)
            loadOlderThreadReplies(*activeThreadRootId_);
    });
    connect(composer_.get(), &PaneThreadComposerState::changed, this, [this] { bindDraft(); });
    content_->addWidget(conversation_);
}

QWidget* WebRightDetailPane::buildSearchView()
{
    const AppThemeData theme = WidgetTheme::of(this);
    searchPage_ = new QWidget(content_);
    auto* column = new QVBoxLayout(searchPage_);
    column->setContentsMargins(12, 10, 12, 0);
    column->setSpacing(8);
    searchField_ = new QLineEdit(searchPage_);
    searchField_->setObjectName(u"right_pane_search"_s);
    searchField_->setPlaceholderText(u"Tìm kiếm trong cuộc trò chuyện..."_s);
    searchField_->addAction(glyphIcon(panegl::search, AppColors::textSecondary(theme), 18), QLineEdit::LeadingPosition);
    searchField_->setFont(WidgetTheme::font(400, 14));
    searchField_->setText(searchQuery_);
    column->addWidget(searchField_);
    MessageSearchResults::Options options;
    options.query = searchQuery_;
    options.roomId = inputs_.roomId;
    options.limit = 30;
    options.onSelect = [this](const MessageSearchHit& hit) { selectSearchHit(hit); };
    searchResults_ = new MessageSearchResults(*deps_.providers, std::move(options), searchPage_);
    searchResults_->setObjectName(u"room-search-"_s + inputs_.roomId);
    column->addWidget(searchResults_, 1);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchQuery_ = text.trimmed();
        searchResults_->setQuery(searchQuery_);
    });
    content_->addWidget(searchPage_);
    return searchPage_;
}

// -- following the workspace --

void WebRightDetailPane::followController()
{
    if (!controller_)
        return;
    connect(controller_, &WebWorkspaceController::rightPaneChanged, this, [this] {
        if (controller_ && controller_->selectedRoomId() == inputs_.roomId && controller_->rightTab())
            applyRequest(false);
    });
}

void WebRightDetailPane::applyRequest(bool first)
{
    const RightPanelTab previousTab = tab_;
    const std::optional<QString> previousRoot = requestRootId_;
    const std::optional<QString> previousFocus = requestFocusId_;
    const std::optional<QString> previousQuery = requestQuery_;
    if (controller_) {
        tab_ = controller_->rightTab().value_or(RightPanelTab::threads);
        requestRootId_ = controller_->threadRootId();
        requestFocusId_ = controller_->threadFocusEventId();
        requestQuery_ = controller_->threadHighlightQuery();
    }
    if (first) {
        activeThreadRootId_ = requestRootId_;
        activeThreadRoomId_ = requestRootId_ ? std::optional<QString>(inputs_.roomId) : std::nullopt;
        threadFocusEventId_ = requestFocusId_;
        threadHighlightQuery_ = requestQuery_;
        composer_->setActiveThread(activeThreadRoomId_, activeThreadRootId_);
        fetchThreads();
        if (requestRootId_ && !requestRootId_->isEmpty()) {
            const QString root = *requestRootId_;
            ensureThreadRepliesLoaded(root);
            QPointer<WebRightDetailPane> self(this);
            QTimer::singleShot(0, this, [self, root] {
                if (self && self->activeThreadRootId_ == root && self->deps_.providers)
                    markThreadOpened(*self->deps_.providers, self->inputs_.roomId, root);
            });
        }
        rebuild();
        return;
    }
    if (requestRootId_ != previousRoot)
        resetThreadComposer();
    const bool requestChanged = requestRootId_ != previousRoot || requestFocusId_ != previousFocus
        || requestQuery_ != previousQuery;
    if (requestChanged && requestRootId_) {
        activeThreadRoomId_ = inputs_.roomId;
        activeThreadRootId_ = requestRootId_;
        threadFocusEventId_ = requestFocusId_;
        threadHighlightQuery_ = requestQuery_;
        composer_->setActiveThread(activeThreadRoomId_, activeThreadRootId_);
        ensureThreadRepliesLoaded(*requestRootId_);
    }
    if (tab_ != previousTab && tab_ == RightPanelTab::threads) {
        threadsNextBatch_.reset();
        threadsHasMore_ = true;
        fetchThreads();
    }
    rebuild();
}

void WebRightDetailPane::resetThreadComposer()
{
    composer_->reset();
    composer_->setActiveThread(activeThreadRoomId_, activeThreadRootId_);
}

void WebRightDetailPane::backToThreadList()
{
    activeThreadRoomId_.reset();
    activeThreadRootId_.reset();
    threadFocusEventId_.reset();
    threadHighlightQuery_.reset();
    resetThreadComposer();
    rebuild();
}

// -- rebuilding --

void WebRightDetailPane::rebuild()
{
    OpenThreadRegistry::setPaneThread(inputs_.roomId,
        tab_ == RightPanelTab::threads ? activeThreadRootId_ : std::nullopt);
    bindDraft();
    if (deps_.providers) {
        try {
            unreadCount_ = deps_.providers->read(unreadThreadCountProvider(inputs_.roomId));
        } catch (...) {
            unreadCount_ = 0;
        }
    }
    rebuildHeader();
    rebuildTabContent();
    emit rebuilt();
}

QString WebRightDetailPane::headerTitleText() const
{
    switch (tab_) {
    case RightPanelTab::threads:
        if (activeThreadRootId_)
            return u"Thread"_s;
        return unreadCount_ < 1 ? u"Threads"_s : u"Threads · "_s + QString::number(unreadCount_) + u" mới"_s;
    case RightPanelTab::search:
        return u"Tìm kiếm trong phòng"_s;
    case RightPanelTab::pinned:
        return u"Tin nhắn đã ghim"_s;
    case RightPanelTab::roomInfo:
        return deps_.room && deps_.room->isDirect(inputs_.roomId) ? u"Thông tin cuộc trò chuyện"_s
                                                                  : u"Thông tin phòng & Thành viên"_s;
    }
    return {};
}

void WebRightDetailPane::rebuildHeader()
{
    const bool threadsTab = tab_ == RightPanelTab::threads;
    const bool list = threadsTab && !activeThreadRootId_;
    const QString title = headerTitleText();
    title_->setProperty("fullText", title);
    fitTitle(title_);
    title_->setToolTip(title);
    back_->setVisible(threadsTab && activeThreadRootId_);
    icon_->setVisible(!threadsTab);
    if (!threadsTab)
        icon_->setPixmap(glyphIcon(tabGlyph(tab_), AppColors::primaryOf(WidgetTheme::of(this)), 20).pixmap(20, 20));
    badge_->setVisible(list && unreadCount_ >= 1);
    badge_->setText(unreadCount_ > 99 ? u"99+"_s : QString::number(unreadCount_));
    markAll_->setVisible(list && unreadCount_ >= 1);
    close_->setToolTip(threadsTab ? u"Đóng"_s : u"Đóng bảng chi tiết"_s);
    filterRow_->setVisible(list);
    const int index = filterBox_->findData(threadFilter_);
    if (index >= 0 && filterBox_->currentIndex() != index)
        filterBox_->setCurrentIndex(index);
    filterBox_->setItemText(1, unreadCount_ >= 1 ? u"Unread (đã tải)  "_s + QString::number(unreadCount_)
                                                 : u"Unread (đã tải)"_s);
}

void WebRightDetailPane::rebuildTabContent()
{
    switch (tab_) {
    case RightPanelTab::threads:
        if (!activeThreadRootId_) {
            rebuildThreadList();
            content_->setCurrentWidget(threadsPage_);
        } else if (threadFocusEventId_) {
            const QString key = inputs_.roomId + u'-' + *activeThreadRootId_;
            ThreadViewScreen::Arguments arguments{inputs_.roomId, *activeThreadRootId_, threadFocusEventId_,
                                                  threadHighlightQuery_, true};
            if (auto* screen = qobject_cast<ThreadViewScreen*>(focused_); screen && focusedKey_ == key
                && (screen->arguments().targetEventId != arguments.targetEventId
                    || screen->arguments().searchQuery != arguments.searchQuery))
                screen->setArguments(arguments);
            if (!focused_ || focusedKey_ != key) {
                delete focused_;
                focused_ = nullptr;
                if (deps_.focusedThread)
                    focused_ = deps_.focusedThread(arguments, content_);
                if (!focused_)
                    focused_ = new QWidget(content_);
                focusedKey_ = key;
                content_->addWidget(focused_);
            }
            content_->setCurrentWidget(focused_);
        } else {
            conversation_->setThread(inputs_.roomId, *activeThreadRootId_);
            conversation_->refresh(threadRepliesLoading(), threadRepliesFailed_.contains(*activeThreadRootId_));
            content_->setCurrentWidget(conversation_);
        }
        break;
    case RightPanelTab::roomInfo:
        if (!roomInfo_) {
            roomInfo_ = deps_.roomInfoTab ? deps_.roomInfoTab(inputs_.roomId, content_) : nullptr;
            if (!roomInfo_)
                roomInfo_ = new QWidget(content_);
            roomInfo_->setObjectName(roomInfo_->objectName().isEmpty() ? u"right_pane_room_info"_s
                                                                       : roomInfo_->objectName());
            content_->addWidget(roomInfo_);
        }
        content_->setCurrentWidget(roomInfo_);
        break;
    case RightPanelTab::pinned:
        if (!pinned_) {
            PanePinnedView::Sources sources;
            sources.room = deps_.room;
            sources.threads = deps_.threads;
            std::shared_ptr<RoomServiceClock> clock = deps_.clock;
            sources.nowMs = [clock] {
                return clock ? clock->now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
            };
            platform::state::ProviderContainer* providers = deps_.providers;
            const QString roomId = inputs_.roomId;
            sources.jumpTo = [providers, roomId](const QString& eventId) {
                if (providers)
                    providers->read(chatJumpToEventProvider).set(JumpToEventTarget{roomId, eventId, std::nullopt, std::nullopt});
            };
            pinned_ = new PanePinnedView(std::move(sources), inputs_.roomId, content_);
            content_->addWidget(pinned_);
        }
        content_->setCurrentWidget(pinned_);
        break;
    case RightPanelTab::search:
        if (!searchPage_) {
            if (!deps_.providers) {
                searchPage_ = new QWidget(content_);
                content_->addWidget(searchPage_);
            } else {
                buildSearchView();
            }
        }
        content_->setCurrentWidget(searchPage_);
        break;
    }
}

std::pair<QString, QString> WebRightDetailPane::emptyTexts(const QString& filter, bool partial)
{
    const QString partialHint = u"Danh sách mới tải một phần; tải thêm để kiểm tra các luồng cũ hơn."_s;
    if (partial) {
        if (filter == u"unread"_s)
            return {u"Chưa có luồng chưa đọc trong phần đã tải"_s, partialHint};
        if (filter == u"my"_s)
            return {u"Chưa có luồng bạn tham gia trong phần đã tải"_s, partialHint};
        return {u"Không có luồng thảo luận nào"_s, partialHint};
    }
    if (filter == u"unread"_s)
        return {u"Không có luồng chưa đọc"_s, u"Không còn luồng chưa đọc trong danh sách hiện có."_s};
    if (filter == u"my"_s)
        return {u"Bạn chưa tham gia luồng nào"_s,
                u"Hãy phản hồi vào một luồng hoặc bắt đầu luồng mới để theo dõi tại đây."_s};
    return {u"Không có luồng thảo luận nào"_s,
            u"Phòng này chưa có luồng thảo luận riêng biệt (Threads). Bạn có thể mở luồng bằng cách nhấn chuột phải vào tin nhắn."_s};
}

void WebRightDetailPane::rebuildThreadList()
{
    if (deps_.room && !deps_.room->roomExists(inputs_.roomId) && deps_.threads && deps_.threads->roomServiceExists()) {
        emptyTitle_->setText(u"Không tìm thấy phòng"_s);
        emptyHint_->clear();
        emptySpinner_->hide();
        emptyLoadMore_->hide();
        threadsBody_->setCurrentWidget(emptyState_);
        return;
    }
    std::vector<ThreadProjection> projections;
    std::vector<ThreadSummary> summaries;
    if (deps_.providers) {
        try {
            projections = deps_.providers->read(threadProjectionsProvider(inputs_.roomId));
            summaries = deps_.providers->read(threadSummariesProvider(inputs_.roomId));
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Right pane threads: "_s + QString::fromUtf8(error.what());
        }
    }
    const ThreadFilter filter = threadFilter_ == u"unread"_s ? ThreadFilter::unread
        : threadFilter_ == u"my"_s                           ? ThreadFilter::participating
                                                             : ThreadFilter::all;
    const std::vector<ThreadInfo> rows = buildThreadRows(projections, summaries, QString(), filter);
    QHash<QString, std::optional<QString>> statuses;
    for (const ThreadProjection& projection : projections) {
        if (!projection.senderMembership)
            continue;
        const QString membership = *projection.senderMembership;
        if (membership == u"deactivated"_s)
            statuses.insert(projection.rootEventId, u"Đã khóa"_s);
        else if (membership == u"leave"_s)
            statuses.insert(projection.rootEventId, u"Đã rời phòng"_s);
        else if (membership == u"ban"_s)
            statuses.insert(projection.rootEventId, u"Đã bị chặn"_s);
    }
    const QDateTime current = now();
    const L10n::Language lang = language();
    const AppThemeData theme = WidgetTheme::of(this);
    std::vector<ThreadListCard> cards;
    cards.reserve(rows.size());
    for (const ThreadInfo& row : rows) {
        ThreadInfo info = row;
        if (info.rootSenderName.isEmpty())
            info.rootSenderName = u"Thành viên"_s;
        QDateTime latest = info.latestActivityTime.isValid() ? info.latestActivityTime : info.rootTime;
        if (!latest.isValid())
            latest = QDateTime::fromMSecsSinceEpoch(0);
        ThreadListCard card{info, statuses.value(info.threadRootId), formatThreadListItemDate(latest, current, lang)};
        card.senderInactive = statuses.contains(info.threadRootId);
        card.nameColor = threadUserColor(info.rootSenderName, theme);
        cards.push_back(std::move(card));
    }
    const bool showMore = threadsHasMore_ && threadsNextBatch_.has_value();
    ThreadListModel::Trailer trailer = ThreadListModel::Trailer::none;
    if (showMore)
        trailer = threadsLoadingMore_ ? ThreadListModel::Trailer::loadingMore : ThreadListModel::Trailer::loadMoreButton;
    const bool none = cards.empty();
    model_->setCards(std::move(cards), trailer);
    if (threadsLoading_ && none) {
        threadsBody_->setCurrentIndex(0);
        return;
    }
    if (!none) {
        threadsBody_->setCurrentWidget(list_);
        return;
    }
    const bool partial = showMore || (threadFilter_ != u"all"_s && !threads_.empty());
    const auto [title, hint] = emptyTexts(threadFilter_, partial);
    emptyTitle_->setText(title);
    emptyHint_->setText(hint);
    emptySpinner_->setVisible(showMore && threadsLoadingMore_);
    emptyLoadMore_->setVisible(showMore && !threadsLoadingMore_);
    threadsBody_->setCurrentWidget(emptyState_);
}

QWidget* WebRightDetailPane::currentContent() const
{
    return content_->currentWidget();
}

void WebRightDetailPane::bindDraft()
{
    if (!composer_->needsDraft() || !deps_.threads || !deps_.threads->roomServiceExists())
        return;
    const QString roomId = *composer_->activeRoomId();
    const QString rootId = *composer_->activeRootId();
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<ThreadViewAccess> threads = deps_.threads;
    // Set before binding: a draft restored while binding must find the session in place.
    composer_->setDraft(nullptr, roomId, rootId);
    std::shared_ptr<ThreadReplyDraft> draft = threads->bindDraft({
        .controller = composer_->controller(),
        .isMounted = [alive] { return !alive.expired(); },
        .isCurrentTarget = [this, alive, roomId, rootId] {
            return !alive.expired() && inputs_.roomId == roomId && activeThreadRootId_ == rootId;
        },
        .messages = [threads, alive, roomId] {
            return alive.expired() ? std::vector<TimelineMessage>{} : threads->timelineState(roomId).messages;
        },
        .onReplyRestored = [this, alive](std::optional<TimelineMessage> message) {
            if (!alive.expired())
                composer_->restoreReply(std::move(message));
        },
        .roomId = roomId,
        .threadRootId = rootId,
    });
    composer_->setDraft(std::move(draft), roomId, rootId);
}

void WebRightDetailPane::onTimelineChanged(const QString& roomId)
{
    if (roomId != inputs_.roomId)
        return;
    rebuild();
    if (tab_ == RightPanelTab::threads && activeThreadRootId_ && !activeThreadRootId_->isEmpty() && !threadFocusEventId_
        && deps_.threads && !deps_.threads->timelineState(roomId).isLoading && conversation_->isAtEnd()
        && deps_.providers)
        refreshOpenThreadReceipt(*deps_.providers, inputs_.roomId, *activeThreadRootId_);
}

// -- thread list --

QCoro::Task<void> WebRightDetailPane::fetchThreads(bool loadMore)
{
    if (tab_ != RightPanelTab::threads)
        co_return;
    std::optional<QString> from;
    if (loadMore) {
        if (threadsLoadingMore_ || !threadsHasMore_ || !threadsNextBatch_)
            co_return;
        threadsLoading_ = false;
        threadsLoadingMore_ = true;
        from = threadsNextBatch_;
    } else {
        threadsLoading_ = true;
        threads_.clear();
        threadsNextBatch_.reset();
        threadsHasMore_ = true;
    }
    const QString roomId = inputs_.roomId;
    const quint64 generation = ++threadListGeneration_;
    rebuild();
    const std::shared_ptr<bool> alive = alive_;
    QPointer<WebRightDetailPane> self(this);
    const bool participatedOnly = threadFilter_ == u"my"_s;
    ThreadListPages* pages = nullptr;
    if (deps_.providers)
        pages = deps_.providers->read(threadListPagesProvider);
    MatrixThreadsPage page;
    bool failed = false;
    try {
        if (!pages)
            throw std::runtime_error("Matrix room service not initialized");
        QCoro::Task<MatrixThreadsPage> fetching = pages->fetchRoomThreadProjectionPage(roomId, from, participatedOnly);
        page = co_await std::move(fetching);
    } catch (const std::exception& error) {
        failed = true;
        qDebug().noquote() << u"⚠️ Error fetching threads: "_s + QString::fromUtf8(error.what());
    }
    if (!*alive || !self || self->inputs_.roomId != roomId || self->threadListGeneration_ != generation)
        co_return;
    if (!failed) {
        if (ThreadListPages* current = self->deps_.providers->read(threadListPagesProvider))
            resolvePageSenders(*current, roomId, page);
        self->deps_.providers->invalidate(threadProjectionsProvider(roomId));
        self->deps_.providers->invalidate(threadSummariesProvider(roomId));
        if (loadMore)
            self->threads_.insert(self->threads_.end(), page.threads.begin(), page.threads.end());
        else
            self->threads_ = page.threads;
        self->threadsNextBatch_ = page.nextBatch;
        self->threadsHasMore_ = page.nextBatch.has_value() && !page.threads.empty();
    }
    self->threadsLoading_ = false;
    self->threadsLoadingMore_ = false;
    self->rebuild();
}

void WebRightDetailPane::selectThreadFilter(const QString& filter)
{
    const QString oldSource = sourceOf(threadFilter_);
    threadsNextBatchBySource_.insert(oldSource, threadsNextBatch_);
    threadsBySource_.insert(oldSource, threads_);
    const QString newSource = sourceOf(filter);
    const bool saved = threadsBySource_.contains(newSource);
    threadFilter_ = filter;
    ++threadListGeneration_;
    threadsLoading_ = false;
    threadsLoadingMore_ = false;
    threads_ = threadsBySource_.value(newSource);
    threadsNextBatch_ = threadsNextBatchBySource_.value(newSource);
    threadsHasMore_ = threadsNextBatch_.has_value();
    rebuild();
    if (!saved)
        fetchThreads();
}

void WebRightDetailPane::openThreadFromList(const QString& rootId)
{
    activeThreadRoomId_ = inputs_.roomId;
    activeThreadRootId_ = rootId;
    threadFocusEventId_.reset();
    threadHighlightQuery_.reset();
    resetThreadComposer();
    ensureThreadRepliesLoaded(rootId);
    rebuild();
    QPointer<WebRightDetailPane> self(this);
    QTimer::singleShot(0, this, [self, rootId] {
        if (self && self->activeThreadRootId_ == rootId && self->deps_.providers)
            markThreadOpened(*self->deps_.providers, self->inputs_.roomId, rootId);
    });
}

QCoro::Task<void> WebRightDetailPane::markThreadRead(QString rootId)
{
    if (!deps_.providers)
        co_return;
    co_await markThreadOpened(*deps_.providers, inputs_.roomId, rootId);
}

QCoro::Task<void> WebRightDetailPane::markAllThreadsRead()
{
    if (!deps_.providers)
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    QPointer<WebRightDetailPane> self(this);
    const int marked = co_await markAllThreadsOpened(*deps_.providers, inputs_.roomId);
    if (*alive && self)
        SnackBarOverlay::show(self->window(),
            u"✓ Đã đánh dấu "_s + QString::number(marked) + u" luồng thảo luận là đã đọc"_s, 2000);
}

// -- open thread --

bool WebRightDetailPane::threadRepliesLoading() const
{
    return threadRepliesLoadingRoot_.has_value() && threadRepliesLoadingRoot_ == activeThreadRootId_;
}

QCoro::Task<void> WebRightDetailPane::ensureThreadRepliesLoaded(QString rootId)
{
    if (threadRepliesRequested_.contains(rootId))
        co_return;
    threadRepliesRequested_.insert(rootId);
    const QString roomId = inputs_.roomId;
    const quint64 generation = threadRepliesGeneration_;
    std::shared_ptr<ThreadViewAccess> threads = deps_.threads;
    qint64 session = 0;
    if (threads)
        session = threads->sessionGeneration();
    threadRepliesLoadingRoot_ = rootId;
    threadRepliesFailed_.remove(rootId);
    rebuild();
    const std::shared_ptr<bool> alive = alive_;
    QPointer<WebRightDetailPane> self(this);
    bool failed = true;
    try {
        if (threads && threads->roomServiceExists()) {
            QCoro::Task<bool> loading = threads->fetchThreadRepliesPage(roomId, rootId, false);
            const bool loaded = co_await std::move(loading);
            if (loaded)
                failed = threads->hasThreadRootFetchFailure(roomId, rootId);
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Thread replies: "_s + QString::fromUtf8(error.what());
    }
    if (!*alive || !self || self->inputs_.roomId != roomId || self->threadRepliesGeneration_ != generation
        || (threads && threads->sessionGeneration() != session))
        co_return;
    if (self->threadRepliesLoadingRoot_ == rootId)
        self->threadRepliesLoadingRoot_.reset();
    if (failed) {
        self->threadRepliesFailed_.insert(rootId);
        self->threadRepliesRequested_.remove(rootId);
    }
    if (self->deps_.providers) {
        self->deps_.providers->invalidate(threadProjectionsProvider(roomId));
        self->deps_.providers->invalidate(threadSummariesProvider(roomId));
    }
    self->rebuild();
}

QCoro::Task<void> WebRightDetailPane::loadOlderThreadReplies(QString rootId)
{
    if (threadRepliesLoading() || activeThreadRootId_ != rootId)
        co_return;
    std::shared_ptr<ThreadViewAccess> threads = deps_.threads;
    if (!threads || !threads->roomServiceExists())
        co_return;
    const QString roomId = inputs_.roomId;
    const quint64 repliesGeneration = threadRepliesGeneration_;
    const int composerGeneration = composer_->generation();
    const qint64 session = threads->sessionGeneration();
    if (!threads->threadRepliesNextBatch(roomId, rootId))
        co_return;
    threadRepliesLoadingRoot_ = rootId;
    rebuild();
    const std::shared_ptr<bool> alive = alive_;
    QPointer<WebRightDetailPane> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> loading = threads->fetchThreadRepliesPage(roomId, rootId, true);
        co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || !self)
        co_return;
    if (self->inputs_.roomId == roomId && self->activeThreadRootId_ == rootId
        && self->threadRepliesGeneration_ == repliesGeneration && self->composer_->generation() == composerGeneration
        && threads->sessionGeneration() == session) {
        if (self->deps_.providers) {
            self->deps_.providers->invalidate(threadProjectionsProvider(roomId));
            self->deps_.providers->invalidate(threadSummariesProvider(roomId));
        }
        self->threadRepliesLoadingRoot_.reset();
        self->rebuild();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void WebRightDetailPane::retryThreadReplies(const QString& rootId)
{
    threadRepliesRequested_.remove(rootId);
    ensureThreadRepliesLoaded(rootId);
}

// -- search --

void WebRightDetailPane::selectSearchHit(const MessageSearchHit& hit)
{
    if (!hit.threadRootId) {
        if (deps_.providers)
            deps_.providers->read(chatJumpToEventProvider)
                .set(JumpToEventTarget{hit.roomId, hit.eventId, std::nullopt, searchQuery_});
        return;
    }
    if (activeThreadRoomId_ != hit.roomId || activeThreadRootId_ != hit.threadRootId) {
        activeThreadRoomId_ = hit.roomId;
        activeThreadRootId_ = hit.threadRootId;
        resetThreadComposer();
    }
    threadFocusEventId_ = hit.eventId;
    threadHighlightQuery_ = searchQuery_;
    ensureThreadRepliesLoaded(*hit.threadRootId);
    if (inputs_.onTabChanged)
        inputs_.onTabChanged(RightPanelTab::threads);
    if (tab_ != RightPanelTab::threads) {
        tab_ = RightPanelTab::threads;
        rebuild();
    }
}

void WebRightDetailPane::applyTheme()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor secondary = AppColors::textSecondary(theme);
    paint(title_, AppColors::textPrimary(theme));
    paint(showLabel_, secondary);
    paint(emptyTitle_, AppColors::textPrimary(theme));
    paint(emptyHint_, secondary);
    badge_->setStyleSheet(u"background: %1; color: white; border-radius: 9px; padding: 1px 6px;"_s.arg(primary.name()));
    filterIcon_->setPixmap(glyphIcon(panegl::filter, secondary, 16).pixmap(16, 16));
    QColor faint = secondary;
    faint.setAlphaF(0.5);
    emptyIcon_->setPixmap(glyphIcon(panegl::forum, faint, 56).pixmap(56, 56));
    filterBox_->setStyleSheet(u"QComboBox#right_pane_filter { background: %1; color: %2; border: 1px solid %3;"
                              " border-radius: 6px; padding: 2px 8px; min-height: 22px; }"
                              " QComboBox#right_pane_filter::drop-down { border: none; width: 18px; }"_s
                                  .arg(AppColors::surface(theme).name(), AppColors::textPrimary(theme).name(),
                                       AppColors::border(theme).name()));
    QPalette rulePalette = rule_->palette();
    rulePalette.setColor(QPalette::Window, AppColors::border(theme));
    rule_->setPalette(rulePalette);
    if (tab_ != RightPanelTab::threads)
        icon_->setPixmap(glyphIcon(tabGlyph(tab_), primary, 20).pixmap(20, 20));
}

void WebRightDetailPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && title_)
        applyTheme();
}

void WebRightDetailPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTitle(title_);
}

// The title is cut to the width its row gives it once the row is laid out, which is after the pane's own resize.
bool WebRightDetailPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == title_ && event->type() == QEvent::Resize)
        fitTitle(title_);
    return QWidget::eventFilter(watched, event);
}

void WebRightDetailPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppThemeData theme = WidgetTheme::of(this);
    painter.fillRect(rect(), AppColors::background(theme));
    painter.fillRect(QRect(0, 0, 1, height()), AppColors::border(theme));
}

} // namespace zv
