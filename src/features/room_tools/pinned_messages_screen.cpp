#include "features/room_tools/pinned_messages_screen.h"

#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_stars_and_pins.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/theme/app_colors.h"
#include "core/time/relative_time.h"
#include "features/room_tools/pinned_messages.h"
#include "features/room_tools/room_tool_labels.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <exception>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString errorText(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return u"Lỗi không xác định"_s;
}

} // namespace

PinnedMessagesScreen::PinnedMessagesScreen(platform::state::ProviderContainer& providers,
                                           platform::router::Router* router, QString roomId, int initialTab,
                                           QWidget* parent)
    : RoomToolPage(router, u"Ghim & Đánh dấu sao"_s, parent, {}, u"/chat/"_s + roomId)
    , providers_(providers)
    , roomId_(std::move(roomId))
    , avatars_(new ListAvatarPainter(this))
    , pinnedModel_(new MessageCardModel(this))
    , starredModel_(new MessageCardModel(this))
{
    build();
    setCurrentTab(initialTab);
}

int PinnedMessagesScreen::currentTab() const
{
    return tabs_->currentIndex();
}

void PinnedMessagesScreen::setCurrentTab(int index)
{
    tabs_->setCurrentIndex(qBound(0, index, 1));
}

void PinnedMessagesScreen::build()
{
    setObjectName(u"PinnedMessagesScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    QVBoxLayout* column = bodyLayout();
    subtitle_ = plainLabel(QString(), 400, 13, ThemedLabel::Role::muted, this);
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setContentsMargins(48, 0, 48, 4);
    column->addWidget(subtitle_);

    const QColor primary = AppColors::primaryOf(theme);
    tabs_ = new QTabBar(this);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->addTab(glyphIcon(u"push_pin"_s, primary, 18), u"Đã ghim trong phòng"_s);
    tabs_->addTab(glyphIcon(u"star"_s, primary, 18), u"Đã đánh dấu sao"_s);
    tabs_->setStyleSheet(u"QTabBar::tab { padding: 10px 12px; border: none; border-bottom: 3px solid transparent;"
                         " color: %1; background: transparent; }"
                         "QTabBar::tab:selected { color: %2; border-bottom: 3px solid %2; font-weight: 600; }"_s
                             .arg(AppColors::textSecondary(theme).name(), primary.name()));
    column->addWidget(tabs_);

    pages_ = new QStackedWidget(this);
    pinnedPage_ = new QStackedWidget(pages_);
    starredPage_ = new QStackedWidget(pages_);
    pages_->addWidget(pinnedPage_);
    pages_->addWidget(starredPage_);
    column->addWidget(pages_, 1);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

    const auto follow = [this](const platform::state::ProviderBase& provider, std::function<void()> onChange) {
        try {
            follows_.push_back(providers_.listen(provider, std::move(onChange)));
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Pinned messages: "_s + QString::fromUtf8(error.what());
        }
    };
    follow(roomPresentationProvider(roomId_), [this] {
        subtitle_->setText(providers_.read(roomPresentationProvider(roomId_)).title);
    });
    follow(pinnedEventIdsStreamProvider(roomId_), [this] { refreshPinned(); });
    follow(timelineNotifierProvider(roomId_), [this] { refreshPinned(); });
    follow(starredMessagesInRoomProvider(roomId_), [this] { refreshStarred(); });
    try {
        subtitle_->setText(providers_.read(roomPresentationProvider(roomId_)).title);
    } catch (const std::exception&) {
    }
    refreshPinned();
    refreshStarred();
}

void PinnedMessagesScreen::refreshPinned()
{
    auto* stack = static_cast<QStackedWidget*>(pinnedPage_);
    while (stack->count() > 0) {
        QWidget* old = stack->widget(0);
        stack->removeWidget(old);
        old->deleteLater();
    }
    const AppThemeData theme = WidgetTheme::of(this);

    platform::state::AsyncValue<QStringList> ids = platform::state::AsyncValue<QStringList>::loading();
    std::vector<TimelineMessage> cached;
    std::vector<TimelineMessage> timeline;
    MatrixRoomService* service = nullptr;
    try {
        ids = providers_.read(pinnedEventIdsStreamProvider(roomId_)).value();
        service = providers_.read(matrixRoomServiceProvider);
        timeline = providers_.read(timelineNotifierProvider(roomId_)).value().messages;
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Pinned messages: "_s + QString::fromUtf8(error.what());
    }
    RoomTimelines* timelines = service ? service->roomTimelines() : nullptr;
    if (timelines)
        cached = timelines->cachedMessages(roomId_);

    pinned_.clear();
    hiddenPinned_ = 0;
    if (ids.isLoading()) {
        auto* box = new QWidget(stack);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(new BusySpinner(28, box), 0, Qt::AlignCenter);
        stack->addWidget(box);
        return;
    }
    if (ids.hasError()) {
        auto* label = plainLabel(u"Lỗi tải tin nhắn ghim: "_s + errorText(ids.error()), 400, 14,
                                 ThemedLabel::Role::error, stack);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        stack->addWidget(label);
        return;
    }
    const QString emptyTitle = u"Chưa có tin nhắn nào được ghim"_s;
    if (ids.value().isEmpty()) {
        stack->addWidget(buildEmptyState(u"push_pin"_s,
            u"Nhấn giữ hoặc bấm chuột phải vào bất kỳ tin nhắn nào trong phòng và chọn \"Ghim\" để lưu tại đây."_s,
            emptyTitle, stack));
        return;
    }
    ResolvedPins resolved = resolvePinnedMessages(ids.value(), cached, timeline,
        [&](const QString& eventId) -> std::optional<TimelineMessage> {
            return timelines ? timelines->getMessageById(roomId_, eventId) : std::nullopt;
        });
    pinned_ = std::move(resolved.messages);
    hiddenPinned_ = resolved.hiddenCount;
    if (pinned_.empty()) {
        stack->addWidget(buildEmptyState(u"push_pin"_s,
            u"Các tin nhắn ghim trước đây có thể đã bị thu hồi hoặc xóa."_s, emptyTitle, stack));
        return;
    }

    auto* page = new QWidget(stack);
    auto* list = new QVBoxLayout(page);
    list->setContentsMargins(0, 12, 0, 8);
    list->setSpacing(6);
    auto* banner = new QFrame(page);
    banner->setObjectName(u"pinnedBanner"_s);
    banner->setStyleSheet(u"QFrame#pinnedBanner { background: %1; border-radius: 10px; }"_s.arg(
        primaryWash(AppColors::primaryOf(theme))));
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    auto* info = new QLabel(banner);
    info->setPixmap(glyphIcon(glyph::infoOutline, AppColors::primaryOf(theme), 18).pixmap(18, 18));
    bannerRow->addWidget(info);
    auto* bannerText = plainLabel(u"Mọi thành viên trong phòng đều có thể thấy các tin nhắn đã ghim này."_s, 400,
                                  13, ThemedLabel::Role::text, banner);
    bannerText->setWordWrap(true);
    bannerRow->addWidget(bannerText, 1);
    auto* bannerBox = new QHBoxLayout;
    bannerBox->setContentsMargins(16, 0, 16, 0);
    bannerBox->addWidget(banner);
    list->addLayout(bannerBox);
    std::vector<MessageCardRow> rows;
    for (const TimelineMessage& message : pinned_)
        rows.push_back(pinnedCard(message));
    // The ids that showed nothing are counted under the cards.
    pinnedModel_->setRows(std::move(rows), hiddenPinned_ > 0
        ? u"+ %1 tin nhắn ghim cũ hơn chưa được tải về bộ nhớ"_s.arg(hiddenPinned_) : QString());
    list->addWidget(buildCardList(*pinnedModel_, u"pinnedList"_s, [this](const QString& eventId) {
        const auto found = std::find_if(pinned_.begin(), pinned_.end(),
            [&](const TimelineMessage& message) { return message.eventId == eventId; });
        if (found != pinned_.end())
            confirmUnpin(*found);
    }, page), 1);
    stack->addWidget(page);
}

QListView* PinnedMessagesScreen::buildCardList(MessageCardModel& model, const QString& name,
                                               std::function<void(QString)> onAction, QWidget* parent)
{
    MessageCardDelegate* delegate = nullptr;
    QListView* view = createMessageCardList(model, *avatars_, &delegate, parent);
    view->setObjectName(name);
    connect(delegate, &MessageCardDelegate::actionClicked, this, std::move(onAction));
    connect(delegate, &MessageCardDelegate::cardClicked, this, &PinnedMessagesScreen::jumpToMessage);
    return view;
}

MessageCardRow PinnedMessagesScreen::pinnedCard(const TimelineMessage& message)
{
    return {.eventId = message.eventId,
            .avatarUrl = message.senderAvatar,
            .senderName = pinnedSenderName(message),
            .timeText = message.timestamp.toLocalTime().toString(u"dd/MM • HH:mm"_s),
            .actionIcon = u"push_pin"_s,
            .actionColor = std::nullopt,
            .actionTip = u"Bỏ ghim tin nhắn này"_s,
            .body = pinnedMessageText(message),
            .footer = u"Chuyển đến tin gốc"_s};
}

QDialog* PinnedMessagesScreen::confirmUnpin(const TimelineMessage& message)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(u"unpinDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Bỏ ghim tin nhắn?"_s);
    dialog->setStyleSheet(u"QDialog { background: %1; border-radius: 16px; }"_s.arg(
        AppColors::surface(theme).name()));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(glyphIcon(u"push_pin"_s, QColor(0xEF4444), 22).pixmap(22, 22));
    titleRow->addWidget(icon);
    titleRow->addWidget(plainLabel(u"Bỏ ghim tin nhắn?"_s, 700, 17, ThemedLabel::Role::text, dialog), 1);
    column->addLayout(titleRow);
    auto* content = plainLabel(u"Tin nhắn này sẽ không còn xuất hiện trên thanh ghim đầu phòng trò chuyện của các "
                               u"thành viên."_s,
                               400, 14, ThemedLabel::Role::text, dialog);
    content->setWordWrap(true);
    content->setMinimumWidth(320);
    column->addWidget(content);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(u"Hủy"_s, dialog);
    cancel->setObjectName(u"unpinCancel"_s);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    auto* confirm = new QPushButton(u"Bỏ ghim"_s, dialog);
    confirm->setObjectName(u"unpinConfirm"_s);
    confirm->setStyleSheet(u"QPushButton { background: #EF4444; color: white; font-weight: 700; border: none;"
                           " border-radius: 8px; padding: 8px 16px; }"_s);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->addWidget(confirm);
    column->addLayout(actions);

    const QString eventId = message.eventId;
    QPointer<PinnedMessagesScreen> self(this);
    connect(dialog, &QDialog::accepted, this, [self, eventId] {
        if (self && self->isVisible())
            self->unpin(eventId);
    });
    dialog->open();
    return dialog;
}

