#include "features/chat_room/members/room_member_snapshot_section.h"

#include "core/theme/app_colors.h"
#include "features/chat_room/chat_failure_text.h"
#include "features/chat_room/members/room_member_list_model.h"
#include "features/chat_room/members/room_member_services.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/popup_placement.h"
#include "shared/widgets/vanu_toast.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QColor kFailureRed(0xEF, 0x44, 0x44);

int rowHeight(const MemberRow& row)
{
    switch (row.kind) {
    case MemberRow::Kind::hint: return RoomMemberDelegate::kHintHeight;
    case MemberRow::Kind::invitedHeading:
    case MemberRow::Kind::bannedHeading: return RoomMemberDelegate::kHeadingHeight;
    case MemberRow::Kind::member: break;
    }
    return RoomMemberDelegate::kMemberHeight;
}

} // namespace

RoomMemberSnapshotSection::RoomMemberSnapshotSection(Inputs inputs, std::shared_ptr<RoomMemberServices> services,
    QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
    , services_(std::move(services))
{
    setObjectName(u"room_member_section"_s);
    buildUi();
    if (services_) {
        connect(services_.get(), &RoomMemberServices::membersChanged, this, [this](const QString& roomId) {
            // After its own full load the section keeps that list until the sheet closes.
            if (roomId == inputs_.roomId && !loaded_)
                rebuild();
        });
    }
    rebuild();
    // The automatic first load is decided once, after the first frame.
    QTimer::singleShot(0, this, [this] { startFirstLoad(); });
}

RoomMemberSnapshotSection::~RoomMemberSnapshotSection() = default;

void RoomMemberSnapshotSection::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    loadingRow_ = new QWidget(this);
    loadingRow_->setObjectName(u"member_loading_row"_s);
    auto* loading = new QHBoxLayout(loadingRow_);
    loading->setContentsMargins(16, 6, 16, 6);
    loading->setSpacing(8);
    loading->addWidget(new BusySpinner(14, loadingRow_));
    loadingText_ = new QLabel(loadingRow_);
    loadingText_->setTextFormat(Qt::PlainText);
    loadingText_->setFont(WidgetTheme::font(400, 12));
    loading->addWidget(loadingText_, 1);
    column->addWidget(loadingRow_);

    failedRow_ = new QWidget(this);
    failedRow_->setObjectName(u"member_failed_row"_s);
    auto* failed = new QHBoxLayout(failedRow_);
    failed->setContentsMargins(16, 4, 8, 4);
    failedText_ = new QLabel(failedRow_);
    failedText_->setTextFormat(Qt::PlainText);
    failedText_->setWordWrap(true);
    failedText_->setFont(WidgetTheme::font(500, 12));
    failed->addWidget(failedText_, 1);
    reload_ = new QPushButton(u"Tải lại"_s, failedRow_);
    reload_->setObjectName(u"member_reload"_s);
    reload_->setFlat(true);
    reload_->setCursor(Qt::PointingHandCursor);
    failed->addWidget(reload_);
    connect(reload_, &QPushButton::clicked, this, [this] { loadFullMembers(); });
    column->addWidget(failedRow_);

    avatars_ = new ListAvatarPainter(this);
    model_ = new RoomMemberListModel(this);
    list_ = createPaintedList(*model_, new RoomMemberDelegate(*avatars_), *avatars_, this);
    list_->setObjectName(u"member_list"_s);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(false);
    list_->viewport()->installEventFilter(this);
    list_->viewport()->setCursor(Qt::PointingHandCursor);
    column->addWidget(list_);
    column->addStretch(1);
    applyColors();
}

std::optional<RoomMembersSnapshot> RoomMemberSnapshotSection::currentSnapshot() const
{
    if (loaded_)
        return loaded_;
    if (services_) {
        if (std::optional<RoomMembersSnapshot> live = services_->liveSnapshot(inputs_.roomId))
            return live;
    }
    return inputs_.initialSnapshot;
}

void RoomMemberSnapshotSection::startFirstLoad()
{
    if (started_)
        return;
    started_ = true;
    std::optional<RoomMembersSnapshot> atHand = services_ ? services_->liveSnapshot(inputs_.roomId) : std::nullopt;
    if (!atHand)
        atHand = inputs_.initialSnapshot;
    if (!atHand || !atHand->complete)
        loadFullMembers();
}

