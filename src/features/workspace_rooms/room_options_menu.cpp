#include "features/workspace_rooms/room_options_menu.h"

#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/server/error_description.h"
#include "core/matrix/threads/thread_providers.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/room_list/room_list_services.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace icons {
constexpr char16_t settings = 0xe8b8;
constexpr char16_t contactPage = 0xf22e;
constexpr char16_t feed = 0xea14;
constexpr char16_t article = 0xef42;
constexpr char16_t doneAll = 0xe877;
constexpr char16_t markUnread = 0xf18a;
constexpr char16_t pushPin = 0xf10d;
constexpr char16_t alignTop = 0xe25a;
constexpr char16_t notifications = 0xe7f5;
constexpr char16_t notificationsOff = 0xe7f6;
constexpr char16_t bubbleChart = 0xe6dd;
constexpr char16_t logout = 0xe9ba;
constexpr char16_t deleteOutline = 0xe92e;
} // namespace icons

const QColor kDestructive(0xDC, 0x26, 0x26);
constexpr int kQuickSnackMs = 2000;

QString quoted(const RoomInfo& room)
{
    return u'"' + room.name + u'"';
}

QString errorText(std::exception_ptr failure)
{
    return server_detail::errorText(std::move(failure));
}

void snack(const QPointer<QWidget>& context, const QString& text, int durationMs = kQuickSnackMs)
{
    if (context)
        SnackBarOverlay::show(context->window(), text, durationMs);
}

// Runs one room-service action and reports it: `success` once it completed, "Lỗi: <error>" when it threw.
QCoro::Task<void> report(QPointer<QWidget> context, std::function<QCoro::Task<void>()> action, QString success)
{
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = u"Lỗi: "_s + errorText(failure);
        AppLogService::warn(u"Thao tác phòng thất bại: "_s + errorText(failure));
        snack(context, text);
        co_return;
    }
    snack(context, success);
}

QCoro::Task<void> switchNotifications(QPointer<QWidget> context, std::shared_ptr<RoomListServices> services,
                                      RoomInfo room, bool mute)
{
    bool applied = false;
    try {
        applied = co_await services->setMuted(room.roomId, mute);
    } catch (...) {
        applied = false;
    }
    QString text = u"Không thể cập nhật thông báo. Vui lòng thử lại."_s;
    if (applied && mute)
        text = u"🔕 Đã tắt thông báo cho "_s + quoted(room);
    else if (applied)
        text = u"🔔 Đã bật thông báo cho "_s + quoted(room);
    snack(context, text);
}

QCoro::Task<void> leave(QPointer<QWidget> context, RoomOptionsActions actions, RoomInfo room)
{
    const auto generationNow = [&actions]() -> quint64 {
        if (actions.sessionGeneration)
            return actions.sessionGeneration();
        return 0;
    };
    const quint64 generation = generationNow();
    bool left = false;
    std::exception_ptr failure;
    try {
        left = co_await actions.services->leaveRoom(room.roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (generation != generationNow())
        co_return; // another account by now: its screens owe nothing to this room
    if (failure) {
        snack(context, u"Lỗi: "_s + errorText(failure), SnackBarOverlay::kDefaultDurationMs);
        co_return;
    }
    if (!left) {
        snack(context, u"Không thể rời khỏi phòng. Vui lòng thử lại."_s, SnackBarOverlay::kDefaultDurationMs);
        co_return;
    }
    QString text = u"Đã rời khỏi nhóm"_s;
    if (room.isDirect)
        text = u"Đã xóa cuộc trò chuyện"_s;
    snack(context, text, SnackBarOverlay::kDefaultDurationMs);
}

// One entry as a row: the icon on its tinted tile, then the label.
class OptionRow final : public QAbstractButton
{
public:
    OptionRow(const RoomOptionEntry& entry, int iconSize, double labelSize, int weight, QWidget* parent)
        : QAbstractButton(parent), entry_(entry), iconSize_(iconSize), labelFont_(WidgetTheme::font(weight, labelSize, 0))
    {
        setObjectName(entry.key);
        setText(entry.label);
        setAccessibleName(entry.label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(iconSize + 20);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (entry_.onTap)
                entry_.onTap();
        });
    }

    QSize sizeHint() const override { return QSize(200, iconSize_ + 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        if (underMouse()) {
            QColor hover = AppColors::textPrimary(theme);
            hover.setAlphaF(0.05);
            painter.fillRect(rect(), hover);
        }
        const QColor accent = entry_.isDestructive ? kDestructive : entry_.color;
        const qreal tileSize = iconSize_ + 10;
        const QRectF tile(14, (height() - tileSize) / 2, tileSize, tileSize);
        QColor tint = accent;
        tint.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(tile, 8, 8);
        drawIconGlyph(painter, tile, entry_.icon, accent, iconSize_);
        QColor label = AppColors::textPrimary(theme);
        if (entry_.isDestructive)
            label = kDestructive;
        else if (entry_.labelColor)
            label = *entry_.labelColor;
        painter.setPen(label);
        painter.setFont(labelFont_);
        const QRectF text(tile.right() + 12, 0, width() - tile.right() - 24, height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(labelFont_).elidedText(entry_.label, Qt::ElideRight, text.width()));
    }

private:
    RoomOptionEntry entry_;
    int iconSize_;
    QFont labelFont_;
};

// A hairline across the form in the theme's border colour, centred in `height`.
class Divider final : public QWidget
{
public:
    Divider(int height, QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"room_options_divider"_s);
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() / 2, width(), 1), AppColors::border(WidgetTheme::of(this)));
    }
};

