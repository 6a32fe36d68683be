#include "features/chat_room/room_info/room_info_actions.h"

#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "features/chat_room/chat_failure_text.h"
#include "features/chat_room/room_info/room_info_services.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QColor kLeaveDialogDark(0x1E, 0x29, 0x3B);
const QColor kLeaveDanger(0xEF, 0x44, 0x44);
constexpr char16_t kLeaveWarningGlyph = 0xe002; // warning
constexpr int kDialogRadius = 16;

// Leaves the room after the confirmation; see confirmLeaveOrDeleteCurrentRoom.
QCoro::Task<void> leaveNow(QPointer<QWidget> screen, QPointer<QWidget> window,
    std::shared_ptr<RoomInfoServices> services, QString roomId, bool isGroup, std::function<void()> onLeft,
    qint64 generation)
{
    bool left = false;
    std::exception_ptr failure;
    try {
        if (services)
            left = co_await services->leaveRoom(roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!screen || (services && services->sessionGeneration() != generation))
        co_return;
    if (failure) {
        SnackBarOverlay::show(screen, u"Lỗi: "_s + chatFailureText(failure));
        co_return;
    }
    if (!left) {
        SnackBarOverlay::show(screen, u"Không thể rời khỏi phòng. Vui lòng thử lại."_s, 4000);
        co_return;
    }
    if (onLeft)
        onLeft();
    QString done = u"Đã xóa cuộc trò chuyện"_s;
    if (isGroup)
        done = u"Đã rời khỏi nhóm"_s;
    if (window)
        SnackBarOverlay::show(window, done);
}

} // namespace

LeaveRoomDialog::LeaveRoomDialog(bool isGroup, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , isGroup_(isGroup)
{
    setObjectName(u"leave_room_dialog"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    const AppThemeData theme = WidgetTheme::of(parent);
    const QColor text = theme.isDark() ? QColor(Qt::white) : AppColors::textPrimary(theme);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(glyphIcon(kLeaveWarningGlyph, kLeaveDanger, 24).pixmap(24, 24));
    titleRow->addWidget(icon);
    auto* title = new QLabel(isGroup ? u"Rời khỏi nhóm?"_s : u"Xóa cuộc trò chuyện?"_s, this);
    title->setObjectName(u"leave_room_title"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(WidgetTheme::font(700, 18));
    title->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto* body = new QLabel(isGroup
            ? u"Bạn có chắc muốn rời khỏi nhóm này không? Bạn sẽ không còn nhận được tin nhắn từ nhóm nữa."_s
            : u"Bạn có chắc chắn muốn xóa cuộc trò chuyện này không? Cuộc trò chuyện sẽ được xóa khỏi danh sách."_s,
        this);
    body->setObjectName(u"leave_room_body"_s);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setFont(WidgetTheme::font(400, 14));
    QColor bodyColor = text;
    bodyColor.setAlphaF(0.8);
    body->setStyleSheet(u"color: %1;"_s.arg(bodyColor.name(QColor::HexArgb)));
    column->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(u"Hủy"_s, this);
    cancel_->setObjectName(u"leave_room_cancel"_s);
    cancel_->setFlat(true);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setAutoDefault(false);
    cancel_->setStyleSheet(u"QPushButton { color: %1; background: transparent; padding: 8px 14px; border: none; "
                           u"font-weight: 600; }"_s.arg(AppColors::primaryOf(theme).name()));
    confirm_ = new QPushButton(isGroup ? u"Rời nhóm"_s : u"Xóa"_s, this);
    confirm_->setObjectName(u"leave_room_confirm"_s);
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setAutoDefault(false);
    confirm_->setStyleSheet(u"QPushButton { color: white; background: %1; padding: 8px 16px; border: none; "
                            u"border-radius: 8px; font-weight: 600; }"_s.arg(kLeaveDanger.name()));
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
    const int width = std::min(400, parent ? std::max(280, parent->window()->width() - 48) : 400);
    // The wrapped text decides the height at that width.
    setFixedSize(width, column->hasHeightForWidth() ? column->totalHeightForWidth(width) : sizeHint().height());
}

QString LeaveRoomDialog::titleText() const
{
    return findChild<QLabel*>(u"leave_room_title"_s)->text();
}

QString LeaveRoomDialog::bodyText() const
{
    return findChild<QLabel*>(u"leave_room_body"_s)->text();
}

void LeaveRoomDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool dark = WidgetTheme::isDark(parentWidget());
    painter.setBrush(dark ? kLeaveDialogDark : QColor(Qt::white));
    painter.drawRoundedRect(QRectF(rect()), kDialogRadius, kDialogRadius);
}

LeaveRoomDialog* confirmLeaveOrDeleteCurrentRoom(QWidget* screen, std::shared_ptr<RoomInfoServices> services,
    QString roomId, bool isGroup, std::function<void()> onLeft)
{
    auto* dialog = new LeaveRoomDialog(isGroup, screen);
    QPointer<QWidget> target = screen;
    QObject::connect(dialog, &QDialog::accepted, dialog,
        [target, services, roomId, isGroup, onLeft = std::move(onLeft)] {
            if (!target)
                return;
            // What the outcome needs, taken before anything can change under it.
            QPointer<QWidget> window = target->window();
            const qint64 generation = services ? services->sessionGeneration() : 0;
            leaveNow(target, window, services, roomId, isGroup, onLeft, generation);
        });
    dialog->open();
    return dialog;
}

QCoro::Task<void> markRoomReadFromInfo(QPointer<QWidget> screen, std::shared_ptr<RoomInfoServices> services,
    QString roomId, QString chatName)
{
    if (!services || !services->roomServiceExists())
        co_return;
    const bool marked = co_await services->markAsRead(roomId);
    if (!screen)
        co_return;
    try {
        co_await services->markAllThreadsOpened(roomId);
    } catch (...) {
        AppLogService::warn(u"Marking the threads of a room read failed: "_s + chatFailureText(std::current_exception()),
            {.details = std::nullopt, .tag = u"CHAT"_s});
        co_return;
    }
    if (!marked || !screen)
        co_return;
    SnackBarOverlay::show(screen, u"✓ Đã đánh dấu \"%1\" là đã đọc"_s.arg(chatName), 2000);
}

QCoro::Task<void> toggleRoomNotifications(QPointer<QWidget> screen, std::shared_ptr<RoomInfoServices> services,
    QString roomId, std::function<void()> onChanged)
{
    if (!services)
        co_return;
    const std::optional<RoomNotifyState> current = services->notifyState(roomId);
    if (!current)
        co_return;
    RoomNotifyState wanted = RoomNotifyState::notify;
    if (*current == RoomNotifyState::notify)
        wanted = RoomNotifyState::dontNotify;
    std::exception_ptr failure;
    try {
        co_await services->setNotifyState(roomId, wanted);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!screen)
        co_return;
    if (failure) {
        SnackBarOverlay::show(screen, u"Lỗi cài đặt thông báo: "_s + chatFailureText(failure));
        co_return;
    }
    if (onChanged)
        onChanged();
    QString done = u"🔕 Đã tắt thông báo cuộc trò chuyện này"_s;
    if (wanted == RoomNotifyState::notify)
        done = u"🔔 Đã bật thông báo cho cuộc trò chuyện"_s;
    SnackBarOverlay::show(screen, done);
}

} // namespace zv
