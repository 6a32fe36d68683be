#include "features/calls/call_history_screen.h"

#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/theme/app_colors.h"
#include "features/calls/call_glyphs.h"
#include "features/calls/call_history_card.h"
#include "features/calls/room_call_history_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kRoomIdRole = Qt::UserRole + 1;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

QCoro::Task<std::optional<bool>> askCallAgain(QWidget* context, bool video, QString name)
{
    if (!context)
        co_return std::nullopt;
    QPointer<QDialog> dialog = new QDialog(context->window());
    dialog->setObjectName(u"call_again_dialog"_s);
    dialog->setModal(true);
    dialog->setWindowTitle(video ? u"Gọi lại bằng video?"_s : u"Gọi lại bằng thoại?"_s);
    const AppThemeData theme = WidgetTheme::of(context);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    QLabel* title = plainLabel(dialog->windowTitle(), dialog);
    title->setObjectName(u"call_again_title"_s);
    title->setFont(WidgetTheme::font(QFont::Bold, 18));
    column->addWidget(title);
    QLabel* text = plainLabel(u"Gọi cho "_s + name + u"?"_s, dialog);
    text->setObjectName(u"call_again_text"_s);
    text->setFont(WidgetTheme::font(QFont::Normal, 14));
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(u"Hủy"_s, dialog);
    cancel->setObjectName(u"call_again_cancel"_s);
    cancel->setFlat(true);
    auto* confirm = new QPushButton(u"Gọi lại"_s, dialog);
    confirm->setObjectName(u"call_again_confirm"_s);
    confirm->setDefault(true);
    confirm->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 18px;"
                           u" padding: 8px 18px; }"_s.arg(AppColors::primaryOf(theme).name()));
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    // 1 for "Gọi lại", 2 for "Hủy"; 0 (rejected) when dismissed.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(2); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished, std::chrono::milliseconds{-1});
    const std::optional<int> result = co_await finished;
    if (dialog)
        dialog->deleteLater();
    if (!result || *result == 0)
        co_return std::nullopt;
    co_return *result == 1;
}

CallHistoryScreen::CallHistoryScreen(platform::state::ProviderContainer& providers, OpenOutgoingCall openOutgoingCall,
                                     std::function<void()> goBack, QWidget* parent)
    : QWidget(parent), providers_(providers), openOutgoingCall_(std::move(openOutgoingCall))
{
    setObjectName(u"CallHistoryScreen"_s);
    setAutoFillBackground(true);
    const AppThemeData theme = WidgetTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new VanuAppBar(u"Lịch sử cuộc gọi"_s, {}, this);
    appBar_->setCanGoBack(static_cast<bool>(goBack));
    if (goBack)
        connect(appBar_, &VanuAppBar::backRequested, this, [goBack] { goBack(); });
    column->addWidget(appBar_);
    QLabel* note = plainLabel(u"Chọn phòng để xem sự kiện Matrix đã tải; không quét lịch sử tất cả phòng."_s, this);
    note->setObjectName(u"call_history_screen_note"_s);
    note->setFont(WidgetTheme::font(QFont::Normal, 13));
    note->setContentsMargins(16, 8, 16, 8);
    note->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    column->addWidget(note);

    bodies_ = new QStackedWidget(this);
    column->addWidget(bodies_, 1);

    picker_ = new QListView(bodies_);
    picker_->setObjectName(u"call_history_room_picker"_s);
    pickerModel_ = new QStandardItemModel(picker_);
    picker_->setModel(pickerModel_);
    picker_->setFrameShape(QFrame::NoFrame);
    picker_->setUniformItemSizes(true);
    picker_->setIconSize(QSize(22, 22));
    picker_->setSpacing(2);
    picker_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    picker_->setFont(WidgetTheme::font(QFont::Medium, 15));
    connect(picker_, &QListView::clicked, this,
            [this](const QModelIndex& index) { selectRoom(index.data(kRoomIdRole).toString()); });
    bodies_->addWidget(picker_);

    selectedBody_ = new QWidget(bodies_);
    auto* selectedColumn = new QVBoxLayout(selectedBody_);
    selectedColumn->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(16, 4, 8, 4);
    selectedName_ = plainLabel(QString(), selectedBody_);
    selectedName_->setObjectName(u"call_history_selected_room"_s);
    selectedName_->setFont(WidgetTheme::font(QFont::DemiBold, 16));
    changeRoom_ = new QPushButton(u"Đổi phòng"_s, selectedBody_);
    changeRoom_->setObjectName(u"call_history_change_room"_s);
    changeRoom_->setFlat(true);
    changeRoom_->setCursor(Qt::PointingHandCursor);
    changeRoom_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 10px; }"_s.arg(
        AppColors::primaryOf(theme).name()));
    connect(changeRoom_, &QPushButton::clicked, this, &CallHistoryScreen::clearSelection);
    nameRow->addWidget(selectedName_, 1);
    nameRow->addWidget(changeRoom_);
    selectedColumn->addLayout(nameRow);

    RoomCallHistorySheet::Actions actions;
    QPointer<CallHistoryScreen> self(this);
    actions.callAgain = [self](const ProjectedCallHistory& call) {
        if (!self || !self->selectedRoomId_)
            return;
        if (std::optional<RoomInfo> room = self->directRoom(*self->selectedRoomId_))
            self->callAgain(*room, call);
    };
    actions.loadOlder = [self]() -> QCoro::Task<void> {
        if (!self || !self->selectedRoomId_)
            co_return;
        TimelineNotifier& notifier = self->providers_.read(timelineNotifierProvider(*self->selectedRoomId_));
        co_await notifier.loadMore();
    };
    sheet_ = new RoomCallHistorySheet(std::move(actions), selectedBody_);
    selectedColumn->addWidget(sheet_, 1);
    bodies_->addWidget(selectedBody_);

    providers_.listen(roomListProvider, this, [this] { refresh(); });
    refresh();
}