QWidget* divider(QWidget* parent, int height)
{
    return new Divider(height, parent);
}

void addRows(QVBoxLayout* column, const std::vector<RoomOptionEntry>& entries, int iconSize, double labelSize,
             int weight, int dividerHeight, QWidget* parent)
{
    for (const RoomOptionEntry& entry : entries) {
        if (entry.isDestructive)
            column->addWidget(divider(parent, dividerHeight));
        column->addWidget(new OptionRow(entry, iconSize, labelSize, weight, parent));
    }
}

// The preview's avatar shows the presence dot of a direct room's active peer while the sheet is open.
void followPeerPresence(VanuAvatar* avatar, const RoomInfo& room, platform::state::ProviderContainer* providers)
{
    const QString peer = room.directPeerUserId.value_or(QString());
    if (!providers || !room.isDirect || peer.isEmpty() || room.isPeerUnavailable())
        return;
    const auto show = [avatar, providers, peer] {
        const auto& value = providers->read(userPresencePresentationProvider(peer)).value();
        avatar->setShowPresence(value.hasValue());
        avatar->setPresence(value.hasValue() ? std::optional<PresencePresentation>(value.value()) : std::nullopt);
    };
    show();
    providers->listen(userPresencePresentationProvider(peer), avatar, show);
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setText(text);
    return label;
}

} // namespace

