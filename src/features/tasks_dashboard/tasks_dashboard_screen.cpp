#include "features/tasks_dashboard/tasks_dashboard_screen.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/room_service.h"
#include "core/theme/app_colors.h"
#include "features/chat_cards/task_note_dialog.h"
#include "platform/router/router.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QAction>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The chips in their order, with the colour each is drawn in (none: the theme's primary colour).
struct ChipSpec
{
    TaskStatusFilter filter;
    QString label;
    std::optional<QColor> colour;
};

const std::array<ChipSpec, 4>& chipSpecs()
{
    static const std::array<ChipSpec, 4> specs{{
        {TaskStatusFilter::all, u"Tất cả"_s, std::nullopt},
        {TaskStatusFilter::pending, u"Chờ làm"_s, task_colours::blue},
        {TaskStatusFilter::overdue, u"Quá hạn"_s, task_colours::red},
        {TaskStatusFilter::completed, u"Đã xong"_s, task_colours::green},
    }};
    return specs;
}

const std::array<QString, kTaskDashboardTabCount> kTabLabels{u"Việc của tôi ("_s, u"Được giao ("_s,
    u"Tôi giao ("_s};

QString errorText(const std::exception& error)
{
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? u"Lỗi không xác định"_s : text;
}

// A column at most `maxWidth` wide, centred in a full-width row.
QWidget* centred(QWidget* content, int maxWidth, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(0);
    content->setParent(row);
    content->setMaximumWidth(maxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    layout->addWidget(content, 1);
    layout->addStretch(0);
    return row;
}

QString taskKey(const MatrixTask& task)
{
    return task.id.isEmpty() ? task.eventId : task.id;
}

bool hasRoom(const MatrixTask& task)
{
    return task.roomId && !task.roomId->isEmpty();
}

} // namespace

TasksDashboardScreen::TasksDashboardScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, QWidget* parent, std::function<QDateTime()> now)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); })
    , tasks_(std::make_shared<const std::vector<MatrixTask>>())
{
    setObjectName(u"TasksDashboardScreen"_s);
    build();
    restyle();
    try {
        follows_.push_back(providers_.listen(currentUserIdProvider, [this] { rebuild(); }));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [TasksDashboard] "_s + errorText(error);
    }
    rebuild();
}

void TasksDashboardScreen::build()
{
    // The window colour of the theme's palette, followed when the theme changes.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar: back at the start, the title centred over the content column.
    auto* bar = new QWidget(this);
    bar->setObjectName(u"tasksDashboardBar"_s);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 4);
    back_ = new GlyphButton(glyph::arrowBack, u"Quay lại"_s, bar, 22, 40);
    back_->setObjectName(u"tasksDashboardBack"_s);
    connect(back_, &QAbstractButton::clicked, this, &TasksDashboardScreen::goBack);
    barRow->addWidget(back_);
    auto* titleBox = new QWidget(bar);
    auto* titleRow = new QHBoxLayout(titleBox);
    titleRow->setContentsMargins(8, 0, 8, 0);
    titleRow->setSpacing(10);
    titleIcon_ = new QLabel(titleBox);
    titleRow->addWidget(titleIcon_);
    title_ = new QLabel(u"Quản lý Lịch & Nhiệm vụ"_s, titleBox);
    title_->setObjectName(u"tasksDashboardTitle"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(WidgetTheme::font(700, 18));
    titleRow->addWidget(title_, 1);
    barRow->addWidget(centred(titleBox, kMaxContentWidth, bar), 1);
    barRow->addSpacing(40);
    column->addWidget(bar);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(u"tasksDashboardTabs"_s);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    for (const QString& label : kTabLabels)
        tabs_->addTab(label + u"0)"_s);
    // In line with the search field and the cards below.
    auto* tabsBox = new QWidget(this);
    auto* tabsRow = new QHBoxLayout(tabsBox);
    tabsRow->setContentsMargins(16, 0, 16, 0);
    tabsRow->addWidget(tabs_);
    column->addWidget(centred(tabsBox, kMaxContentWidth, this));

    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 14, 16, 0);
    bodyColumn->setSpacing(12);
    search_ = new QLineEdit(body);
    search_->setObjectName(u"tasksDashboardSearch"_s);
    search_->setPlaceholderText(u"Tìm kiếm nhiệm vụ, người làm..."_s);
    search_->setMinimumHeight(40);
    searchIcon_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    clear_ = search_->addAction(QIcon(), QLineEdit::TrailingPosition);
    clear_->setObjectName(u"tasksDashboardClearSearch"_s);
    clear_->setToolTip(u"Xóa"_s);
    clear_->setVisible(false);
    connect(clear_, &QAction::triggered, this, [this] { search_->clear(); });
    connect(search_, &QLineEdit::textChanged, this, &TasksDashboardScreen::setSearchText);
    bodyColumn->addWidget(search_);

    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    for (const ChipSpec& spec : chipSpecs()) {
        auto* chip = new QPushButton(spec.label, body);
        chip->setObjectName(u"tasksFilter_"_s + taskStatusFilterValue(spec.filter));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        const TaskStatusFilter filter = spec.filter;
        connect(chip, &QPushButton::clicked, this, [this, filter] { setStatusFilter(filter); });
        chips_[static_cast<int>(spec.filter)] = chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    bodyColumn->addLayout(chipRow);
    divider_ = new QWidget(body);
    divider_->setFixedHeight(1);
    divider_->setAttribute(Qt::WA_StyledBackground, true);
    bodyColumn->addWidget(divider_);
    column->addWidget(centred(body, kMaxContentWidth, this));

    tabPages_ = new QStackedWidget(this);
    for (int i = 0; i < kTaskDashboardTabCount; ++i) {
        pages_[i] = buildTaskList(static_cast<TaskDashboardTab>(i));
        tabPages_->addWidget(pages_[i].stack);
    }
    connect(tabs_, &QTabBar::currentChanged, tabPages_, &QStackedWidget::setCurrentIndex);
    column->addWidget(tabPages_, 1);
}

