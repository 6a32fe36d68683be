#include "features/chat_room/room_info/room_info_sheet.h"

#include "core/matrix/presence/presence_formatter.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/room_info/room_info_actions.h"
#include "features/chat_room/room_info/room_info_services.h"
#include "features/chat_room/chat_room_glyphs.h"
#include "features/chat_room/members/room_member_snapshot_section.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QColor kInfoDarkPanel(0x1E, 0x29, 0x3B);
const QColor kInfoDanger(0xEF, 0x44, 0x44);
constexpr char16_t kFolderGlyph = 0xe2c7;   // folder
constexpr char16_t kLinkGlyph = 0xe157;     // link
constexpr char16_t kForumGlyph = 0xe0bf;    // forum
constexpr char16_t kDoneAllGlyph = 0xe877;  // done_all
constexpr char16_t kExitGlyph = 0xe879;     // exit_to_app
constexpr char16_t kEventNoteGlyph = 0xe616; // event_note
constexpr char16_t kBellOffGlyph = 0xe7f6;   // notifications_off
constexpr char16_t kDynamicFeedGlyph = 0xea14; // dynamic_feed
constexpr char16_t kCallGlyph = 0xe0b0;      // call
constexpr int kRowHeight = 60;
constexpr int kRowHeightSingle = 52;

QColor infoPanelColor(const QWidget* widget)
{
    return WidgetTheme::isDark(widget) ? kInfoDarkPanel : QColor(Qt::white);
}