std::vector<RoomOptionEntry> RoomOptionsMenu::buildEntries(std::function<void()> close, QWidget* context,
                                                           std::function<void()> leaveOrDelete,
                                                           std::function<void()> settings, const RoomInfo& room,
                                                           const RoomOptionsActions& actions)
{
    const QPointer<QWidget> page = context;
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(context));
    const bool direct = room.isDirect;
    const bool favourite = room.isFavourite;
    const bool muted = room.isMuted;
    const auto services = actions.services;
    // Every action closes the form first.
    const auto closing = [close](std::function<void()> action) {
        return [close, action] {
            if (close)
                close();
            if (action)
                action();
        };
    };

    std::vector<RoomOptionEntry> entries;
    entries.push_back({u"room_option_settings"_s, icons::settings, QColor(0x64, 0x74, 0x8B),
                       u"Cài đặt cuộc trò chuyện"_s, std::nullopt, closing(settings), false});
    const QString peerId = room.directPeerUserId.value_or(QString());
    if (direct) {
        entries.push_back({u"room_option_profile"_s, icons::contactPage, QColor(0x3B, 0x82, 0xF6),
                           u"Xem thông tin liên hệ & Hồ sơ"_s, std::nullopt, closing([page, peerId, room, actions] {
                               if (page && !peerId.isEmpty() && actions.openProfile)
                                   actions.openProfile(page, peerId, room);
                           }),
                           false});
    }
    // A direct room whose peer is unknown opens nothing: its wall would be someone else's, or the user's own.
    entries.push_back({u"room_option_wall"_s, direct ? icons::article : icons::feed, QColor(0x8B, 0x5C, 0xF6),
                       direct ? u"Xem Trang Dadu vu cá nhân"_s : u"Xem Dadu vu & Tường nhóm"_s, std::nullopt,
                       closing([page, direct, peerId, room, actions] {
                           if (!page)
                               return;
                           if (!direct && actions.openGroupWall)
                               actions.openGroupWall(page, room);
                           else if (direct && !peerId.isEmpty() && actions.openDiary)
                               actions.openDiary(page, peerId);
                       }),
                       false});
    const QString roomId = room.roomId;
    entries.push_back({u"room_option_mark_read"_s, icons::doneAll, QColor(0x10, 0xB9, 0x81), u"Đánh dấu đã đọc"_s,
                       std::nullopt, closing([page, services, roomId, room] {
                           if (!services)
                               return;
                           report(page, [services, roomId]() -> QCoro::Task<void> {
                               co_await services->markAsRead(roomId);
                               co_await markAllRoomThreadsOpenedDirect(roomId);
                           }, u"✓ Đã đánh dấu "_s + quoted(room) + u" là đã đọc"_s);
                       }),
                       false});
    if (!room.isUnread && room.unreadCount == 0 && room.highlightCount == 0) {
        entries.push_back({u"room_option_mark_unread"_s, icons::markUnread, QColor(0x3B, 0x82, 0xF6),
                           u"Đánh dấu chưa đọc"_s, std::nullopt, closing([page, services, roomId, room] {
                               if (!services)
                                   return;
                               report(page, [services, roomId] { return services->markRoomUnread(roomId); },
                                      u"🔵 Đã đánh dấu "_s + quoted(room) + u" là chưa đọc"_s);
                           }),
                           false});
    }
    entries.push_back({u"room_option_toggle_pin"_s, icons::pushPin, primary,
                       favourite ? u"Bỏ ghim cuộc trò chuyện"_s : u"Ghim cuộc trò chuyện lên đầu"_s, std::nullopt,
                       closing([page, services, roomId, room, favourite] {
                           if (!services)
                               return;
                           report(page, [services, roomId] { return services->toggleFavorite(roomId); },
                                  favourite ? u"Đã bỏ ghim "_s + quoted(room)
                                            : u"📌 Đã ghim "_s + quoted(room) + u" lên đầu danh sách"_s);
                       }),
                       false});
    if (favourite) {
        entries.push_back({u"room_option_move_pin_top"_s, icons::alignTop, primary, u"Đưa lên đầu danh sách ghim"_s,
                           std::nullopt, closing([page, services, roomId, room] {
                               if (!services)
                                   return;
                               report(page, [services, roomId] { return services->movePinnedRoomToTop(roomId); },
                                      u"📌 Đã đưa "_s + quoted(room) + u" lên đầu danh sách ghim"_s);
                           }),
                           false});
    }
    entries.push_back({u"room_option_toggle_mute"_s, muted ? icons::notifications : icons::notificationsOff,
                       QColor(0xF5, 0x9E, 0x0B), muted ? u"Bật thông báo"_s : u"Tắt thông báo"_s, std::nullopt,
                       closing([page, services, room, muted] {
                           if (services)
                               switchNotifications(page, services, room, !muted);
                       }),
                       false});
    entries.push_back({u"room_option_bubble"_s, icons::bubbleChart, QColor(0x06, 0xB6, 0xD4),
                       u"Bật bong bóng chat nổi"_s, std::nullopt, closing([page, room, actions] {
                           if (actions.openBubble)
                               actions.openBubble(room);
                           snack(page, u"🫧 Đã mở bong bóng chat nổi cho "_s + quoted(room));
                       }),
                       false});
    entries.push_back({u"room_option_leave"_s, direct ? icons::deleteOutline : icons::logout, kDestructive,
                       direct ? u"Xóa cuộc trò chuyện"_s : u"Rời khỏi nhóm trò chuyện"_s, kDestructive,
                       closing(leaveOrDelete), true});
    return entries;
}

QPoint RoomOptionsMenu::menuPosition(QSize overlay, QPoint pointer)
{
    const int w = overlay.width();
    const int h = overlay.height();
    int left = pointer.x();
    if (left + kMenuWidth > w - 8)
        left = w - kMenuWidth - 8;
    left = std::max(std::min(left, w - kMenuWidth - 8), 8);
    int top = pointer.y();
    if (top + kMenuHeight > h - 8)
        top = std::clamp(top - kMenuHeight, 8, std::max(8, h - 8));
    return QPoint(left, top);
}