TasksDashboardScreen::Page TasksDashboardScreen::buildTaskList(TaskDashboardTab tab)
{
    Page page;
    page.stack = new QStackedWidget(this);
    page.empty = new QWidget(page.stack);
    page.empty->setObjectName(u"tasksEmptyNotice"_s);
    auto* emptyColumn = new QVBoxLayout(page.empty);
    emptyColumn->addStretch(1);
    auto* icon = new QLabel(page.empty);
    icon->setObjectName(u"tasksEmptyIcon"_s);
    icon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(icon);
    auto* notice = new QLabel(u"Không có nhiệm vụ nào trong mục này"_s, page.empty);
    notice->setObjectName(u"tasksEmptyText"_s);
    notice->setAlignment(Qt::AlignCenter);
    notice->setFont(WidgetTheme::font(500, 15));
    emptyColumn->addWidget(notice);
    emptyColumn->addStretch(2);
    page.stack->addWidget(page.empty);

    page.list = new QListView(page.stack);
    page.list->setObjectName(u"tasksList"_s);
    page.list->setFrameShape(QFrame::NoFrame);
    page.list->setSelectionMode(QAbstractItemView::NoSelection);
    page.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    page.list->setResizeMode(QListView::Adjust);
    page.list->viewport()->setAutoFillBackground(false);
    page.list->setStyleSheet(u"QListView { background: transparent; }"_s);
    page.model = new TaskCardModel(page.list);
    page.delegate = new TaskCardDelegate(page.list, this, now_);
    page.list->setModel(page.model);
    page.list->setItemDelegate(page.delegate);
    connect(page.delegate, &TaskCardDelegate::actionClicked, this,
        [this, tab](int row, TaskCardAction action) { onCardAction(tab, row, action); });
    page.stack->addWidget(page.list);
    return page;
}

