#include "features/forward_message/forward_message_screen.h"

#include "core/matrix/providers/room_providers.h"
#include "core/matrix/room_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/vietnamese_text.h"
#include "features/forward_message/forward_room_list.h"
#include "platform/router/router_back.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_toast.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kMaxColumnWidth = 600;

} // namespace

ForwardMessageScreen::ForwardMessageScreen(platform::state::ProviderContainer& providers,
                                           platform::router::Router* router, std::optional<QString> roomId,
                                           std::optional<TimelineMessage> message, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , roomId_(std::move(roomId))
    , message_(std::move(message))
{
    build();
}

ForwardMessageScreen::ForwardMessageScreen(platform::state::ProviderContainer& providers,
                                           platform::router::Router* router, const QString& messageId,
                                           QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
{
    // The route carries only the event id: the message and its room come from what the client keeps locally.
    std::optional<LocatedMessage> found;
    try {
        if (MatrixRoomService* rooms = providers_.read(matrixRoomServiceProvider))
            found = rooms->findLocalMessage(messageId);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Forward: message lookup failed: "_s + QString::fromUtf8(error.what());
    }
    if (found) {
        roomId_ = found->roomId;
        message_ = found->message;
    } else {
        messageMissing_ = true;
    }
    build();
}

void ForwardMessageScreen::build()
{
    setObjectName(u"ForwardMessageScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppColors::background(theme));
    setPalette(background);

    auto* action = new QStackedWidget(this);
    sendButton_ = new QToolButton(action);
    sendButton_->setAutoRaise(true);
    sendButton_->setFont(WidgetTheme::font(700, 15));
    sendButton_->setCursor(Qt::PointingHandCursor);
    connect(sendButton_, &QToolButton::clicked, this, [this] { send(); });
    action->addWidget(sendButton_);
    spinner_ = new BusySpinner(20, action);
    auto* spinnerBox = new QWidget(action);
    auto* spinnerRow = new QHBoxLayout(spinnerBox);
    spinnerRow->setContentsMargins(12, 0, 12, 0);
    spinnerRow->addWidget(spinner_, 0, Qt::AlignCenter);
    action->addWidget(spinnerBox);
    action->setFixedWidth(96);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new VanuAppBar(u"Chuyển tiếp tin nhắn"_s, {action}, this);
    bar_->setCanGoBack(true);
    connect(bar_, &VanuAppBar::backRequested, this, &ForwardMessageScreen::closeScreen);
    column->addWidget(bar_);

    auto* body = new QWidget(this);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(body);
    inner->setMaximumWidth(kMaxColumnWidth);
    centre->addWidget(inner, 1);
    auto* content = new QVBoxLayout(inner);
    content->setContentsMargins(0, 8, 0, 0);
    content->setSpacing(8);

    missing_ = new MessageCard(glyph::errorOutline, u"Không tìm thấy tin nhắn cần chuyển tiếp"_s,
                               MessageCard::Tone::error, inner);
    missing_->setVisible(messageMissing_);
    auto* missingRow = new QHBoxLayout;
    missingRow->setContentsMargins(16, 4, 16, 4);
    missingRow->addWidget(missing_);
    content->addLayout(missingRow);

    search_ = new QLineEdit(inner);
    search_->setPlaceholderText(u"Tìm kiếm cuộc trò chuyện..."_s);
    search_->addAction(glyphIcon(u"search"_s, AppColors::textSecondary(theme), 20), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    search_->setMinimumHeight(44);
    search_->setFont(WidgetTheme::font(400, 15));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.trimmed();
        refreshRooms();
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 4);
    searchRow->addWidget(search_);
    content->addLayout(searchRow);

    auto* stackHolder = new QWidget(inner);
    stack_ = new QStackedLayout(stackHolder);
    avatars_ = new ListAvatarPainter(this);
    model_ = new ForwardRoomModel(this);
    list_ = createPaintedList(*model_, new ForwardRoomDelegate(avatars_), *avatars_, stackHolder);
    list_->setUniformItemSizes(true);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            toggleRoom(model_->roomAt(index.row()).roomId);
    });
    stack_->addWidget(list_);
    empty_ = new ThemedLabel(QString(), 500, 15, ThemedLabel::Role::muted, stackHolder);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(empty_);
    content->addWidget(stackHolder, 1);
    column->addWidget(body, 1);

    try {
        providers_.listen(roomListProvider, this, [this] { refreshRooms(); });
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Forward: room list unavailable: "_s + QString::fromUtf8(error.what());
    }
    refreshRooms();
    refreshSendAction();
}

void ForwardMessageScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!focusedOnce_) {
        focusedOnce_ = true;
        search_->setFocus(Qt::OtherFocusReason);
    }
}