QWidget* RoomOptionsMenu::showContextMenu(QWidget* context, QPoint globalPos, std::function<void()> leaveOrDelete,
                                          std::function<void()> settings, const RoomInfo& room,
                                          RoomOptionsActions actions)
{
    QWidget* overlay = context ? context->window() : nullptr;
    if (!overlay || overlay->width() <= 0 || overlay->height() <= 0)
        return nullptr;
    const QPoint topLeft = menuPosition(overlay->size(), overlay->mapFromGlobal(globalPos));

    auto* menu = new QFrame(overlay, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setObjectName(u"room_options_context_menu"_s);
    menu->setAccessibleName(u"Đóng thao tác cuộc trò chuyện"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFixedWidth(kMenuWidth);
    const AppThemeData theme = WidgetTheme::of(context);
    menu->setStyleSheet(u"#room_options_context_menu { background: %1; border: 1px solid %2; border-radius: 12px; }"
                        u""_s
                            .arg(AppColors::surface(theme).name(), AppColors::border(theme).name()));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto* header = new QWidget(menu);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 2, 14, 8);
    auto* avatar = new VanuAvatar(28, header);
    avatar->setAvatarUrl(room.avatarUrl);
    avatar->setName(room.name);
    headerRow->addWidget(avatar);
    QLabel* title = plainLabel(room.name, WidgetTheme::font(QFont::Bold, 13, 0), header);
    title->setObjectName(u"room_options_title"_s);
    QPalette text = title->palette();
    text.setColor(QPalette::WindowText, AppColors::textPrimary(theme));
    title->setPalette(text);
    title->setMinimumWidth(0);
    title->setText(title->fontMetrics().elidedText(room.name, Qt::ElideRight, kMenuWidth - 28 - 48));
    headerRow->addWidget(title, 1);
    column->addWidget(header);
    column->addWidget(divider(menu, 1));

    QPointer<QFrame> alive = menu;
    const auto close = [alive] {
        if (alive)
            alive->close();
    };
    addRows(column, buildEntries(close, context, std::move(leaveOrDelete), std::move(settings), room, actions), 16,
            13, QFont::Medium, 9, menu);
    menu->adjustSize();
    menu->move(overlay->mapToGlobal(topLeft));
    menu->setWindowOpacity(0);
    menu->show();
    auto* fade = new QPropertyAnimation(menu, "windowOpacity", menu);
    fade->setDuration(120);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return menu;
}

QWidget* RoomOptionsMenu::showBottomSheet(QWidget* context,
                                          std::function<QString(const std::optional<QDateTime>&)> timeFormatter,
                                          std::function<void()> settings, const RoomInfo& room,
                                          RoomOptionsActions actions)
{
    if (!context)
        return nullptr;
    const AppThemeData theme = WidgetTheme::of(context);
    auto* sheet = new DraggableSheet(context, DraggableSheetSize{0.6, 0.3, 0.95}, AppColors::surface(theme));
    sheet->setObjectName(u"room_options_sheet"_s);
    sheet->setAccessibleName(u"Đóng thao tác cuộc trò chuyện"_s);
    auto* body = new QWidget(sheet->content());
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);

    // The preview card.
    auto* card = new QFrame(body);
    card->setObjectName(u"room_options_preview"_s);
    QColor cardFill = AppColors::textPrimary(theme);
    cardFill.setAlphaF(0.04);
    card->setStyleSheet(u"#room_options_preview { background: %1; border-radius: 14px; }"_s.arg(cardFill.name(QColor::HexArgb)));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 10, 12, 10);
    auto* avatar = new VanuAvatar(44, card);
    avatar->setAvatarUrl(room.avatarUrl);
    avatar->setName(room.name);
    avatar->setAvailabilityStatus(room.peerAvailability);
    followPeerPresence(avatar, room, actions.providers);
    cardRow->addWidget(avatar);
    auto* lines = new QVBoxLayout;
    auto* firstLine = new QHBoxLayout;
    QLabel* title = plainLabel(room.name, WidgetTheme::font(QFont::Bold, 15, 0), card);
    title->setObjectName(u"room_options_title"_s);
    title->setMinimumWidth(1);
    firstLine->addWidget(title, 1);
    const QString timeLabel = timeFormatter ? timeFormatter(room.lastMessageTime) : QString();
    if (!timeLabel.isEmpty()) {
        QLabel* time = plainLabel(timeLabel, WidgetTheme::font(QFont::Normal, 12, 0), card);
        time->setObjectName(u"room_options_time"_s);
        firstLine->addWidget(time);
    }
    lines->addLayout(firstLine);
    QString preview = room.lastMessage.value_or(QString());
    if (preview.isEmpty())
        preview = room.isDirect ? u"Cuộc trò chuyện"_s : u"Nhóm trò chuyện"_s;
    QLabel* previewLabel = plainLabel(preview, WidgetTheme::font(QFont::Normal, 13, 0), card);
    previewLabel->setObjectName(u"room_options_preview_text"_s);
    previewLabel->setMinimumWidth(1);
    lines->addWidget(previewLabel);
    cardRow->addLayout(lines, 1);
    auto* cardInset = new QHBoxLayout;
    cardInset->setContentsMargins(16, 0, 16, 8);
    cardInset->addWidget(card);
    column->addLayout(cardInset);
    QPalette text = body->palette();
    text.setColor(QPalette::WindowText, AppColors::textPrimary(theme));
    title->setPalette(text);
    QPalette secondary = body->palette();
    secondary.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    previewLabel->setPalette(secondary);

    QPointer<DraggableSheet> alive = sheet;
    const auto close = [alive] {
        if (alive)
            alive->dismiss();
    };
    QPointer<QWidget> page = context;
    const auto leaveOrDelete = [page, room, actions] {
        if (page)
            confirmLeaveOrDelete(page, room, actions);
    };
    addRows(column, buildEntries(close, context, leaveOrDelete, std::move(settings), room, actions), 20, 14,
            QFont::DemiBold, 14, body);
    sheet->setContent(body);
    sheet->fitPanelToContent(DraggableSheet::Handle::shown);
    // Titles and previews are elided to the card's width once it is laid out.
    title->setText(title->fontMetrics().elidedText(room.name, Qt::ElideRight, std::max(40, title->width())));
    previewLabel->setText(
        previewLabel->fontMetrics().elidedText(preview, Qt::ElideRight, std::max(40, previewLabel->width())));
    return sheet;
}

