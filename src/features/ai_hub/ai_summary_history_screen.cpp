#include "features/ai_hub/ai_summary_history_screen.h"

#include "core/theme/app_colors.h"
#include "features/ai_hub/ai_screen_parts.h"
#include "features/ai_hub/ai_summary_list.h"
#include "platform/router/router.h"
#include "shared/widgets/ai_markdown_message.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kHistoryContentWidth = 860;

enum Page { loadingPage, emptyPage, listPage };

QPushButton* outlinedButton(const QString& text, char16_t glyph, const QColor& color, const QColor& border,
    const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(600, 14));
    button->setIcon(glyphIcon(glyph, color, 18));
    button->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                          u"border-radius: 19px; padding: 0 16px; min-height: 36px; }"
                          u"QPushButton:hover { background: rgba(127,127,127,0.10); }"_s.arg(color.name(),
                              border.name()));
    return button;
}


} // namespace

AiSummaryHistoryScreen::AiSummaryHistoryScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
{
    setObjectName(u"AiSummaryHistoryScreen"_s);
    build();
    theme_ = new ThemeChangeWatcher(this, [this] { restyle(); });
    restyle();
    try {
        follows_.push_back(providers_.listen(aiSummaryHistoryProvider, [this] { refresh(); }));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [AiSummaryHistory] "_s + QString::fromUtf8(error.what());
    }
    refresh();
}

AiSummaryHistoryScreen::~AiSummaryHistoryScreen()
{
    *alive_ = false;
}

void AiSummaryHistoryScreen::build()
{
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    clearAll_ = new GlyphButton(aihubglyph::deleteSweep, u"Xoá toàn bộ"_s, nullptr, 22, 40);
    clearAll_->setObjectName(u"ai_history_clear_all"_s);
    connect(clearAll_, &QAbstractButton::clicked, this, [this] { clearAll(); });
    bar_ = aiscreen::appBar(this, u"Lịch sử tóm tắt"_s, {clearAll_}, router_);
    column->addWidget(bar_);

    pages_ = new QStackedWidget(this);
    auto* loading = new QWidget(pages_);
    auto* loadingColumn = new QVBoxLayout(loading);
    spinner_ = new BusySpinner(32, loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner_, 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    pages_->addWidget(loading);

    empty_ = new QWidget(pages_);
    empty_->setObjectName(u"ai_history_empty"_s);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(48, 0, 48, 0);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyIcon_ = new QLabel(empty_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon_);
    emptyTitle_ = aiscreen::label(u"Chưa có bản tóm tắt nào"_s, 600, 16, empty_);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle_);
    emptyText_ = aiscreen::label(u"Trong một phòng chat, mở menu AI và chọn \"Tóm tắt cuộc trò chuyện\". Bản tóm tắt "
                                 u"sẽ được lưu ở đây để xem lại."_s,
        400, 13, empty_);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    // Without an alignment in the column, so that the wrapped text gets the height of all its lines.
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch(2);
    pages_->addWidget(empty_);

    auto* listPageWidget = new QWidget(pages_);
    auto* listColumn = new QVBoxLayout(listPageWidget);
    listColumn->setContentsMargins(0, 8, 0, 0);
    listColumn->setSpacing(10);
    auto* controls = new QWidget;
    auto* controlsColumn = new QVBoxLayout(controls);
    controlsColumn->setContentsMargins(16, 0, 16, 0);
    controlsColumn->setSpacing(10);
    search_ = new QLineEdit(controls);
    search_->setObjectName(u"ai_history_search"_s);
    search_->setPlaceholderText(u"Tìm trong bản tóm tắt..."_s);
    search_->setMinimumHeight(40);
    search_->setFont(WidgetTheme::font(400, 14));
    connect(search_, &QLineEdit::textChanged, this, &AiSummaryHistoryScreen::setQuery);
    controlsColumn->addWidget(search_);
    chipStrip_ = new QScrollArea(controls);
    chipStrip_->setObjectName(u"ai_history_rooms"_s);
    chipStrip_->setFrameShape(QFrame::NoFrame);
    chipStrip_->setWidgetResizable(true);
    chipStrip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipStrip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipStrip_->setFixedHeight(44);
    chipRow_ = new QWidget;
    auto* chipLayout = new QHBoxLayout(chipRow_);
    chipLayout->setContentsMargins(0, 2, 0, 2);
    chipLayout->setSpacing(8);
    chipLayout->addStretch(1);
    chipStrip_->setWidget(chipRow_);
    chipStrip_->viewport()->setAutoFillBackground(false);
    chipRow_->setAutoFillBackground(false);
    controlsColumn->addWidget(chipStrip_);
    listColumn->addWidget(aiscreen::centred(controls, kHistoryContentWidth, listPageWidget));

    results_ = new QStackedWidget(listPageWidget);
    list_ = new QListView(results_);
    list_->setObjectName(u"ai_history_list"_s);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->setMaximumWidth(kHistoryContentWidth);
    list_->viewport()->setAutoFillBackground(false);
    list_->setContentsMargins(0, 0, 0, 0);
    WidgetTheme::useThinScrollBar(list_->verticalScrollBar());
    model_ = new AISummaryListModel(list_);
    delegate_ = new AISummaryCardDelegate(list_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->viewport()->installEventFilter(this);
    // From the keyboard: Enter on the current card opens it (a click is handled with its delete button above).
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid() && QGuiApplication::mouseButtons() == Qt::NoButton)
            openDetail(model_->recordAt(index.row()));
    });
    auto* listBox = new QWidget(results_);
    auto* listRow = new QHBoxLayout(listBox);
    listRow->setContentsMargins(16, 0, 16, 0);
    listRow->addStretch(0);
    listRow->addWidget(list_, 1);
    listRow->addStretch(0);
    results_->addWidget(listBox);
    noMatch_ = aiscreen::label(u"Không có bản tóm tắt khớp bộ lọc"_s, 400, 14, results_);
    noMatch_->setObjectName(u"ai_history_no_match"_s);
    noMatch_->setAlignment(Qt::AlignCenter);
    results_->addWidget(noMatch_);
    listColumn->addWidget(results_, 1);
    pages_->addWidget(listPageWidget);
    column->addWidget(pages_, 1);
}