void ForwardMessageScreen::refreshRooms()
{
    std::vector<RoomInfo> rooms;
    try {
        if (providers_.read(matrixRoomServiceProvider))
            rooms = providers_.read(roomListProvider).toVector();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Forward: room list unavailable: "_s + QString::fromUtf8(error.what());
    }
    if (!query_.isEmpty()) {
        const QString folded = VietnameseText::fold(query_);
        std::erase_if(rooms, [&](const RoomInfo& room) { return !VietnameseText::fold(room.name).contains(folded); });
    }
    model_->setRooms(std::move(rooms), QSet<QString>(selected_.begin(), selected_.end()));
    if (model_->rowCount() > 0) {
        stack_->setCurrentWidget(list_);
    } else {
        empty_->setText(query_.isEmpty() ? u"Chưa có cuộc trò chuyện nào"_s : u"Không tìm thấy cuộc trò chuyện phù hợp"_s);
        stack_->setCurrentWidget(empty_);
    }
}

void ForwardMessageScreen::refreshSendAction()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* action = static_cast<QStackedWidget*>(sendButton_->parentWidget());
    action->setCurrentIndex(isSending_ ? 1 : 0);
    sendButton_->setText(u"Gửi (%1)"_s.arg(selected_.size()));
    // Without a message to pass on, nothing can be sent whatever is chosen.
    const bool enabled = !selected_.isEmpty() && !messageMissing_;
    sendButton_->setEnabled(enabled);
    const QColor color = enabled ? AppColors::primaryOf(theme) : AppColors::textSecondary(theme);
    sendButton_->setStyleSheet(u"QToolButton { color: %1; border: none; padding: 4px 12px; }"_s.arg(color.name()));
}

void ForwardMessageScreen::toggleRoom(const QString& roomId)
{
    if (isSending_)
        return;
    if (!selected_.removeOne(roomId))
        selected_.append(roomId);
    model_->setChosen(QSet<QString>(selected_.begin(), selected_.end()));
    refreshSendAction();
}

QCoro::Task<void> ForwardMessageScreen::send()
{
    if (selected_.isEmpty() || isSending_ || messageMissing_)
        co_return;
    if (!message_ && !roomId_) {
        closeScreen();
        co_return;
    }
    isSending_ = true;
    refreshSendAction();
    list_->setEnabled(false);
    QPointer<ForwardMessageScreen> self(this);
    const QStringList targets = selected_;
    const std::optional<TimelineMessage> message = message_;
    const QString sourceRoomId = roomId_.value_or(QString());
    MatrixRoomService* rooms = nullptr;
    try {
        rooms = providers_.read(matrixRoomServiceProvider);
    } catch (...) {
        rooms = nullptr;
    }
    int successes = 0;
    for (const QString& target : targets) {
        if (!message)
            continue;
        try {
            if (!rooms)
                throw std::runtime_error("Matrix client not initialized");
            auto forwarding = rooms->forwardMessage(sourceRoomId, target, *message);
            const QString eventId = co_await std::move(forwarding);
            if (!eventId.isEmpty())
                ++successes;
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Lỗi chuyển tiếp tới "_s + target + u": "_s + QString::fromUtf8(error.what());
        }
    }
    if (!self)
        co_return;
    isSending_ = false;
    list_->setEnabled(true);
    refreshSendAction();
    QString summary = u"Không thể chuyển tiếp tin nhắn"_s;
    if (successes > 0)
        summary = u"Đã chuyển tiếp tới %1 cuộc trò chuyện"_s.arg(successes);
    VanuToast::show(this, summary);
    closeScreen();
}

void ForwardMessageScreen::closeScreen()
{
    emit closed();
    if (!router_)
        return;
    // Opened as the only page (a link), there is nothing to go back to: the room list takes its place.
    platform::router::popOrGo(*router_, u"/"_s);
}

} // namespace zv