void RoomOptionsMenu::confirmLeaveOrDelete(QWidget* context, const RoomInfo& room, RoomOptionsActions actions)
{
    if (!context)
        return;
    const bool direct = room.isDirect;
    auto* dialog = new QDialog(context->window());
    dialog->setObjectName(u"room_leave_confirm"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(direct ? u"Xóa cuộc trò chuyện?"_s : u"Rời khỏi nhóm?"_s);
    const AppThemeData theme = WidgetTheme::of(context);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setFont(iconGlyphFont(24));
    icon->setText(QString(QChar(direct ? icons::deleteOutline : icons::logout)));
    QPalette red = icon->palette();
    red.setColor(QPalette::WindowText, kDestructive);
    icon->setPalette(red);
    heading->addWidget(icon);
    QLabel* title = plainLabel(direct ? u"Xóa cuộc trò chuyện?"_s : u"Rời khỏi nhóm?"_s,
                               WidgetTheme::font(QFont::Bold, 17, 0), dialog);
    title->setObjectName(u"room_leave_confirm_title"_s);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    const QString body = direct
        ? u"Bạn có chắc chắn muốn xóa cuộc trò chuyện với "_s + quoted(room)
              + u"? Cuộc trò chuyện sẽ được dọn dẹp khỏi danh sách."_s
        : u"Bạn có chắc muốn rời khỏi nhóm "_s + quoted(room)
              + u"? Bạn sẽ không còn nhận được tin nhắn từ nhóm này nữa."_s;
    QLabel* text = plainLabel(body, WidgetTheme::font(QFont::Normal, 14, 0), dialog);
    text->setObjectName(u"room_leave_confirm_text"_s);
    text->setWordWrap(true);
    text->setMaximumWidth(420);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(u"Hủy"_s, dialog);
    cancel->setObjectName(u"room_leave_cancel_button"_s);
    auto* confirm = new QPushButton(direct ? u"Xóa"_s : u"Rời nhóm"_s, dialog);
    confirm->setObjectName(u"room_leave_confirm_button"_s);
    confirm->setStyleSheet(u"QPushButton { color: white; background: %1; border-radius: 8px; padding: 6px 16px; }"_s
                               .arg(kDestructive.name()));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QPalette page = dialog->palette();
    page.setColor(QPalette::Window, AppColors::surface(theme));
    page.setColor(QPalette::WindowText, AppColors::textPrimary(theme));
    dialog->setPalette(page);
    dialog->setAutoFillBackground(true);

    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<QWidget> messenger = context;
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, messenger, room, actions] {
        dialog->accept();
        if (actions.services)
            leave(messenger, actions, room);
    });
    dialog->open();
}

} // namespace zv