void AiSummaryHistoryScreen::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor secondary = AppColors::textSecondary(theme);
    emptyIcon_->setPixmap(glyphIcon(aihubglyph::summarize, secondary, 56).pixmap(56, 56));
    aiscreen::setLabelColor(emptyTitle_, AppColors::textPrimary(theme));
    aiscreen::setLabelColor(emptyText_, secondary);
    aiscreen::setLabelColor(noMatch_, secondary);
    search_->setStyleSheet(u"QLineEdit { border: 1px solid %1; border-radius: 12px; padding: 0 10px; "
                           u"background: %2; color: %3; }"
                           u"QLineEdit:focus { border-color: %4; }"_s.arg(AppColors::border(theme).name(),
                               AppColors::surface(theme).name(), AppColors::textPrimary(theme).name(),
                               AppColors::primaryOf(theme).name()));
    const QList<QAction*> actions = search_->actions();
    for (QAction* action : actions)
        search_->removeAction(action);
    search_->addAction(glyphIcon(aihubglyph::search, secondary, 20), QLineEdit::LeadingPosition);
    const QString chipStyle = u"QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                              u"border-radius: 16px; padding: 0 14px; min-height: 30px; }"
                              u"QPushButton:checked { color: %3; background: %4; border-color: %3; }"_s.arg(
                                  AppColors::textPrimary(theme).name(), AppColors::border(theme).name(),
                                  AppColors::primaryOf(theme).name(), AppColors::primaryLightOf(theme).name(QColor::HexArgb));
    for (QPushButton* chip : chips_)
        chip->setStyleSheet(chipStyle);
    list_->viewport()->update();
    if (theme_)
        theme_->markApplied();
}

const std::vector<AISummaryRecord>* AiSummaryHistoryScreen::records() const
{
    const auto& state = providers_.read(aiSummaryHistoryProvider).value();
    return state ? &*state : nullptr;
}