QCoro::Task<void> RoomMemberSnapshotSection::loadFullMembers()
{
    if (loading_ || (loaded_ && loaded_->complete) || !inputs_.loadFullMembers)
        co_return;
    std::weak_ptr<int> alive = life_;
    loading_ = true;
    loadFailed_ = false;
    rebuild();
    EnsureFullMembers loader = inputs_.loadFullMembers;
    QString roomId = inputs_.roomId;
    std::optional<RoomMembersSnapshot> result;
    bool failed = false;
    try {
        result = co_await loader(roomId);
    } catch (...) {
        failed = true;
    }
    if (alive.expired())
        co_return;
    if (result)
        loaded_ = std::move(result);
    loadFailed_ = failed;
    loading_ = false;
    rebuild();
}

QString RoomMemberSnapshotSection::statusText() const
{
    if (!loadingRow_->isHidden())
        return loadingText_->text();
    if (!failedRow_->isHidden())
        return failedText_->text();
    return {};
}

MemberStanding RoomMemberSnapshotSection::standing() const
{
    MemberStanding standing;
    if (!services_)
        return standing;
    standing.ownUserId = services_->ownUserId();
    standing.hasRoom = services_->hasRoom(inputs_.roomId);
    standing.ownPower = standing.hasRoom ? services_->powerLevel(inputs_.roomId, standing.ownUserId) : 0;
    standing.canKick = standing.hasRoom && services_->canKick(inputs_.roomId);
    return standing;
}

void RoomMemberSnapshotSection::rebuild()
{
    const std::optional<RoomMembersSnapshot> snapshot = currentSnapshot();
    const bool complete = snapshot && snapshot->complete;
    std::optional<AutoMemberLoadState> automatic;
    if (services_)
        automatic = services_->autoLoadState(inputs_.roomId);
    const bool automaticLoading = automatic.has_value() && *automatic == AutoMemberLoadState::loading;
    const bool automaticFailed = automatic.has_value() && *automatic == AutoMemberLoadState::failed;
    const bool anyLoading = loading_ || automaticLoading;
    const bool anyFailed = loadFailed_ || automaticFailed;
    const std::optional<int> loadedCount = inputs_.presentation.loadedMemberCount;
    const std::optional<int> total = inputs_.presentation.joinedMemberCount;
    loadingRow_->setVisible(!complete && anyLoading);
    loadingText_->setText(memberLoadingLine(loadedCount, total));
    failedRow_->setVisible(!complete && !anyLoading && anyFailed);
    failedText_->setText(memberLoadFailedLine(loadedCount, total));

    MemberLookup lookup;
    if (services_) {
        std::shared_ptr<RoomMemberServices> services = services_;
        const QString roomId = inputs_.roomId;
        const bool hasRoom = services->hasRoom(roomId);
        lookup.displayName = [services, roomId](const QString& userId) {
            return services->memberDisplayName(roomId, userId);
        };
        lookup.avatarUrl = [services, roomId](const QString& userId) {
            return services->memberAvatarUrl(roomId, userId);
        };
        lookup.powerLevel = [services, roomId, hasRoom](const QString& userId) {
            return hasRoom ? services->powerLevel(roomId, userId) : 0;
        };
    }
    std::vector<MemberRow> rows = memberRows(snapshot, services_ ? services_->ownUserId() : QString(), lookup);
    int height = 0;
    for (const MemberRow& row : rows)
        height += rowHeight(row);
    model_->setRows(std::move(rows));
    list_->setFixedHeight(height + 4);
}

const MemberRow* RoomMemberSnapshotSection::memberRow(const QString& userId) const
{
    for (const MemberRow& row : model_->rows()) {
        if (row.kind == MemberRow::Kind::member && row.userId == userId)
            return &row;
    }
    return nullptr;
}

std::vector<MemberMenuItem> RoomMemberSnapshotSection::menuFor(const QString& userId) const
{
    const MemberRow* row = memberRow(userId);
    if (!row)
        return {};
    return memberMenuItems(standing(), userId, row->membership, row->power);
}