void TasksDashboardScreen::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    titleIcon_->setPixmap(glyphIcon(u"assignment"_s, primary, 26).pixmap(26, 26));
    title_->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    tabs_->setStyleSheet(u"QTabBar::tab { padding: 12px 12px; border: none; border-bottom: 3px solid transparent;"
                         u" color: %1; background: transparent; font-size: 14px; }"
                         u" QTabBar::tab:selected { color: %2; border-bottom: 3px solid %2; font-weight: 700; }"_s
                             .arg(muted.name(), primary.name()));
    searchIcon_->setIcon(glyphIcon(glyph::search, muted, 20));
    clear_->setIcon(glyphIcon(glyph::close, muted, 18));
    search_->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 20px;"
                           u" padding: 0 10px; font-size: 14px; }"_s
                               .arg(AppColors::surface(theme).name(), text.name(), AppColors::border(theme).name()));
    for (const ChipSpec& spec : chipSpecs()) {
        QPushButton* chip = chips_[static_cast<int>(spec.filter)];
        const QColor colour = spec.colour.value_or(primary);
        const bool selected = spec.filter == filter_.status;
        chip->setChecked(selected);
        QColor fill = colour;
        fill.setAlphaF(0.2);
        chip->setStyleSheet(selected
                ? u"QPushButton { background: %1; color: %2; border: 1px solid %2; border-radius: 16px;"
                  u" padding: 6px 14px; font-weight: 700; }"_s.arg(fill.name(QColor::HexArgb), colour.name())
                : u"QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 16px;"
                  u" padding: 6px 14px; }"_s.arg(text.name(), AppColors::border(theme).name()));
    }
    divider_->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
    for (const Page& page : pages_) {
        page.empty->findChild<QLabel*>(u"tasksEmptyIcon"_s)
            ->setPixmap(glyphIcon(u"assignment_turned_in"_s, muted, 64).pixmap(64, 64));
        page.empty->findChild<QLabel*>(u"tasksEmptyText"_s)->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
        page.delegate->refreshFonts();
        page.list->doItemsLayout();
        page.list->viewport()->update();
    }
}

void TasksDashboardScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) && title_) {
        // Restyling sets style sheets, which may come back here once more.
        if (restyling_)
            return;
        restyling_ = true;
        restyle();
        restyling_ = false;
    }
}

MatrixRoomService* TasksDashboardScreen::roomService() const
{
    try {
        return providers_.read(matrixRoomServiceProvider);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [TasksDashboard] "_s + errorText(error);
        return nullptr;
    }
}

QString TasksDashboardScreen::currentUserId() const
{
    try {
        return providers_.read(currentUserIdProvider).value_or(QString());
    } catch (const std::exception&) {
        return {};
    }
}

void TasksDashboardScreen::rebuild()
{
    MatrixRoomService* service = roomService();
    showTasks(std::make_shared<const std::vector<MatrixTask>>(
        service ? service->getAllTasksAcrossRooms() : std::vector<MatrixTask>()));
}

void TasksDashboardScreen::showTasks(TaskSnapshot tasks)
{
    tasks_ = std::move(tasks);
    lists_ = TaskDashboardLists::split(*tasks_, currentUserId());
    TaskDashboardLists shownLists = filter_.applyToAll(*tasks_, lists_, now_());
    for (int i = 0; i < kTaskDashboardTabCount; ++i) {
        tabs_->setTabText(i, kTabLabels[i] + QString::number(lists_.tabs[i].size()) + u')');
        std::vector<int> shown = std::move(shownLists.tabs[i]);
        const bool empty = shown.empty();
        Page& page = pages_[i];
        page.model->setTasks(tasks_, std::move(shown));
        page.stack->setCurrentWidget(empty ? page.empty : static_cast<QWidget*>(page.list));
    }
}

bool TasksDashboardScreen::showsEmptyNotice(TaskDashboardTab tab) const
{
    const Page& page = pages_[static_cast<int>(tab)];
    return page.stack->currentWidget() == page.empty;
}

void TasksDashboardScreen::setSearchText(const QString& text)
{
    filter_.query = text.trimmed();
    clear_->setVisible(!filter_.query.isEmpty());
    rebuild();
}

void TasksDashboardScreen::setStatusFilter(TaskStatusFilter filter)
{
    if (filter == filter_.status) {
        // Choosing the chosen chip again changes nothing; a click must not uncheck it.
        chips_[static_cast<int>(filter)]->setChecked(true);
        return;
    }
    filter_.status = filter;
    restyle();
    rebuild();
}

void TasksDashboardScreen::onCardAction(TaskDashboardTab tab, int row, TaskCardAction action)
{
    const TaskCardModel* model = pages_[static_cast<int>(tab)].model;
    if (row < 0 || row >= model->rowCount())
        return;
    // A copy: the action outlives the read it came from.
    MatrixTask task = model->taskAt(row);
    switch (action) {
    case TaskCardAction::toggle:
        toggleTaskStatus(std::move(task));
        break;
    case TaskCardAction::note:
        showAddNoteDialog(std::move(task));
        break;
    case TaskCardAction::ping:
        pingAssignee(std::move(task));
        break;
    case TaskCardAction::openRoom:
        openRoom(task);
        break;
    }
}