QColor infoTinted(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// --- quick action ---

RoomInfoAction::RoomInfoAction(char16_t glyph, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , glyph_(glyph)
{
    setText(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize RoomInfoAction::sizeHint() const
{
    const QFontMetrics metrics(WidgetTheme::font(500, 10));
    return {std::max(56, metrics.horizontalAdvance(text()) + 8), 48 + 6 + metrics.height()};
}

void RoomInfoAction::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QRectF circle((width() - 48) / 2.0, 0, 48, 48);
    QColor fill = theme.isDark() ? QColor(255, 255, 255, 20) : AppColors::surface(theme);
    if (!theme.isDark())
        fill = fill.darker(underMouse() ? 110 : 104);
    else if (underMouse())
        fill.setAlpha(36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    drawIconGlyph(painter, circle, glyph_, AppColors::primaryOf(theme), 22);
    const QFont font = WidgetTheme::font(500, 10);
    painter.setFont(font);
    painter.setPen(AppColors::textPrimary(theme));
    painter.drawText(QRect(0, 54, width(), height() - 54), Qt::AlignHCenter | Qt::AlignTop, text());
}

// --- section row ---

RoomInfoRow::RoomInfoRow(Look look, QWidget* parent)
    : QAbstractButton(parent)
    , look_(std::move(look))
{
    setText(look_.title);
    setAccessibleName(look_.title);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RoomInfoRow::sizeHint() const
{
    return {320, look_.subtitle.isEmpty() ? kRowHeightSingle : kRowHeight};
}

void RoomInfoRow::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && isEnabled())
        painter.fillRect(rect(), infoTinted(AppColors::textPrimary(theme), 0.05));
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QColor accent = look_.danger ? kInfoDanger : AppColors::primaryOf(theme);
    const QColor titleColor = look_.danger ? kInfoDanger : AppColors::textPrimary(theme);
    const QRectF iconBox(20, (height() - 36) / 2.0, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(infoTinted(accent, 0.12));
    painter.drawRoundedRect(iconBox, 10, 10);
    drawIconGlyph(painter, iconBox, look_.glyph, accent, 20);

    int right = width() - 16;
    if (look_.chevron) {
        drawIconGlyph(painter, QRectF(right - 24, (height() - 24) / 2.0, 24, 24), glyph::chevronRight,
            AppColors::textSecondary(theme), 22);
        right -= 30;
    }
    if (look_.unreadCount > 0) {
        const QFont pillFont = WidgetTheme::font(600, 11);
        const QString pill = u"%1 mới"_s.arg(look_.unreadCount);
        const int pillWidth = QFontMetrics(pillFont).horizontalAdvance(pill) + 16;
        const QRectF pillBox(right - pillWidth, (height() - 22) / 2.0, pillWidth, 22);
        painter.setBrush(AppColors::primaryOf(theme));
        painter.drawRoundedRect(pillBox, 11, 11);
        painter.setFont(pillFont);
        painter.setPen(Qt::white);
        painter.drawText(pillBox, Qt::AlignCenter, pill);
        right = int(pillBox.left()) - 8;
    }

    const int left = int(iconBox.right()) + 14;
    const int textWidth = std::max(0, right - left);
    const QFont titleFont = WidgetTheme::font(600, 15);
    painter.setFont(titleFont);
    painter.setPen(titleColor);
    if (look_.subtitle.isEmpty()) {
        painter.drawText(QRect(left, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(titleFont).elidedText(look_.title, Qt::ElideRight, textWidth));
        return;
    }
    painter.drawText(QRect(left, 10, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(look_.title, Qt::ElideRight, textWidth));
    const QFont subtitleFont = WidgetTheme::font(400, 12);
    painter.setFont(subtitleFont);
    painter.setPen(AppColors::textSecondary(theme));
    painter.drawText(QRect(left, 32, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(subtitleFont).elidedText(look_.subtitle, Qt::ElideRight, textWidth));
}

// --- sheet ---

RoomInfoSheet* RoomInfoSheet::show(QWidget* screen, std::shared_ptr<RoomInfoServices> services, Options options)
{
    auto* sheet = new DraggableSheet(screen, {.initial = 0.75, .min = 0.4, .max = 0.95}, infoPanelColor(screen));
    sheet->setObjectName(u"room_info_sheet"_s);
    auto* content = new RoomInfoSheet(screen, std::move(services), std::move(options), sheet);
    sheet->setContent(content);
    return content;
}

RoomInfoSheet::RoomInfoSheet(QWidget* screen, std::shared_ptr<RoomInfoServices> services, Options options,
    DraggableSheet* sheet)
    : QWidget(sheet->content())
    , screen_(screen)
    , services_(std::move(services))
    , options_(std::move(options))
    , sheet_(sheet)
{
    setObjectName(u"room_info_content"_s);
    // What the sheet shows is taken now and kept while it is open.
    selfChat_ = services_ && services_->isPersonalRoom(options_.roomId);
    group_ = !selfChat_ && options_.isGroup;
    unreadThreads_ = services_ && !selfChat_ ? services_->unreadThreadCount(options_.roomId) : 0;
    if (selfChat_)
        status_ = u"Cloud của tôi • Kho lưu trữ riêng tư"_s;
    else if (group_)
        status_ = options_.presentation.mobileSubtitle();
    else if (options_.presence)
        status_ = PresenceFormatter::format(*options_.presence, QDateTime::currentDateTime()).label;
    else
        status_ = u"Không rõ trạng thái"_s;
    buildUi();
}

void RoomInfoSheet::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"room_info_scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea#room_info_scroll, QWidget#room_info_body { background: transparent; }"_s);
    outer->addWidget(scroll);

    auto* body = new QWidget(scroll);
    body->setObjectName(u"room_info_body"_s);
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 24);
    column->setSpacing(0);
    column->addWidget(buildHead());
    column->addWidget(buildActions());
    addDivider(body);
    buildSections(body);
    column->addStretch(1);
    scroll->setWidget(body);
    applyColors();
    new ThemeChangeWatcher(this, [this] {
        sheet_->setPanelColor(infoPanelColor(this));
        applyColors();
        update();
    });
}

QWidget* RoomInfoSheet::buildHead()
{
    auto* head = new QWidget(this);
    head->setObjectName(u"room_info_head"_s);
    auto* column = new QVBoxLayout(head);
    column->setContentsMargins(24, 4, 24, 16);
    column->setSpacing(6);
    avatar_ = new VanuAvatar(80, head);
    avatar_->setObjectName(u"room_info_avatar"_s);
    avatar_->setAvatarUrl(options_.chatAvatar);
    avatar_->setName(options_.chatName);
    // The dot only for a direct chat whose peer has a presence; the head never dims or marks the peer.
    const bool direct = !selfChat_ && !group_;
    avatar_->setShowPresence(direct && options_.presence.has_value());
    avatar_->setPresence(direct ? options_.presence : std::nullopt);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    name_ = new QLabel(options_.chatName, head);
    name_->setObjectName(u"room_info_name"_s);
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(Qt::AlignCenter);
    name_->setWordWrap(true);
    name_->setFont(WidgetTheme::font(700, 18));
    column->addWidget(name_);
    statusLine_ = new QLabel(status_, head);
    statusLine_->setObjectName(u"room_info_status"_s);
    statusLine_->setTextFormat(Qt::PlainText);
    statusLine_->setAlignment(Qt::AlignCenter);
    statusLine_->setWordWrap(true);
    statusLine_->setFont(WidgetTheme::font(400, 13));
    column->addWidget(statusLine_);
    return head;
}

QWidget* RoomInfoSheet::buildActions()
{
    auto* strip = new QScrollArea(this);
    strip->setObjectName(u"room_info_actions"_s);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->viewport()->setAutoFillBackground(false);
    strip->setStyleSheet(u"QScrollArea#room_info_actions, QWidget#room_info_action_row { background: transparent; }"_s);
    auto* row = new QWidget(strip);
    row->setObjectName(u"room_info_action_row"_s);
    row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 16);
    layout->setSpacing(20);
    layout->addStretch(1);
    // Every action closes the sheet first; one without its action is shown disabled.
    const auto closing = [this](std::function<void()> action) -> std::function<void()> {
        if (!action)
            return {};
        return [this, action = std::move(action)] { closeThen(action); };
    };
    addAction(layout, chatglyph::smartToy, u"Vanu AI"_s, u"room_info_action_ai"_s, closing(options_.onAiTools));
    addAction(layout, glyph::search, u"Tìm kiếm"_s, u"room_info_action_search"_s,
        [this] { closeThen(options_.onSearch); });
    if (!selfChat_) {
        // The label follows the room's push rule as the sheet is built.
        const std::optional<RoomNotifyState> state = services_ ? services_->notifyState(options_.roomId) : std::nullopt;
        const bool notifying = !state || *state == RoomNotifyState::notify;
        addAction(layout, notifying ? glyph::notifications : kBellOffGlyph, notifying ? u"Thông báo"_s : u"Đã tắt"_s,
            u"room_info_action_notifications"_s,
            [this] {
                closeThen([screen = screen_, services = services_, roomId = options_.roomId,
                              changed = options_.onNotificationsChanged] {
                    toggleRoomNotifications(screen, services, roomId, changed);
                });
            });
    }
    if (group_)
        addAction(layout, chatglyph::groupAdd, u"Thêm"_s, u"room_info_action_add"_s, closing(options_.onAddMember));
    if (!selfChat_) {
        addAction(layout, group_ ? kDynamicFeedGlyph : chatglyph::article, group_ ? u"Tường nhóm"_s : u"Dadu vu"_s,
            u"room_info_action_wall"_s, closing(options_.onOpenWall));
    }
    if (options_.onOpenGallery) {
        addAction(layout, kEventNoteGlyph, u"Nhiệm vụ"_s, u"room_info_action_tasks"_s,
            [this] { closeThen([open = options_.onOpenGallery] { open(4); }); });
    }
    addAction(layout, chatglyph::pushPin, u"Đã ghim"_s, u"room_info_action_pinned"_s, closing(options_.onOpenPinned));
    if (!selfChat_ && !group_)
        addAction(layout, chatglyph::history, u"Lịch sử"_s, u"room_info_action_history"_s,
            closing(options_.onCallHistory));
    addAction(layout, glyph::settings, u"Cài đặt"_s, u"room_info_action_settings"_s, closing(options_.onOpenSettings));
    layout->addStretch(1);
    strip->setWidget(row);
    // Room for the sideways scroll bar under the labels when the actions are wider than the sheet.
    strip->setFixedHeight(row->sizeHint().height() + strip->horizontalScrollBar()->sizeHint().height());
    return strip;
}

void RoomInfoSheet::buildSections(QWidget* list)
{
    auto* column = static_cast<QVBoxLayout*>(list->layout());
    if (selfChat_) {
        auto* card = new QFrame(list);
        card->setObjectName(u"room_info_vault_card"_s);
        auto* cardRow = new QHBoxLayout(card);
        cardRow->setContentsMargins(14, 12, 14, 12);
        cardRow->setSpacing(12);
        auto* lock = new QLabel(card);
        lock->setObjectName(u"room_info_vault_lock"_s);
        lock->setFixedSize(28, 28);
        cardRow->addWidget(lock, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* title = new QLabel(u"Kho lưu trữ cá nhân an toàn"_s, card);
        title->setObjectName(u"room_info_vault_title"_s);
        title->setTextFormat(Qt::PlainText);
        title->setFont(WidgetTheme::font(600, 14));
        texts->addWidget(title);
        auto* text = new QLabel(
            u"Tất cả tin nhắn, hình ảnh và tài liệu lưu tại đây chỉ có mình bạn xem được."_s, card);
        text->setObjectName(u"room_info_vault_text"_s);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(WidgetTheme::font(400, 12));
        texts->addWidget(text);
        cardRow->addLayout(texts, 1);
        auto* cardHolder = new QWidget(list);
        auto* holderLayout = new QVBoxLayout(cardHolder);
        holderLayout->setContentsMargins(16, 12, 16, 8);
        holderLayout->addWidget(card);
        column->addWidget(cardHolder);

        const auto filter = [this](int index) {
            return [this, index] {
                closeThen([callback = options_.onVaultFilter, index] {
                    if (callback)
                        callback(index);
                });
            };
        };
        addRow(list, {.glyph = glyph::photoLibrary, .title = u"Ảnh & Video đã lưu"_s}, filter(1));
        addRow(list, {.glyph = kFolderGlyph, .title = u"Tệp & Tài liệu đã lưu"_s}, filter(2));
        addRow(list, {.glyph = kLinkGlyph, .title = u"Liên kết đã lưu"_s}, filter(3));
        return;
    }

    const auto closing = [this](std::function<void()> action) -> std::function<void()> {
        if (!action)
            return {};
        return [this, action = std::move(action)] { closeThen(action); };
    };
    if (group_) {
        addRow(list, {.glyph = kDynamicFeedGlyph, .title = u"Dadu vu & Tường nhóm"_s,
            .subtitle = u"Xem bài đăng, hình ảnh và hoạt động chung của "_s + options_.chatName},
            closing(options_.onOpenWall));
    } else {
        addRow(list, {.glyph = chatglyph::article, .title = u"Trang Dadu vu của "_s + options_.chatName,
            .subtitle = u"Xem tường cá nhân, bài viết và khoảnh khắc đã chia sẻ"_s},
            closing(options_.onOpenWall));
    }

    // A group's unread threads open the list filtered to them; a direct chat's list always shows all.
    const bool unreadOnly = group_ && unreadThreads_ >= 1;
    std::function<void()> openThreads;
    if (options_.onOpenThreads) {
        openThreads = [this, unreadOnly] {
            closeThen([callback = options_.onOpenThreads, unreadOnly] { callback(unreadOnly); });
        };
    }
    addRow(list,
        {.glyph = kForumGlyph, .title = u"Luồng trò chuyện (Threads)"_s,
            .subtitle = group_ ? u"Xem tất cả các chủ đề thảo luận trong phòng"_s
                               : u"Xem tất cả các chủ đề thảo luận trong cuộc trò chuyện"_s,
            .unreadCount = unreadThreads_},
        openThreads);
    addGalleryRows(list);
    if (group_) {
        addMembers(list);
    } else {
        if (options_.onOpenGallery) {
            addRow(list, {.glyph = kEventNoteGlyph, .title = u"Nhiệm vụ & Lịch của phòng"_s,
                .subtitle = u"Xem danh sách công việc và lịch hẹn đã lên"_s},
                closing([open = options_.onOpenGallery] { open(4); }));
        }
        addRow(list, {.glyph = kCallGlyph, .title = u"Lịch sử cuộc gọi"_s,
            .subtitle = u"Xem nhật ký các cuộc gọi thoại và video"_s}, closing(options_.onCallHistory));
    }

    addDivider(list);
    const QPointer<QWidget> screen = screen_;
    addRow(list,
        {.glyph = kDoneAllGlyph, .title = u"Đánh dấu đã đọc"_s,
            .subtitle = u"Xóa toàn bộ trạng thái chưa đọc của phòng và các luồng thảo luận"_s, .chevron = false},
        [this, screen] {
            closeThen([screen, services = services_, roomId = options_.roomId, name = options_.chatName] {
                markRoomReadFromInfo(screen, services, roomId, name);
            });
        });
    const bool group = group_;
    addRow(list,
        {.glyph = group ? kExitGlyph : glyph::deleteOutline,
            .title = group ? u"Rời khỏi nhóm"_s : u"Xóa cuộc trò chuyện"_s, .danger = true, .chevron = false},
        [this, screen, group] {
            closeThen([screen, group, services = services_, roomId = options_.roomId, onLeft = options_.onLeft] {
                if (screen)
                    confirmLeaveOrDeleteCurrentRoom(screen, services, roomId, group, onLeft);
            });
        });
    addDivider(list);
}

void RoomInfoSheet::addGalleryRows(QWidget* list)
{
    if (!options_.onOpenGallery)
        return;
    const auto open = [this](int tab) {
        return [this, tab] { closeThen([open = options_.onOpenGallery, tab] { open(tab); }); };
    };
    if (group_) {
        addRow(list, {.glyph = glyph::photoLibrary, .title = u"Ảnh & Video trong nhóm"_s}, open(0));
        addRow(list, {.glyph = kFolderGlyph, .title = u"Tệp & Tài liệu đính kèm"_s}, open(1));
        addRow(list, {.glyph = kLinkGlyph, .title = u"Liên kết đã chia sẻ"_s}, open(2));
        return;
    }
    addRow(list, {.glyph = glyph::photoLibrary, .title = u"Ảnh & Video"_s,
        .subtitle = u"Xem toàn bộ hình ảnh và video đã gửi"_s}, open(0));
    addRow(list, {.glyph = kFolderGlyph, .title = u"Tệp đính kèm"_s,
        .subtitle = u"Xem danh sách tài liệu và tập tin"_s}, open(1));
    addRow(list, {.glyph = kLinkGlyph, .title = u"Liên kết"_s, .subtitle = u"Xem các đường link đã chia sẻ"_s}, open(2));
    std::function<void()> aiTools;
    if (options_.onAiTools)
        aiTools = [this] { closeThen(options_.onAiTools); };
    addRow(list, {.glyph = chatglyph::smartToy, .title = u"Trợ lý Vanu AI"_s,
        .subtitle = u"Hỏi đáp, tóm tắt và hỗ trợ công việc thông minh"_s}, aiTools);
}

void RoomInfoSheet::addMembers(QWidget* list)
{
    auto* column = static_cast<QVBoxLayout*>(list->layout());
    auto* head = new QWidget(list);
    head->setObjectName(u"room_info_members_head"_s);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(20, 14, 12, 4);
    auto* label = new QLabel(options_.presentation.memberLabel(), head);
    label->setObjectName(u"room_info_members_label"_s);
    label->setTextFormat(Qt::PlainText);
    label->setFont(WidgetTheme::font(700, 15));
    row->addWidget(label, 1);
    auto* add = new QPushButton(u"Thêm"_s, head);
    add->setObjectName(u"room_info_members_add"_s);
    add->setFlat(true);
    add->setEnabled(static_cast<bool>(options_.onAddMember));
    if (options_.onAddMember)
        connect(add, &QPushButton::clicked, this, [this] { closeThen(options_.onAddMember); });
    row->addWidget(add);
    column->addWidget(head);
    if (!options_.members)
        return;
    RoomMemberSnapshotSection::Inputs inputs{
        .roomId = options_.roomId,
        .presentation = options_.presentation,
        .initialSnapshot = options_.memberSnapshot,
        .loadFullMembers = options_.loadFullMembers,
        .openProfile = options_.openProfile,
        .openRoom = {},
    };
    if (options_.openRoom) {
        inputs.openRoom = [this](const QString& roomId) {
            closeThen([open = options_.openRoom, roomId] { open(roomId); });
        };
    }
    memberSection_ = new RoomMemberSnapshotSection(std::move(inputs), options_.members, list);
    column->addWidget(memberSection_);
}

RoomInfoAction* RoomInfoSheet::addAction(QHBoxLayout* layout, char16_t glyph, const QString& label,
    const QString& name, std::function<void()> action)
{
    auto* button = new RoomInfoAction(glyph, label, layout->parentWidget());
    button->setObjectName(name);
    button->setEnabled(bool(action));
    if (action)
        connect(button, &QAbstractButton::clicked, this, std::move(action));
    layout->addWidget(button);
    return button;
}

RoomInfoRow* RoomInfoSheet::addRow(QWidget* list, RoomInfoRow::Look look, std::function<void()> action)
{
    auto* row = new RoomInfoRow(std::move(look), list);
    row->setObjectName(u"room_info_row"_s);
    row->setEnabled(bool(action));
    if (action)
        connect(row, &QAbstractButton::clicked, this, std::move(action));
    static_cast<QVBoxLayout*>(list->layout())->addWidget(row);
    return row;
}

void RoomInfoSheet::addDivider(QWidget* list)
{
    auto* divider = new QFrame(list);
    divider->setObjectName(u"room_info_divider"_s);
    divider->setFixedHeight(1);
    auto* holder = new QWidget(list);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->addWidget(divider);
    static_cast<QVBoxLayout*>(list->layout())->addWidget(holder);
}

void RoomInfoSheet::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = theme.isDark() ? QColor(Qt::white) : AppColors::textPrimary(theme);
    name_->setStyleSheet(u"color: %1;"_s.arg(primary.name()));
    statusLine_->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name(QColor::HexArgb)));
    const QString border = infoTinted(AppColors::textPrimary(theme), 0.1).name(QColor::HexArgb);
    for (QFrame* divider : findChildren<QFrame*>(u"room_info_divider"_s))
        divider->setStyleSheet(u"background: %1;"_s.arg(border));
    if (auto* members = findChild<QLabel*>(u"room_info_members_label"_s))
        members->setStyleSheet(u"color: %1;"_s.arg(primary.name()));
    if (auto* add = findChild<QPushButton*>(u"room_info_members_add"_s)) {
        add->setStyleSheet(
            u"QPushButton { color: %1; font-weight: 600; border: none; background: transparent; padding: 4px 10px; }"_s.arg(
            infoTinted(AppColors::primaryOf(theme), 0.45).name(QColor::HexArgb)));
    }
    if (auto* card = findChild<QFrame*>(u"room_info_vault_card"_s)) {
        card->setStyleSheet(u"QFrame#room_info_vault_card { background: %1; border-radius: 12px; }"_s.arg(
            infoTinted(AppColors::primaryOf(theme), 0.1).name(QColor::HexArgb)));
        findChild<QLabel*>(u"room_info_vault_title"_s)->setStyleSheet(u"color: %1;"_s.arg(primary.name()));
        findChild<QLabel*>(u"room_info_vault_text"_s)
            ->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name(QColor::HexArgb)));
        findChild<QLabel*>(u"room_info_vault_lock"_s)
            ->setPixmap(glyphIcon(glyph::lock, AppColors::primaryOf(theme), 24).pixmap(28, 28));
    }
}

void RoomInfoSheet::closeThen(std::function<void()> action)
{
    sheet_->dismiss();
    // The sheet is gone before the action shows anything of its own.
    QTimer::singleShot(0, QCoreApplication::instance(), [action = std::move(action)] {
        if (action)
            action();
    });
}

QString RoomInfoSheet::statusText() const
{
    return status_;
}

QList<RoomInfoAction*> RoomInfoSheet::actions() const
{
    return findChildren<RoomInfoAction*>();
}

QList<RoomInfoRow*> RoomInfoSheet::rows() const
{
    return findChildren<RoomInfoRow*>();
}

RoomInfoAction* RoomInfoSheet::action(const QString& label) const
{
    for (RoomInfoAction* action : actions()) {
        if (action->text() == label)
            return action;
    }
    return nullptr;
}

RoomInfoRow* RoomInfoSheet::row(const QString& title) const
{
    for (RoomInfoRow* row : rows()) {
        if (row->look().title == title)
            return row;
    }
    return nullptr;
}

} // namespace zv