void AiSummaryHistoryScreen::refresh()
{
    const std::vector<AISummaryRecord>* all = records();
    clearAll_->setEnabled(all && !all->empty());
    if (!all) {
        pages_->setCurrentIndex(loadingPage);
        return;
    }
    if (all->empty()) {
        pages_->setCurrentIndex(emptyPage);
        rebuildChips(*all);
        model_->setRecords({});
        return;
    }
    pages_->setCurrentIndex(listPage);
    // A filter whose room has no summary left would hide every card with no chip left to lift it.
    if (roomFilter_ && std::none_of(all->begin(), all->end(),
                           [&](const AISummaryRecord& record) { return record.roomId == *roomFilter_; }))
        roomFilter_.reset();
    rebuildChips(*all);
    std::vector<AISummaryRecord> shown = filterSummaryRecords(*all, query_, roomFilter_);
    results_->setCurrentIndex(shown.empty() ? 1 : 0);
    model_->setRecords(std::move(shown));
}

void AiSummaryHistoryScreen::rebuildChips(const std::vector<AISummaryRecord>& records)
{
    std::vector<QString> rooms;
    std::vector<QString> labels;
    for (const AISummaryRecord& record : records) {
        if (std::find(rooms.begin(), rooms.end(), record.roomId) != rooms.end())
            continue;
        rooms.push_back(record.roomId);
        labels.push_back(summaryRoomLabel(record));
    }
    chipStrip_->setVisible(rooms.size() > 1);
    if (rooms != chipRooms_ || chips_.empty()) {
        // Later: the chip being clicked may be the one that asked for this.
        for (QPushButton* chip : chips_) {
            chip->hide();
            chip->deleteLater();
        }
        chips_.clear();
        chipRooms_ = rooms;
        auto* layout = static_cast<QHBoxLayout*>(chipRow_->layout());
        const auto addChip = [&](const QString& label, std::optional<QString> room) {
            auto* chip = new QPushButton(label, chipRow_);
            chip->setObjectName(room ? u"ai_history_room_chip"_s : u"ai_history_all_chip"_s);
            chip->setCheckable(true);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setFont(WidgetTheme::font(500, 13));
            connect(chip, &QPushButton::clicked, this, [this, room] { setRoomFilter(room); });
            layout->insertWidget(layout->count() - 1, chip);
            chips_.push_back(chip);
        };
        addChip(u"Tất cả"_s, std::nullopt);
        for (std::size_t i = 0; i < rooms.size(); ++i)
            addChip(labels[i], rooms[i]);
        restyle();
    }
    chips_.front()->setChecked(!roomFilter_);
    for (std::size_t i = 0; i < chipRooms_.size(); ++i)
        chips_[i + 1]->setChecked(roomFilter_ == chipRooms_[i]);
}

void AiSummaryHistoryScreen::setQuery(const QString& query)
{
    query_ = query;
    if (search_->text() != query)
        search_->setText(query);
    refresh();
}

void AiSummaryHistoryScreen::setRoomFilter(std::optional<QString> roomId)
{
    roomFilter_ = std::move(roomId);
    refresh();
}

bool AiSummaryHistoryScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = list_->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            const AISummaryRecord record = model_->recordAt(index.row());
            const AISummaryCardGeometry g = delegate_->geometry(list_->visualRect(index), record);
            if (g.remove.contains(mouse->position().toPoint()))
                remove(record);
            else if (g.card.contains(mouse->position().toPoint()))
                openDetail(record);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