QCoro::Task<void> PinnedMessagesScreen::unpin(QString eventId)
{
    QPointer<PinnedMessagesScreen> self(this);
    auto* service = qobject_cast<MatrixRoomServiceImpl*>(providers_.read(matrixRoomServiceProvider));
    if (!service)
        co_return;
    QString failure;
    try {
        co_await service->stars().unpinMessage(roomId_, eventId);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        if (failure.isEmpty())
            failure = u"Lỗi không xác định"_s;
    }
    if (!self)
        co_return;
    showSnack(failure.isEmpty() ? u"📌 Đã bỏ ghim tin nhắn."_s : u"Lỗi: "_s + failure);
}

QCoro::Task<void> PinnedMessagesScreen::unstar(QString eventId)
{
    QPointer<PinnedMessagesScreen> self(this);
    auto* service = qobject_cast<MatrixRoomServiceImpl*>(providers_.read(matrixRoomServiceProvider));
    if (!service)
        co_return;
    try {
        co_await service->stars().unstarMessage(eventId);
    } catch (const std::exception& error) {
        // The service has put the stored list back; the user learns that the star stays.
        if (self)
            self->showSnack(u"Lỗi: "_s + QString::fromUtf8(error.what()));
    }
}

void PinnedMessagesScreen::refreshStarred()
{
    auto* stack = static_cast<QStackedWidget*>(starredPage_);
    while (stack->count() > 0) {
        QWidget* old = stack->widget(0);
        stack->removeWidget(old);
        old->deleteLater();
    }
    starred_.clear();
    try {
        starred_ = providers_.read(starredMessagesInRoomProvider(roomId_));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Starred messages: "_s + QString::fromUtf8(error.what());
    }
    std::erase_if(starred_, [this](const StarredMessage& message) { return message.roomId != roomId_; });
    std::stable_sort(starred_.begin(), starred_.end(),
                     [](const StarredMessage& a, const StarredMessage& b) { return a.starredAt > b.starredAt; });
    if (starred_.empty()) {
        stack->addWidget(buildEmptyState(u"star_outline"_s,
            u"Đánh dấu sao các tin nhắn quan trọng để xem lại riêng cho tài khoản của bạn mọi lúc."_s,
            u"Chưa có tin nhắn đánh dấu sao"_s, stack));
        return;
    }
    std::vector<MessageCardRow> rows;
    for (const StarredMessage& message : starred_)
        rows.push_back(starredCard(message));
    starredModel_->setRows(std::move(rows));
    auto* page = new QWidget(stack);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 8);
    column->addWidget(buildCardList(*starredModel_, u"starredList"_s, [this](const QString& eventId) {
        unstar(eventId);
    }, page));
    stack->addWidget(page);
}