QCoro::Task<void> TasksDashboardScreen::toggleTaskStatus(MatrixTask task)
{
    MatrixRoomService* service = roomService();
    const QString key = taskKey(task);
    if (!hasRoom(task) || !service || toggling_.contains(key))
        co_return;
    const TaskStatus next = task.status == TaskStatus::completed ? TaskStatus::pending : TaskStatus::completed;
    QPointer<TasksDashboardScreen> self(this);
    const QString account = currentUserId();
    toggling_.insert(key);
    std::optional<QString> failure;
    try {
        auto updating = service->updateTaskStatus(next, *task.roomId, task.eventId, task.id);
        const std::optional<QString> sent = co_await std::move(updating);
        if (!sent)
            failure = u"Không tìm thấy phòng"_s;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    toggling_.remove(key);
    if (currentUserId() != account)
        co_return;
    // Read again either way: on a refusal the room service has put the old status back.
    rebuild();
    if (!failure)
        co_return;
    // The room's messages may be rebuilt with the old status a moment later; until then this read can still
    // hold the refused one, which must not show as if it had gone through.
    std::vector<MatrixTask> shown = *tasks_;
    bool patched = false;
    for (MatrixTask& current : shown) {
        if (taskKey(current) == key && current.roomId == task.roomId && current.status == next) {
            current.status = task.status;
            current.completedAt = task.completedAt;
            current.completedBy = task.completedBy;
            patched = true;
        }
    }
    if (patched)
        showTasks(std::make_shared<const std::vector<MatrixTask>>(std::move(shown)));
    showSnack(u"Lỗi cập nhật: "_s + *failure, task_colours::red);
}

QDialog* TasksDashboardScreen::showAddNoteDialog(MatrixTask task)
{
    if (!hasRoom(task) || !roomService())
        return nullptr;
    QPointer<TasksDashboardScreen> self(this);
    const QString account = currentUserId();
    return openTaskNoteDialog(window(), this, u"Nhập ghi chú tiến độ công việc..."_s,
        [self, task](QString note) -> QCoro::Task<void> {
            MatrixRoomService* service = self ? self->roomService() : nullptr;
            if (!service)
                throw std::runtime_error("Matrix client not initialized");
            auto adding = service->addTaskNote(std::move(note), *task.roomId, task.eventId, task.id);
            const std::optional<QString> sent = co_await std::move(adding);
            if (!sent)
                throw std::runtime_error("Không tìm thấy phòng");
        },
        [self, account] {
            if (!self || self->currentUserId() != account)
                return;
            self->rebuild();
            self->showSnack(u"Đã cập nhật ghi chú tiến độ!"_s, task_colours::green);
        });
}

QCoro::Task<void> TasksDashboardScreen::pingAssignee(MatrixTask task)
{
    MatrixRoomService* service = roomService();
    if (!hasRoom(task) || !service)
        co_return;
    QPointer<TasksDashboardScreen> self(this);
    const QString account = currentUserId();
    std::optional<QString> failure;
    try {
        auto pinging = service->pingTaskAssignee(*task.roomId, task);
        const std::optional<QString> sent = co_await std::move(pinging);
        if (!sent)
            failure = u"Không tìm thấy phòng"_s;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self || self->currentUserId() != account)
        co_return;
    if (failure)
        showSnack(u"Lỗi: "_s + *failure, task_colours::red);
    else
        showSnack(u"🔔 Đã gửi tin nhắn nhắc nhở vào phòng chat!"_s, task_colours::blue);
}

void TasksDashboardScreen::openRoom(const MatrixTask& task)
{
    if (!hasRoom(task) || !router_)
        return;
    router_->push(u"/chat/"_s + *task.roomId);
}

void TasksDashboardScreen::goBack()
{
    if (!router_)
        return;
    if (router_->canPop())
        router_->pop();
    else
        router_->go(u"/chat"_s);
}

void TasksDashboardScreen::showSnack(const QString& text, const QColor& background, int durationMs)
{
    SnackBarOverlay::show(this, text, durationMs, SnackBarLook{.background = background});
}

} // namespace zv