QMenu* RoomMemberSnapshotSection::showMenu(const QString& userId, const QPoint& globalPos)
{
    const std::vector<MemberMenuItem> items = menuFor(userId);
    if (items.empty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(u"member_options_menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(u"Tùy chọn"_s);
    for (const MemberMenuItem& item : items) {
        if (item.dividerBefore)
            menu->addSeparator();
        QAction* action = menu->addAction(item.text);
        action->setData(item.key);
        connect(action, &QAction::triggered, this, [this, userId, key = item.key] { runMenuAction(userId, key); });
    }
    // Inside the window: a menu asked for near its right or lower edge opens leftwards or upwards.
    menu->popup(popupRectInside(this, menu->sizeHint(), globalPos).topLeft());
    return menu;
}

void RoomMemberSnapshotSection::runMenuAction(const QString& userId, const QString& key)
{
    const MemberRow* row = memberRow(userId);
    const QString name = row ? row->name : userId;
    if (key == u"view_profile"_s) {
        if (inputs_.openProfile)
            inputs_.openProfile(userId);
    } else if (key == u"direct_chat"_s) {
        openDirectChat(userId);
    } else if (key == u"copy_id"_s) {
        QGuiApplication::clipboard()->setText(userId);
        VanuToast::show(this, u"Đã sao chép ID: "_s + userId);
    } else if (key == u"kick"_s || key == u"ban"_s || key == u"unban"_s) {
        changeMembership(key, userId, name);
    }
}

QCoro::Task<void> RoomMemberSnapshotSection::changeMembership(QString key, QString userId, QString name)
{
    // Every change needs the room.
    if (!services_ || !services_->hasRoom(inputs_.roomId))
        co_return;
    std::weak_ptr<int> alive = life_;
    std::shared_ptr<RoomMemberServices> services = services_;
    QString roomId = inputs_.roomId;
    std::exception_ptr failure;
    try {
        if (key == u"kick"_s)
            co_await services->kick(roomId, userId);
        else if (key == u"ban"_s)
            co_await services->ban(roomId, userId);
        else
            co_await services->unban(roomId, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    QString text;
    if (key == u"kick"_s)
        text = failure ? u"Lỗi xóa thành viên: "_s + chatFailureText(failure) : u"Đã xóa %1 khỏi nhóm"_s.arg(name);
    else if (key == u"ban"_s)
        text = failure ? u"Lỗi chặn thành viên: "_s + chatFailureText(failure) : u"Đã chặn %1 khỏi nhóm"_s.arg(name);
    else
        text = failure ? u"Lỗi gỡ chặn: "_s + chatFailureText(failure) : u"Đã gỡ chặn cho "_s + name;
    VanuToast::show(this, text);
}

QCoro::Task<void> RoomMemberSnapshotSection::openDirectChat(QString userId)
{
    if (!services_)
        co_return;
    std::weak_ptr<int> alive = life_;
    std::shared_ptr<RoomMemberServices> services = services_;
    QString roomId;
    std::exception_ptr failure;
    try {
        roomId = co_await services->createDM(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (failure) {
        VanuToast::show(this, u"Lỗi mở chat: "_s + chatFailureText(failure));
        co_return;
    }
    if (!roomId.isEmpty() && inputs_.openRoom)
        inputs_.openRoom(roomId);
}

bool RoomMemberSnapshotSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = list_->indexAt(mouse->position().toPoint());
        const MemberRow* row = model_->rowAt(index.row());
        if (mouse->button() != Qt::LeftButton || !row || row->kind != MemberRow::Kind::member)
            return false;
        const QRect rect = list_->visualRect(index);
        if (RoomMemberDelegate::menuButtonRect(rect).contains(mouse->position().toPoint()))
            showMenu(row->userId, mouse->globalPosition().toPoint());
        else if (inputs_.openProfile)
            inputs_.openProfile(row->userId);
        return true;
    }
    if (watched == list_->viewport() && event->type() == QEvent::MouseMove)
        list_->viewport()->update();
    return QWidget::eventFilter(watched, event);
}

void RoomMemberSnapshotSection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void RoomMemberSnapshotSection::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor muted = theme.isDark() ? QColor(255, 255, 255, 97) : QColor(0x94, 0xA3, 0xB8);
    loadingText_->setStyleSheet(u"color: %1;"_s.arg(muted.name(QColor::HexArgb)));
    failedText_->setStyleSheet(u"color: %1;"_s.arg(kFailureRed.name()));
    reload_->setStyleSheet(
        u"QPushButton { color: %1; font-weight: 600; border: none; background: transparent; padding: 4px 10px; }"_s.arg(
        AppColors::primaryOf(theme).name()));
}

} // namespace zv