MessageCardRow PinnedMessagesScreen::starredCard(const StarredMessage& message)
{
    return {.eventId = message.eventId,
            .avatarUrl = std::nullopt,
            .senderName = message.senderName,
            .timeText = formatRelativeTime(message.originTs, QDateTime::currentMSecsSinceEpoch(), RelativeTimeStyle::vi),
            .actionIcon = u"star"_s,
            .actionColor = QColor(0xF59E0B),
            .actionTip = u"Bỏ đánh dấu sao"_s,
            .body = message.body.isEmpty() ? u"[Tin nhắn đính kèm]"_s : message.body,
            .footer = u"Xem trong cuộc trò chuyện"_s};
}

QWidget* PinnedMessagesScreen::buildEmptyState(const QString& icon, const QString& body, const QString& title,
                                               QWidget* parent)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* box = new QWidget(parent);
    box->setObjectName(u"roomToolEmptyState"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    auto* circle = new QLabel(box);
    circle->setFixedSize(88, 88);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(glyphIcon(icon, AppColors::primaryOf(theme), 40).pixmap(40, 40));
    circle->setStyleSheet(u"background: %1; border-radius: 44px;"_s.arg(primaryWash(AppColors::primaryOf(theme))));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    auto* titleLabel = plainLabel(title, 700, 16, ThemedLabel::Role::text, box);
    titleLabel->setObjectName(u"emptyTitle"_s);
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    auto* bodyText = plainLabel(body, 400, 14, ThemedLabel::Role::muted, box);
    bodyText->setObjectName(u"emptyBody"_s);
    bodyText->setAlignment(Qt::AlignCenter);
    bodyText->setWordWrap(true);
    column->addWidget(bodyText);
    column->addStretch(1);
    return box;
}

void PinnedMessagesScreen::jumpToMessage(const QString& eventId)
{
    providers_.read(chatJumpToEventProvider).set(JumpToEventTarget{.roomId = roomId_, .eventId = eventId});
    closeWith(std::nullopt);
}

void PinnedMessagesScreen::showSnack(const QString& text)
{
    SnackBarOverlay::show(this, text);
}

} // namespace zv