DraggableSheet* AiSummaryHistoryScreen::openDetail(const AISummaryRecord& record)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* sheet = new DraggableSheet(this, {.initial = 0.75, .min = 0.25, .max = 0.95}, AppColors::surface(theme));
    sheet->setObjectName(u"ai_summary_sheet"_s);
    auto* scroll = new QScrollArea(sheet->content());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    WidgetTheme::useThinScrollBar(scroll->verticalScrollBar());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(8);
    QLabel* title = aiscreen::label(summaryRoomLabel(record), 700, 18, body);
    title->setObjectName(u"ai_summary_title"_s);
    title->setWordWrap(true);
    aiscreen::setLabelColor(title, AppColors::textPrimary(theme));
    column->addWidget(title);
    QLabel* meta = aiscreen::label(record.at.toString(u"HH:mm dd/MM/yyyy"_s) + u" · "_s
            + QString::number(record.count) + u" tin nhắn"_s,
        400, 13, body);
    meta->setObjectName(u"ai_summary_meta"_s);
    aiscreen::setLabelColor(meta, AppColors::textSecondary(theme));
    column->addWidget(meta);
    auto* divider = new QWidget(body);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, AppColors::border(theme));
    divider->setPalette(dividerPalette);
    column->addSpacing(4);
    column->addWidget(divider);
    column->addSpacing(4);
    auto* content = new AIMarkdownMessage(record.content, false, body);
    content->setObjectName(u"ai_summary_content"_s);
    column->addWidget(content);
    column->addSpacing(8);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor border = AppColors::border(theme);
    QPushButton* copy = outlinedButton(u"Sao chép"_s, aihubglyph::copy, primary, border, u"ai_summary_copy"_s, body);
    actions->addWidget(copy);
    QPointer<DraggableSheet> guard = sheet;
    const QString text = record.content;
    connect(copy, &QPushButton::clicked, sheet, [guard, text] {
        QApplication::clipboard()->setText(text);
        if (guard && !guard->isDismissed())
            SnackBarOverlay::show(guard, u"Đã sao chép bản tóm tắt"_s);
    });
    if (!record.roomId.isEmpty()) {
        QPushButton* open = outlinedButton(u"Mở phòng"_s, aihubglyph::discussion, primary, border,
            u"ai_summary_open_room"_s, body);
        actions->addWidget(open);
        const QString roomId = record.roomId;
        connect(open, &QPushButton::clicked, this, [this, guard, roomId] {
            if (guard)
                guard->dismiss();
            openRoom(roomId);
        });
    }
    const QColor red = QColor::fromRgb(aiscreen::kRed);
    QPushButton* remove = outlinedButton(u"Xoá"_s, aihubglyph::deleteOutline, red, red, u"ai_summary_delete"_s, body);
    actions->addWidget(remove);
    connect(remove, &QPushButton::clicked, this, [this, guard, record] {
        if (guard)
            guard->dismiss();
        this->remove(record);
    });
    actions->addStretch(1);
    column->addLayout(actions);
    column->addStretch(1);
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // the sheet's surface shows through
    sheet->setContent(scroll);
    return sheet;
}

void AiSummaryHistoryScreen::openRoom(const QString& roomId)
{
    // The id as one URI component: what a component may hold as it is ("!", "~", "*", "'", "(", ")") stays.
    if (router_)
        router_->push(u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(roomId, "!~*'()")));
}

QCoro::Task<void> AiSummaryHistoryScreen::remove(AISummaryRecord record)
{
    std::weak_ptr<bool> alive = alive_;
    const QString title = u"Xoá bản tóm tắt?"_s;
    const QString text = u"Bản tóm tắt \""_s + record.roomName + u"\" sẽ bị xoá khỏi thiết bị."_s;
    const bool yes = co_await aiscreen::confirmDeletion(this, title, text);
    if (!yes || alive.expired())
        co_return;
    try {
        AISummaryHistoryNotifier& history = providers_.read(aiSummaryHistoryProvider);
        co_await history.remove(record.id);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [AiSummaryHistory] "_s + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> AiSummaryHistoryScreen::clearAll()
{
    std::weak_ptr<bool> alive = alive_;
    const QString title = u"Xoá toàn bộ lịch sử?"_s;
    const QString text = u"Mọi bản tóm tắt của tài khoản này trên thiết bị sẽ bị xoá. Không ảnh hưởng tới tin nhắn "
                         u"trong phòng."_s;
    const bool yes = co_await aiscreen::confirmDeletion(this, title, text);
    if (!yes || alive.expired())
        co_return;
    try {
        AISummaryHistoryNotifier& history = providers_.read(aiSummaryHistoryProvider);
        co_await history.clear();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [AiSummaryHistory] "_s + QString::fromUtf8(error.what());
    }
    if (alive.expired())
        co_return;
    setRoomFilter(std::nullopt);
}

bool AiSummaryHistoryScreen::isLoading() const
{
    return pages_->currentIndex() == loadingPage;
}

bool AiSummaryHistoryScreen::showsEmptyState() const
{
    return pages_->currentIndex() == emptyPage;
}

bool AiSummaryHistoryScreen::showsNoMatch() const
{
    return pages_->currentIndex() == listPage && results_->currentIndex() == 1;
}

bool AiSummaryHistoryScreen::showsRoomChips() const
{
    return pages_->currentIndex() == listPage && !chipStrip_->isHidden();
}

} // namespace zv
