#include "features/room_list/room_list_pane.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/theme/app_colors.h"
#include "features/room_list/room_list_glyphs.h"
#include "features/room_list/room_list_model.h"
#include "features/room_list/room_list_services.h"
#include "features/room_list/room_list_view.h"
#include "features/room_list/room_options_menu.h"
#include "features/room_list/room_tile.h"
#include "features/room_list/room_tile_delegate.h"
#include "features/room_list_controls/chat_room_sort_button.h"
#include "features/room_list_controls/chat_room_sort_menu.h"
#include "features/room_list_controls/quick_room_filter_bar.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/theme_change_watcher.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

RoomListPane::RoomListPane(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), providers_(dependencies.providers), controller_(&dependencies.controller),
      services_(std::move(dependencies.services)), push_(std::move(dependencies.push))
{
    setObjectName(u"room_list_pane"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(u"Tin nhắn"_s, header);
    title->setObjectName(u"room_list_pane_title"_s);
    title->setFont(WidgetTheme::font(QFont::Bold, 20));
    row->addWidget(title, 1);
    auto* sort = new ChatRoomSortButton(providers_, header);
    sort->setObjectName(u"room_list_pane_sort_button"_s);
    row->addWidget(sort);
    auto* create = new GlyphButton(glyph::groupAdd, u"Tạo nhóm mới"_s, header, 22, 38);
    create->setObjectName(u"room_list_pane_create_group"_s);
    connect(create, &QAbstractButton::clicked, this, [this] {
        if (push_)
            push_(u"/create-group"_s);
    });
    row->addWidget(create);
    column->addWidget(header);
    // The banner of a non-default order opens the sort popover under the sort button.
    column->addWidget(new ActiveChatSortBanner(
        providers_, [this, sort] { ChatRoomSortMenu::showPopover(providers_, this, sort); }, this));

    filterBar_ = new QuickRoomFilterBar(providers_, filter_,
                                        QuickRoomFilterCounts::from(providers_.read(roomListProvider)),
                                        [this](QuickRoomFilter filter) { setCurrentFilter(filter); }, this);
    column->addWidget(filterBar_);

    stack_ = new QStackedWidget(this);
    model_ = new RoomListModel(&providers_, this);
    model_->setL10n(providers_.read(l10nProvider));
    list_ = new RoomListView(model_, stack_);
    stack_->addWidget(list_);
    empty_ = new QLabel(stack_);
    empty_->setObjectName(u"room_list_pane_empty"_s);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    stack_->addWidget(empty_);
    column->addWidget(stack_, 1);

    connect(list_, &RoomListView::rowTapped, this, &RoomListPane::onRowTapped);
    connect(list_, &RoomListView::optionsRequested, this, [this](int row, QPoint globalPos) {
        RoomOptionsMenu::showForRow(this, globalPos, *model_, row, list_->tileDelegate()->now(), services_);
    });
    connect(controller_, &WebWorkspaceController::roomChanged, this, [this] { followSelection(); });
    connect(controller_, &WebWorkspaceController::sectionChanged, this, [this] { refresh(); });
    providers_.listen(roomListProvider, this, [this] { refresh(); });
    const auto applyTheme = [this, title] {
        // The pinned colours go first, so that the theme is read from what the application gives.
        setPalette(QPalette());
        const AppThemeData theme = WidgetTheme::of(this);
        setAutoFillBackground(true);
        QPalette own = palette();
        own.setColor(QPalette::Window, AppColors::surface(theme));
        setPalette(own);
        QPalette text = title->palette();
        text.setColor(QPalette::WindowText, AppColors::textPrimary(theme));
        title->setPalette(text);
        empty_->setPalette(text);
    };
    applyTheme();
    new ThemeChangeWatcher(this, applyTheme);
    refresh();
}

RoomListPane::~RoomListPane() = default;

void RoomListPane::setCurrentFilter(QuickRoomFilter filter)
{
    if (filter_ == filter)
        return;
    filter_ = filter;
    filterBar_->setFilter(filter);
    refresh();
}

QString RoomListPane::emptyText() const
{
    return stack_->currentWidget() == empty_ ? empty_->text() : QString();
}

void RoomListPane::refresh()
{
    const RoomInfoList rooms = providers_.read(roomListProvider);
    filterBar_->setCounts(QuickRoomFilterCounts::from(rooms));
    std::vector<SlidingRoomListItem> items;
    items.reserve(rooms.size());
    for (const auto& record : rooms.records()) {
        const RoomInfo& room = *record;
        if (controller_ && !controller_->activeSectionShows(WorkspaceRoom{room.roomId, room.isDirect}))
            continue;
        if (!passesQuickRoomFilter(filter_, room))
            continue;
        items.push_back(SlidingRoomListItem::fromRecord(record));
    }
    if (items.empty()) {
        model_->setItems({});
        empty_->setText(localizedEmptyMessage(filter_, *providers_.read(l10nProvider)));
        stack_->setCurrentWidget(empty_);
        return;
    }
    model_->setItems(std::make_shared<const std::vector<SlidingRoomListItem>>(std::move(items)));
    stack_->setCurrentWidget(list_);
    followSelection();
}

void RoomListPane::followSelection()
{
    const std::optional<QString> selected = controller_ ? controller_->selectedRoomId() : std::nullopt;
    const int row = selected ? model_->rowOfKey(RoomListModel::keyOf(*selected)) : -1;
    if (row < 0) {
        list_->clearSelection();
        return;
    }
    list_->setCurrentIndex(model_->index(row));
}

void RoomListPane::onRowTapped(int row)
{
    const SlidingRoomListItem* item = model_->itemAt(row);
    if (!item || !controller_)
        return;
    if (item->roomInfo && item->roomInfo->membership == matrix::Membership::Join && services_)
        services_->markAsReadInBackground(item->roomId);
    controller_->onRoomSelected(item->roomId);
}

} // namespace zv