std::optional<RoomInfo> CallHistoryScreen::directRoom(const QString& roomId) const
{
    for (const RoomInfo& room : providers_.read(roomListProvider)) {
        if (room.roomId == roomId)
            return room.isDirect ? std::optional<RoomInfo>(room) : std::nullopt;
    }
    return std::nullopt;
}

void CallHistoryScreen::selectRoom(const QString& roomId)
{
    if (!directRoom(roomId))
        return;
    selectedRoomId_ = roomId;
    timelineSubscription_ = providers_.listen(timelineNotifierProvider(roomId), [this] { refreshTimeline(); });
    refresh();
}

void CallHistoryScreen::clearSelection()
{
    selectedRoomId_.reset();
    timelineSubscription_ = {};
    refresh();
}

void CallHistoryScreen::refresh()
{
    // A selected room that is no longer a direct chat (left, or turned into a group) sends the user back to
    // the picker.
    std::optional<RoomInfo> selected;
    if (selectedRoomId_)
        selected = directRoom(*selectedRoomId_);
    if (selectedRoomId_ && !selected) {
        selectedRoomId_.reset();
        timelineSubscription_ = {};
    }
    if (!selected) {
        pickerModel_->clear();
        const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
        for (const RoomInfo& room : providers_.read(roomListProvider)) {
            if (!room.isDirect)
                continue;
            auto* item = new QStandardItem(glyphIcon(callglyph::chatBubble, primary, 22), room.name);
            item->setData(room.roomId, kRoomIdRole);
            item->setSizeHint(QSize(0, 48));
            pickerModel_->appendRow(item);
        }
        bodies_->setCurrentWidget(picker_);
        return;
    }
    selectedName_->setText(selected->name);
    bodies_->setCurrentWidget(selectedBody_);
    refreshTimeline();
}

void CallHistoryScreen::refreshTimeline()
{
    if (!selectedRoomId_)
        return;
    const QString roomId = *selectedRoomId_;
    const TimelineNotifier& notifier = providers_.read(timelineNotifierProvider(roomId));
    std::vector<ProjectedCallHistory> calls;
    for (const TimelineMessage& message : notifier.value().messages) {
        if (message.callHistory && message.callHistory->roomId == roomId)
            calls.push_back(*message.callHistory);
    }
    sheet_->setRecords(std::move(calls), notifier.value().hasMore);
}

QCoro::Task<void> CallHistoryScreen::callAgain(RoomInfo room, ProjectedCallHistory call)
{
    const std::optional<bool> video = CallHistoryCard::isVideo(call);
    if (!room.directPeerUserId || room.directPeerUserId->isEmpty() || !video || call.roomId != room.roomId)
        co_return;
    QPointer<CallHistoryScreen> self(this);
    const bool isVideo = *video;
    std::optional<bool> answer = co_await askCallAgain(this, isVideo, room.name);
    if (!self || !self->isVisible() || answer != true)
        co_return;
    // The room is read again: it may have left the direct chats or changed its peer meanwhile.
    std::optional<RoomInfo> current = self->directRoom(room.roomId);
    if (!current || current->directPeerUserId != room.directPeerUserId || current->isPeerUnavailable())
        co_return;
    if (!self->openOutgoingCall_)
        co_return;
    OutgoingCallRequest request;
    request.roomId = current->roomId;
    request.peerUserId = *current->directPeerUserId;
    request.peerName = current->name;
    request.peerAvatarUrl = current->avatarUrl;
    request.isVideo = isVideo;
    self->openOutgoingCall_(self, request);
}

} // namespace zv
